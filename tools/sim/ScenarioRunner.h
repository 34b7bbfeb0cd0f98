#pragma once

#include <istream>
#include <string>

#include "Scenario.h"
#include "SimHost.h"

// Runs scenario steps against the reference host and the emulator, checks
// the expectations and counts them.
class ScenarioRunner {
public:
    ScenarioRunner(SimHost& host, Emulator& emulator, Transcript& transcript);

    // Runs every line of `in`; `name` labels failures. Returns false when a
    // line could not be read or run (that counts as a failure too).
    bool runStream(std::istream& in, const std::string& name);
    // Runs one parsed step.
    void run(const ScenarioStep& step);

    int passed() const { return m_passed; }
    int failed() const { return m_failed; }

    // Prints a table of the account database as aligned text.
    void dumpTable(const std::string& name);

private:
    void expect(const ScenarioStep& step);
    void pass() { ++m_passed; }
    void fail(const ScenarioStep& step, const std::string& text);
    std::string where(const ScenarioStep& step) const;
    void setProperty(const ScenarioStep& step);
    void fault(const ScenarioStep& step);

    SimHost& m_host;
    Emulator& m_emulator;
    Transcript& m_out;
    int m_passed = 0;
    int m_failed = 0;
};
