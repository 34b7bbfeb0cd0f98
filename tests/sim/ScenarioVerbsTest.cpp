// The runner's table of verbs against what is written about them: the help
// it prints and the list of steps in docs/sim.md. A verb without a help
// line, a usage that names a step the runner does not take, an example that
// is not its own verb's, or a line of the guide for a step that is gone or
// misspelt is caught here.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "logininfo/emulator.h"
#include "sim/Scenario.h"
#include "sim/ScenarioRunner.h"
#include "sim/SimHost.h"

namespace {

// A usage's alternatives: "login | logout | state N" is three; a " | "
// inside brackets or braces is one word's choice ("[{fields} | hex DIGITS]").
std::vector<std::string> alternatives(const std::string& usage) {
    std::vector<std::string> out;
    std::size_t from = 0;
    int depth = 0;
    for (std::size_t at = 0; at < usage.size(); ++at) {
        const char c = usage[at];
        if (c == '[' || c == '{') ++depth;
        if (c == ']' || c == '}') --depth;
        if (depth == 0 && usage.compare(at, 3, " | ") == 0) {
            out.push_back(usage.substr(from, at - from));
            from = at + 3;
        }
    }
    out.push_back(usage.substr(from));
    return out;
}

// Whether `text` begins with the words of `name`.
bool beginsWith(const std::string& text, const std::string& name) {
    return text == name || text.rfind(name + " ", 0) == 0;
}

// A line of a list of steps split where its first run of two blanks is:
// {"expect nothing", "nothing sent, …"}; a line without one is all first part.
std::pair<std::string, std::string> columns(const std::string& line) {
    const std::size_t gap = line.find("  ");
    if (gap == std::string::npos) return {line, ""};
    return {line.substr(0, gap), line.substr(line.find_first_not_of(' ', gap))};
}

// The help's lines as {example, usage}.
std::vector<std::pair<std::string, std::string>> helpLines() {
    std::istringstream in(ScenarioRunner::help());
    std::vector<std::pair<std::string, std::string>> out;
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        EXPECT_EQ(line.rfind("  ", 0), 0u) << line;
        out.push_back(columns(line.substr(2)));
    }
    return out;
}

// The verb the runner takes a step line as, or null (also for a line it
// cannot read).
const ScenarioRunner::Verb* verbOfLine(const std::string& line) {
    ScenarioStep step;
    try {
        if (!ScenarioParser::parseLine(line, step)) return nullptr;
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
    return ScenarioRunner::verbOf(step);
}

// Whether `text` is a verb's usage word for word.
bool isUsage(const std::string& text) {
    for (const ScenarioRunner::Verb& v : ScenarioRunner::verbs()) {
        if (text == v.usage) return true;
    }
    return false;
}

struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        path =
            std::filesystem::temp_directory_path() / ("linfo-verbs-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((path / name).parent_path());
        std::ofstream(path / name) << text;
        return (path / name).string();
    }
};

// Plays `steps` as a file of a scratch directory that holds the files the
// examples include; every step must be read and run (an expectation may
// fail: the examples are not one story).
void playWithoutStepErrors(const std::vector<std::string>& steps) {
    ScratchDir dir;
    dir.write("login-preamble.scn", "note the preamble\n");
    dir.write("common/login.scn", "note the common login\n");
    std::string text;
    for (const std::string& s : steps) text += s + "\n";
    const std::string file = dir.write("examples.scn", text);
    std::ostringstream out;
    linfo::emulator::Emulator emulator;
    Transcript transcript{out, Transcript::Options{false, false, true}};
    SimHost host{transcript, emulator, LINFO_MODULE_PATH};
    host.load();
    ScenarioRunner runner{host, emulator, transcript};
    runner.runFile(file);
    EXPECT_EQ(runner.errors(), 0) << out.str();
}

}  // namespace

// Every verb is on a help line of its own usage, and every alternative of a
// help line's usage is a verb with that usage; each example is taken as the
// verb of its line.
TEST(ScenarioVerbs, TheHelpListsExactlyTheVerbs) {
    const auto lines = helpLines();
    ASSERT_FALSE(lines.empty());
    std::set<std::string> usages;
    for (const auto& [example, usage] : lines) usages.insert(usage);
    for (const ScenarioRunner::Verb& v : ScenarioRunner::verbs()) {
        SCOPED_TRACE(v.name);
        EXPECT_TRUE(usages.count(v.usage)) << "no help line has the usage \"" << v.usage << "\"";
        bool named = false;
        for (const std::string& a : alternatives(v.usage)) named = named || beginsWith(a, v.name);
        EXPECT_TRUE(named) << "the usage \"" << v.usage << "\" does not name " << v.name;
    }
    for (const auto& [example, usage] : lines) {
        SCOPED_TRACE(example);
        for (const std::string& a : alternatives(usage)) {
            // The longest verb that the alternative begins with.
            const ScenarioRunner::Verb* verb = nullptr;
            for (const ScenarioRunner::Verb& v : ScenarioRunner::verbs()) {
                if (beginsWith(a, v.name) &&
                    (!verb || std::string_view(v.name).size() > std::string_view(verb->name).size()))
                    verb = &v;
            }
            ASSERT_NE(verb, nullptr) << "\"" << a << "\" of the help names no verb";
            EXPECT_EQ(std::string(verb->usage), usage) << a;
        }
        const ScenarioRunner::Verb* verb = verbOfLine(example);
        ASSERT_NE(verb, nullptr) << "the example is no verb's";
        EXPECT_EQ(std::string(verb->usage), usage);
    }
}

// The help's examples are steps the runner reads and runs.
TEST(ScenarioVerbs, EveryHelpExampleRuns) {
    std::vector<std::string> examples;
    for (const auto& [example, usage] : helpLines()) {
        if (example != "help") examples.push_back(example);
    }
    playWithoutStepErrors(examples);
}

// The list of steps of docs/sim.md ("Scenario files") names every verb, and every
// step it shows is one the runner reads and runs, or a verb's usage as the
// help writes it.
TEST(ScenarioVerbs, TheSimGuideListsTheStepsTheRunnerTakes) {
    std::ifstream in(std::string(LINFO_SOURCE_DIR) + "/docs/sim.md");
    ASSERT_TRUE(in) << "docs/sim.md";
    std::string line;
    while (std::getline(in, line) && line != "## Scenario files") {
    }
    while (std::getline(in, line) && line != "```") {
    }
    ASSERT_EQ(line, "```") << "docs/sim.md has no list of steps under \"## Scenario files\"";
    std::vector<std::string> steps;
    std::set<std::string> named;
    while (std::getline(in, line) && line != "```") {
        SCOPED_TRACE(line);
        const std::string shown = columns(line).first;
        if (isUsage(shown)) {
            for (const ScenarioRunner::Verb& v : ScenarioRunner::verbs()) {
                if (shown == v.usage) named.insert(v.name);
            }
            continue;
        }
        for (const std::string& step : alternatives(shown)) {
            const ScenarioRunner::Verb* verb = verbOfLine(step);
            ASSERT_NE(verb, nullptr) << "\"" << step << "\" is no step of the runner";
            named.insert(verb->name);
            steps.push_back(step);
        }
    }
    ASSERT_EQ(line, "```") << "the list of steps has no end";
    for (const ScenarioRunner::Verb& v : ScenarioRunner::verbs()) {
        EXPECT_TRUE(named.count(v.name)) << "the list of steps of docs/sim.md does not show " << v.name;
    }
    // quit ends the file: it runs last.
    std::stable_partition(steps.begin(), steps.end(), [](const std::string& s) { return s != "quit"; });
    playWithoutStepErrors(steps);
}
