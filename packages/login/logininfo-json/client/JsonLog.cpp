#include "JsonLog.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "JsonError.h"
#include "fmbase/Log.h"
#include "protocomm/ProtoA2U.h"

namespace linfojson {

namespace {

struct LevelName {
    const char* name;
    int threshold;
};
constexpr LevelName kLevels[] = {{"off", 0}, {"error", 1}, {"warning", 2}, {"info", 3}, {"debug", 4}};

constexpr const char* kLevelExpected =
    "field 'log.level': expected \"off\", \"error\", \"warning\", \"info\" or \"debug\"";
constexpr const char* kToExpected = "field 'log.to': expected \"none\", \"stderr\" or \"objects\"";

std::string text(const Json& j) {
    const JsonString& s = j.get_ref<const JsonString&>();
    return std::string(s.data(), s.size());
}

// The routes alive and what fmbase had before the first of them. Lock
// order: m_install, then fmbase's logger lock (SetLogSink), then m_routes:
// the sink runs under the logger lock and takes m_routes, so nothing calls
// into fmbase's log while holding m_routes.
class Router {
public:
    void add(JsonLogRoute* route) {
        std::lock_guard<std::mutex> install(m_install);
        bool first = false;
        int threshold = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            first = m_routes.empty();
            m_routes.push_back(route);
            threshold = thresholdLocked();
        }
        if (first) {
            m_savedLevel = GetLogLevel();
            m_savedSink = SetLogSink([this](const LogRecord& r) { deliver(r); }, LogSinkLines::EnabledOnly);
        }
        SetLogLevel(threshold);
    }

    void remove(JsonLogRoute* route) {
        std::lock_guard<std::mutex> install(m_install);
        bool last = false;
        int threshold = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_routes.erase(std::remove(m_routes.begin(), m_routes.end(), route), m_routes.end());
            last = m_routes.empty();
            threshold = thresholdLocked();
        }
        if (last) {
            SetLogLevel(m_savedLevel);
            SetLogSink(std::move(m_savedSink));
            m_savedSink = LogSink();
        } else {
            SetLogLevel(threshold);
        }
    }

private:
    int thresholdLocked() const {
        int threshold = 0;
        for (const JsonLogRoute* r : m_routes) threshold = std::max(threshold, r->setting().effectiveThreshold());
        return threshold;
    }

    // Under fmbase's logger lock, one line at a time. A line whose text is
    // empty was started while its level was disabled: it says nothing.
    void deliver(const LogRecord& record) {
        if (record.text.empty()) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string line;
        for (const JsonLogRoute* r : m_routes) {
            const LogSetting& s = r->setting();
            if (record.level < 1 || record.level > s.effectiveThreshold()) continue;
            if (line.empty()) line = ProtoA2U::app2net(record.text);
            if (s.to == LogSetting::To::Stderr) {
                std::string out = "[" + record.module + "] " + line + "\n";
                std::fwrite(out.data(), 1, out.size(), stderr);
                std::fflush(stderr);
            } else {
                Json object = Json::object();
                object["@type"] = "log";
                object["level"] = record.level;
                object["module"] = JsonString(record.module.data(), record.module.size());
                object["text"] = JsonString(line.data(), line.size());
                r->outbox().put(std::move(object), Json());
            }
        }
    }

    std::mutex m_install;
    int m_savedLevel = 1;
    LogSink m_savedSink;
    std::mutex m_mutex;
    std::vector<JsonLogRoute*> m_routes;
};

Router& router() {
    // Never destroyed: fmbase may hold its sink until the process ends.
    static Router* r = new Router;
    return *r;
}

}  // namespace

LogSetting LogSetting::parse(const Json& value) {
    if (!value.is_object())
        throw JsonError(
            "field 'log': expected an object, {\"level\": \"off\" ... \"debug\", \"to\": \"none\", "
            "\"stderr\" or \"objects\"}");
    for (auto it = value.begin(); it != value.end(); ++it) {
        std::string name(it.key().data(), it.key().size());
        if (name != "level" && name != "to")
            throw JsonError("field 'log." + shown(name) + "': the log setting has no such field");
    }
    LogSetting setting;
    auto level = value.find("level");
    if (level == value.end() || !level->is_string()) throw JsonError(kLevelExpected);
    const std::string levelText = text(*level);
    auto known =
        std::find_if(std::begin(kLevels), std::end(kLevels), [&](const LevelName& l) { return levelText == l.name; });
    if (known == std::end(kLevels)) throw JsonError(kLevelExpected);
    setting.threshold = known->threshold;
    setting.to = To::Stderr;
    if (auto to = value.find("to"); to != value.end()) {
        if (!to->is_string()) throw JsonError(kToExpected);
        const std::string toText = text(*to);
        if (toText == "none")
            setting.to = To::None;
        else if (toText == "stderr")
            setting.to = To::Stderr;
        else if (toText == "objects")
            setting.to = To::Objects;
        else
            throw JsonError(kToExpected);
    }
    return setting;
}

JsonLogRoute::JsonLogRoute(JsonOutbox& outbox, LogSetting setting) : m_outbox(outbox), m_setting(setting) {
    router().add(this);
}

JsonLogRoute::~JsonLogRoute() { router().remove(this); }

}  // namespace linfojson
