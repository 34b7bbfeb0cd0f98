#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What happened in the sessions of one run, kept for the picture of it
// (SessionPage): each transcript line as an entry with the lanes it joins,
// and the tables as the user interface last saw them.
struct SessionEntry {
    enum class Kind : uint8_t {
        Step,     // a scenario step that does not reach the module (fault, advance, dump…)
        Host,     // a step the user interface makes into the module (login, a request, release)
        Note,     // a narration line of the scenario
        Request,  // module -> back end
        Drop,     // the emulator's fault took the request above
        Packet,   // back end -> module (an answer, a push, a packet of the scenario)
        Event,    // module -> user interface
        Table,    // a table change the user interface was told of
        Pass,     // an expectation that passed
        Failure,  // an expectation that failed
        Error,    // an exception at the host boundary, or a step that could not be run
        Log,      // a log line of the module
    };
    Kind kind = Kind::Step;
    uint64_t time = 0;     // simulated milliseconds
    std::string label;     // a short text for the diagram
    std::string detail;    // everything the transcript knows of it, unshortened
    uint32_t number = 0;   // Request: its number in the session; Drop: the request's
    uint32_t answers = 0;  // Packet: the number of the request it answers (0: a push or the scenario's)
    bool retry = false;    // Request: an earlier request of its URI got no answer
    bool fault = false;    // Packet: delayed or recoded by a fault
    bool push = false;     // Packet: a server push
};

// A table or field set as the user interface last read it.
struct SessionTable {
    std::string name;
    std::string unit;  // "row" or "column"
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    bool removed = false;  // removed afterwards (at logout): rows are the last seen
    uint64_t removedAt = 0;
};

struct SessionRun {
    std::string title;  // "demo" or the scenario file
    std::vector<SessionEntry> entries;
    std::vector<SessionTable> tables;  // in the order they first appeared
    int passed = 0;
    int failed = 0;
};

class SessionRecord {
public:
    // Starts the record of a new session.
    void begin(const std::string& title);
    void add(SessionEntry entry);
    // The table as it stands now (replacing what was kept of it).
    void table(SessionTable table);
    // The table was removed: its last rows stay, marked so.
    void removed(const std::string& name, uint64_t time);
    void totals(int passed, int failed);

    const std::vector<SessionRun>& runs() const { return m_runs; }

private:
    SessionRun& current();
    std::vector<SessionRun> m_runs;
};
