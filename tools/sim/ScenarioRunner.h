#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <ostream>
#include <span>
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

    // The steps of the language, one row per verb: its name (the first
    // word, or "expect" and the word after it), its usage (quoted in the
    // errors of the step; the verbs of one help line share it), the example
    // the help shows (null: the verb is on the help line of the row above)
    // and what runs it. The dispatch, the usage in every error and the help
    // are drawn from these rows.
    struct Verb {
        const char* name;
        const char* usage;
        const char* example;
        void (ScenarioRunner::*run)(const ScenarioStep& step, const Verb& verb);
        // Another name the verb answers to, not shown in the help.
        const char* alias = nullptr;
        // The rest of the line is text, not words (note).
        bool text = false;
        // Run by the thread that reads the steps, not on the loop (include).
        bool onReader = false;
    };
    // The rows, in the order of the help.
    static std::span<const Verb> verbs();
    // The row of a step's verb (for "expect", of its expectation); null when
    // there is none.
    static const Verb* verbOf(const ScenarioStep& step);

    // The steps of the language, one example each.
    static std::string help();

    // Prints a table or field set of the account database as aligned text
    // (on the loop).
    void dumpTable(const std::string& name);

private:
    int playLines(std::istream& in, const std::string& name);
    void pass(const ScenarioStep& step);
    void fail(const ScenarioStep& step, const std::string& text);
    void error(const ScenarioStep& step, int column, const std::string& text);
    std::function<bool()> arrival(const ScenarioStep& step);

    // The verbs, as the rows of verbs() name them.
    void setProperty(const ScenarioStep& step, const Verb& verb);
    void loginState(const ScenarioStep& step, const Verb& verb);
    void loginFacts(const ScenarioStep& step, const Verb& verb);
    void request(const ScenarioStep& step, const Verb& verb);
    void packet(const ScenarioStep& step, const Verb& verb);
    void push(const ScenarioStep& step, const Verb& verb);
    void fault(const ScenarioStep& step, const Verb& verb);
    void advance(const ScenarioStep& step, const Verb& verb);
    void emulatorOnOff(const ScenarioStep& step, const Verb& verb);
    void release(const ScenarioStep& step, const Verb& verb);
    void discard(const ScenarioStep& step, const Verb& verb);
    void include(const ScenarioStep& step, const Verb& verb);
    void dump(const ScenarioStep& step, const Verb& verb);
    void note(const ScenarioStep& step, const Verb& verb);
    void expectRequest(const ScenarioStep& step, const Verb& verb);
    void expectEvent(const ScenarioStep& step, const Verb& verb);
    void expectLog(const ScenarioStep& step, const Verb& verb);
    void expectError(const ScenarioStep& step, const Verb& verb);
    void expectNothing(const ScenarioStep& step, const Verb& verb);
    void expectContainer(const ScenarioStep& step, const Verb& verb);
    void showHelp(const ScenarioStep& step, const Verb& verb);
    void quitSteps(const ScenarioStep& step, const Verb& verb);

    static const Verb kVerbs[];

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
