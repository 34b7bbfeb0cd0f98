#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sox/Value.h"

class SessionRecord;

// Writes what happens in a session as lines a person reads: every request
// going out (numbered, #1, #2, …), every packet coming in with the request
// it answers or the push that sent it, what the emulator's faults did,
// every event, every table change with what caused it, every expectation
// that passed or failed. Lines are at most `width` columns: long texts are
// shortened with their length, long values folded, long bodies cut after a
// few lines of hex, an event's list that a packet above carried named
// instead of repeated; `wide` writes everything in full on one line.
//
// The credential is never among them: message fields that carry it are
// declared secret and print as <hidden>, and the bytes of such a message are
// not shown.
class Transcript {
public:
    struct Options {
        bool hex = true;    // the bytes of requests and packets
        bool log = false;   // the module's log lines
        bool steps = true;  // the scenario steps themselves
        bool wide = false;  // every value and byte in full, one line each
        std::size_t width = 120;
    };

    // Where a packet came from.
    struct Origin {
        enum class Kind : uint8_t { Answer, Push, Scenario };
        Kind kind = Kind::Scenario;
        uint32_t request = 0;       // Answer: the number of the request
        uint32_t requestUri = 0;    // Answer: its URI
        uint64_t sentAt = 0;        // Answer: when it was sent
        uint64_t faultDelayMs = 0;  // Answer: the delay a fault added
        uint32_t codeBefore = 0;    // Answer: the service's code when a fault replaced it
        std::string push;           // Push: its name
    };

    Transcript(std::ostream& out, Options options) : m_out(out), m_options(options) {}

    void setTime(uint64_t nowMs) { m_now = nowMs; }
    // Where each line takes its time stamp from (the host's clock).
    void setClock(std::function<uint64_t()> clock) { m_clock = std::move(clock); }
    const Options& options() const { return m_options; }
    // Where every line goes as an entry too (for --html); null for none.
    void setRecord(SessionRecord* record) { m_record = record; }
    SessionRecord* record() const { return m_record; }

    // A step that does not call into the module.
    void step(const std::string& text);
    // A step that calls into the module as the user interface (login, a
    // request, release).
    void hostCall(const std::string& text);
    // What a table change that follows is put down to ("login", "request
    // addFavor"); empty: a task of the module.
    void setCause(const std::string& cause);
    // `number` counts the requests of the session; `again` is the number of
    // an earlier request of the URI that got no answer (0: none).
    void request(uint32_t number, uint32_t again, uint32_t uri, const std::string& service, const std::string& name,
                 const sox::Value& fields, const std::string& body, bool raw);
    // The emulator's drop fault took request `number`; `left` more of its
    // URI will be dropped.
    void dropped(uint32_t number, uint32_t uri, uint32_t left);
    // A packet arrives; until endPacket() the events and table changes are
    // its consequences. Without fields, `unshown` says why (by default: the
    // body does not decode as `name`).
    void packet(uint32_t uri, uint32_t code, const std::string& name, const sox::Value* fields, const std::string& body,
                const Origin& origin, const std::string& unshown = std::string());
    void endPacket();
    void event(uint32_t id, const std::string& name, const sox::Value& fields);
    // An event whose fields are not shown, and why.
    void eventUnshown(uint32_t id, const std::string& name, const std::string& why);
    void tableChange(const std::string& table, const std::string& what);
    void log(const std::string& text);
    void note(const std::string& text);
    void error(const std::string& text);
    // An expectation that passed, by its step's text.
    void pass(const std::string& step);
    void failure(const std::string& where, const std::string& text);
    // A step or file that cannot be read or run.
    void inputError(const std::string& where, const std::string& text);
    // An aligned text table; one wider than the width is written in parts,
    // each with the first column again.
    void table(const std::string& title, const std::vector<std::string>& header,
               const std::vector<std::vector<std::string>>& rows, const char* unit = "row");

    std::ostream& stream() { return m_out; }

    // "mm:ss.mmm" (or "h:mm:ss.mmm") of a time in milliseconds.
    static std::string clock(uint64_t ms);
    // "0 ms", "200 ms", "5 s", "2.5 s", "2 min".
    static std::string duration(uint64_t ms);
    // True when the value tree holds a secret anywhere.
    static bool hasSecret(const sox::Value& value);

private:
    void line(const std::string& tag, const std::string& text);
    // A line with a value after `head`, folded to the width.
    void valueLine(const std::string& tag, const std::string& head, const sox::Value& fields);
    void hexLines(const std::string& body);
    void remember(int kind, const std::string& label, const std::string& detail, uint32_t number = 0);
    std::size_t width() const { return m_options.wide ? 0 : m_options.width; }
    std::string lead(const std::string& tag);

    std::ostream& m_out;
    Options m_options;
    uint64_t m_now = 0;
    std::function<uint64_t()> m_clock;
    SessionRecord* m_record = nullptr;

    // The packet being handled: the source of references in events.
    std::optional<sox::Value> m_packet;
    uint32_t m_packetUri = 0;
    std::string m_cause;
    std::map<std::string, int> m_writes;  // table -> notices under the current cause
};
