#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sox/Value.h"

// Writes what happens in a session as readable lines: every request going
// out, every packet coming in, every event, every table change, every
// failed expectation. The credential is never among them: message fields
// that carry it are declared secret and print as <hidden>, and the bytes of
// such a message are not shown.
class Transcript {
public:
    struct Options {
        bool hex = true;    // the bytes of requests and packets
        bool log = false;   // the module's log lines
        bool steps = true;  // the scenario steps themselves
    };

    Transcript(std::ostream& out, Options options) : m_out(out), m_options(options) {}

    void setTime(uint64_t nowMs) { m_now = nowMs; }
    // Where each line takes its time stamp from (the host's clock).
    void setClock(std::function<uint64_t()> clock) { m_clock = std::move(clock); }
    const Options& options() const { return m_options; }

    void step(const std::string& text);
    void request(uint32_t uri, const std::string& service, const std::string& name, const sox::Value& fields,
                 const std::string& body, bool raw);
    void packet(uint32_t uri, uint32_t code, const std::string& name, const sox::Value* fields,
                const std::string& body);
    void event(uint32_t id, const std::string& name, const sox::Value& fields);
    void tableChange(const std::string& table, const std::string& what);
    void log(const std::string& text);
    void note(const std::string& text);
    void error(const std::string& text);
    void failure(const std::string& where, const std::string& text);
    // A step or file that cannot be read or run.
    void inputError(const std::string& where, const std::string& text);
    // An aligned text table.
    void table(const std::string& title, const std::vector<std::string>& header,
               const std::vector<std::vector<std::string>>& rows, const char* unit = "row");

    std::ostream& stream() { return m_out; }

    // "mm:ss.mmm" (or "h:mm:ss.mmm") of a time in milliseconds.
    static std::string clock(uint64_t ms);
    // True when the value tree holds a secret anywhere.
    static bool hasSecret(const sox::Value& value);

private:
    void line(const std::string& tag, const std::string& text);

    std::ostream& m_out;
    Options m_options;
    uint64_t m_now = 0;
    std::function<uint64_t()> m_clock;
};
