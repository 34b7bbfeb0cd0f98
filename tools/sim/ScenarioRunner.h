#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <string>

#include "Scenario.h"
#include "SimHost.h"

// Runs scenario steps against the reference host and the emulator, checks
// the expectations and counts them. Every step runs on the host's loop; in
// real time the thread that reads the steps only waits: an expectation of a
// request, an event, a log line or an error first waits (at most the wait
// time) for it to arrive, and "advance" waits for the clock to move on.
class ScenarioRunner {
public:
    ScenarioRunner(SimHost& host, Emulator& emulator, Transcript& transcript);

    // Runs every line of `in`; `name` labels failures. Returns false when a
    // line could not be read or run (that counts as a failure too).
    bool runStream(std::istream& in, const std::string& name);
    // Runs one parsed step; on the loop.
    void run(const ScenarioStep& step);
    // Runs one parsed step from the thread that reads the steps, waiting as
    // real time needs; returns false when the step could not be run.
    bool play(const ScenarioStep& step);

    // How long, in wall time, a real-time expectation waits for what it
    // expects (and "advance" waits beyond the time it advances by).
    void setWait(std::chrono::milliseconds wait) { m_wait = wait; }

    int passed() const { return m_passed; }
    int failed() const { return m_failed; }

    // Prints a table of the account database as aligned text (on the loop).
    void dumpTable(const std::string& name);

private:
    void expect(const ScenarioStep& step);
    void pass() { ++m_passed; }
    void fail(const ScenarioStep& step, const std::string& text);
    std::string where(const ScenarioStep& step) const;
    void setProperty(const ScenarioStep& step);
    void fault(const ScenarioStep& step);
    std::function<bool()> arrival(const ScenarioStep& step);

    SimHost& m_host;
    Emulator& m_emulator;
    Transcript& m_out;
    int m_passed = 0;
    int m_failed = 0;
    std::chrono::milliseconds m_wait{30000};
};
