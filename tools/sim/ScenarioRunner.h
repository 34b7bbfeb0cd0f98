#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "Scenario.h"
#include "ScenarioSource.h"
#include "SimHost.h"

// Runs scenario steps against the reference host and the emulator, checks
// the expectations and counts them.
//
// Every word of a step must be one the step knows: a misspelt keyword, a
// number out of range, a duration without its unit, an unknown field,
// table or column is an error of the scenario (counted by errors(), shown
// with the file, line and column of the word at fault), never a silent
// default. An expectation that fails consumes nothing of what is pending.
//
// Every step runs on the host's loop; in real time the thread that reads the
// steps only waits: an expectation of a request, an event, a log line or an
// error first waits (at most the wait time) for it to arrive, and "advance"
// waits for the clock to move on.
class ScenarioRunner {
public:
    ScenarioRunner(SimHost& host, linfo::emulator::Emulator& emulator, Transcript& transcript);

    // Runs a scenario file; `include` steps in it are read relative to its
    // directory. A file that cannot be opened, a directory, a file that is
    // not a regular file, one past the limits (its size, a line's length),
    // one that is not text and a file without a step are errors; includes
    // nest at most the limits' depth. Returns false when the file or one of its
    // steps could not be read or run.
    bool runFile(const std::string& path);
    // Runs every line of `in`; `name` labels failures, and includes are read
    // relative to its directory (to the working directory for "stdin").
    // Stops at `quit`, and at a line longer than the limit or not text (an
    // error: what follows is not read). Returns false when a line could not be read or run.
    bool runStream(std::istream& in, const std::string& name);
    // The interactive shell: a banner and a prompt on `prompt`, "ok" for
    // every expectation that passes, help, and quit.
    void runShell(std::istream& in, std::ostream& prompt);
    // Runs one parsed step, on the loop; throws ScenarioError when it cannot.
    void run(const ScenarioStep& step);
    // Runs one parsed step from the thread that reads the steps, waiting as
    // real time needs; a step that cannot be run is counted and shown.
    // Returns false when the step could not be run.
    bool play(const ScenarioStep& step);

    // How long, in wall time, a real-time expectation waits for what it
    // expects (and "advance" waits beyond the time it advances by).
    void setWait(std::chrono::milliseconds wait) { m_wait = wait; }
    // The bounds on the files and lines read and on the nesting of
    // includes.
    void setLimits(const ScenarioLimits& limits) { m_limits = limits; }

    int passed() const { return m_passed; }
    int failed() const { return m_failed; }
    // Steps (and files) that could not be read or run.
    int errors() const { return m_errors; }
    bool quit() const { return m_quit; }

    // The steps of the language, one example each.
    static std::string help();

    // Prints a table or field set of the account database as aligned text
    // (on the loop).
    void dumpTable(const std::string& name);

private:
    int playLines(std::istream& in, const std::string& name);
    void include(const ScenarioStep& step);
    void expect(const ScenarioStep& step);
    void expectContainer(const ScenarioStep& step);
    void discard(const ScenarioStep& step);
    void pass(const ScenarioStep& step);
    void fail(const ScenarioStep& step, const std::string& text);
    void error(const ScenarioStep& step, int column, const std::string& text);
    void setProperty(const ScenarioStep& step);
    void fault(const ScenarioStep& step);
    std::function<bool()> arrival(const ScenarioStep& step);

    SimHost& m_host;
    linfo::emulator::Emulator& m_emulator;
    Transcript& m_out;
    int m_passed = 0;
    int m_failed = 0;
    int m_errors = 0;
    bool m_confirm = false;  // "ok" after each expectation that passes
    bool m_quit = false;
    std::vector<std::string> m_including;  // the files being read, outermost first
    std::size_t m_includeDepth = 0;        // the includes being read
    ScenarioLimits m_limits;
    std::chrono::milliseconds m_wait{30000};
};
