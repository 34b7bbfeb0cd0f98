#pragma once

#include <string>

#include "JsonOutbox.h"
#include "JsonTypes.h"

namespace linfojson {

// The configuration's "log": which log lines of the process (the module's
// and fmbase's, all handed to fmbase's DoLog) the client takes and where
// they go. By default none: the level is off, so a line of the module is
// not even formatted.
struct LogSetting {
    enum class To { None, Stderr, Objects };
    // fmbase's threshold: levels 1 to it are enabled, 0 none. "error" is 1,
    // "warning" 2, "info" 3, "debug" 4.
    int threshold = 0;
    To to = To::None;

    // {"level": "off" | "error" | "warning" | "info" | "debug",
    //  "to": "none" | "stderr" | "objects"}, "to" "stderr" when absent.
    // Throws JsonError naming the field.
    static LogSetting parse(const Json& value);
    // The threshold fmbase gets: 0 when the lines go nowhere.
    int effectiveThreshold() const { return to == To::None ? 0 : threshold; }
};

// The process's log lines routed for one client while it lives. Log lines
// are the process's (fmbase has one sink and one threshold); the module
// runs one instance a process, hence one client at a time. The first route
// made puts its sink in fmbase (taking the lines of enabled levels only) and
// the threshold the routes need; the last one gone puts back the sink and
// threshold that were there before. With "objects", a line reaches the
// outbox as {"@type":"log","level":1,"module":...,"text":...}, under the
// outbox's budget; with "stderr", standard error as "[module] text".
class JsonLogRoute {
public:
    JsonLogRoute(JsonOutbox& outbox, LogSetting setting);
    ~JsonLogRoute();
    JsonLogRoute(const JsonLogRoute&) = delete;
    JsonLogRoute& operator=(const JsonLogRoute&) = delete;

    const LogSetting& setting() const { return m_setting; }
    JsonOutbox& outbox() const { return m_outbox; }

private:
    JsonOutbox& m_outbox;
    LogSetting m_setting;
};

}  // namespace linfojson
