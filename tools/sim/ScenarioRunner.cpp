/*
 * Plays scenario lines against a simulated host. Lines come from a file, a stream or a prompt;
 * ScenarioParser splits each one, and a table of verbs names the handler for its command. Handlers
 * take the step's words through Words, then drive the host and the emulator or check what the host
 * has recorded. The host's pending requests, events, log lines and errors are shared state: a
 * passed expectation removes what it matched there, so the order of steps matters. A malformed
 * step throws ScenarioError and counts in m_errors; an unmet expectation goes to fail() and counts
 * in m_failed.
 */
#include "ScenarioRunner.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "emulator/HexText.h"
#include "LoginTemplate.h"
#include "emulator/NumberText.h"
#include "records/RecordCodec.h"
#include "ScenarioError.h"
#include "TableReader.h"
#include "fmbase/NameId.h"
#include "protocol/LInfoMessageCatalog.h"
#include "logininfo/LInfoIds.h"
#include "protocomm/ProtoA2U.h"
#include "sox/Marshallable.h"

namespace {

// The words of a step taken one by one: every word must be taken, or the
// step is refused at the first one left.
class Words {
public:
    // The step is held by reference and take() returns references into its words, so the step must
    // outlive both this object and the strings taken from it.
    Words(const ScenarioStep& step, std::string usage) : m_s(step), m_usage(std::move(usage)) {}

    bool more() const { return m_next < m_s.words.size(); }
    // Valid only while more() is true; there is no check here.
    const std::string& peek() const { return m_s.words[m_next]; }
    // Once the words run out, this is the column just past the step, where the missing word would
    // stand.
    int column() const { return more() ? m_s.columns[m_next] : m_s.endColumn; }
    bool quoted() const { return more() && m_s.quoted[m_next]; }
    bool contains() const { return m_s.isContains(m_next); }

    const std::string& take(const std::string& what) {
        if (!more()) throw ScenarioError("missing " + what + " (" + m_usage + ")", m_s.endColumn);
        return m_s.words[m_next++];
    }
    // The next word, when it is this keyword (written without quotes).
    bool keyword(const char* k) {
        // A keyword written in quotes is an ordinary word: it is not consumed, and stays for the
        // next take() or for end() to refuse.
        if (more() && !m_s.quoted[m_next] && m_s.words[m_next] == k) {
            ++m_next;
            return true;
        }
        return false;
    }
    uint64_t number(const std::string& what, uint64_t max = 0xFFFFFFFFu) {
        // The column is read before take(), which moves on to the next word; read afterwards, it
        // would point the error at the wrong place. The default maximum lets callers narrow the
        // result to uint32_t without loss.
        const int at = column();
        const std::string& w = take(what);
        try {
            return NumberText::parse(w, max, what);
        } catch (const std::invalid_argument& e) {
            throw ScenarioError(e.what(), at);
        }
    }
    uint64_t duration(const std::string& what) {
        const int at = column();
        const std::string& w = take(what);
        try {
            return ScenarioParser::parseDuration(w);
        } catch (const std::invalid_argument& e) {
            throw ScenarioError(e.what(), at);
        }
    }
    // No word may be left; a value only where the step takes one.
    void end(bool valueAllowed = false) const {
        // Handlers call this once they have taken the words they know. A leftover word is reported
        // before an unwanted value, since the value stands last on the line.
        if (more()) throw ScenarioError("unexpected word \"" + peek() + "\" (" + m_usage + ")", column());
        if (m_s.hasValue && !valueAllowed)
            throw ScenarioError("this step takes no {…} value (" + m_usage + ")", m_s.valueColumn);
    }
    [[noreturn]] void refuse(const std::string& why, int at) const {
        throw ScenarioError(why + " (" + m_usage + ")", at);
    }

private:
    const ScenarioStep& m_s;
    std::string m_usage;
    std::size_t m_next = 0;
};

// The column of `name=` inside the step's value, for errors about a field
// (the value's own column when it cannot be found).
int fieldColumn(const ScenarioStep& step, const std::string& name) {
    // step.text starts at commandColumn, so offsets and columns differ by that base. For a line of
    // two blanks and then facts {ispType=2}, commandColumn is 3 and valueColumn is 9: the search
    // starts at offset 6, finds the name at offset 7 and returns column 10.
    const std::size_t base = static_cast<std::size_t>(step.commandColumn);
    std::size_t from = step.valueColumn > 0 ? static_cast<std::size_t>(step.valueColumn) - base : 0;
    for (std::size_t at = step.text.find(name, from); at != std::string::npos; at = step.text.find(name, at + 1)) {
        std::size_t after = at + name.size();
        while (after < step.text.size() && step.text[after] == ' ') ++after;
        // A hit counts only as a whole name followed by '=', with blanks allowed between. Looking
        // for sid in {asid=1, sid=2} passes over the tail of asid, because a letter stands before
        // it.
        bool startsName =
            at == 0 || !(std::isalnum(static_cast<unsigned char>(step.text[at - 1])) || step.text[at - 1] == '_');
        if (startsName && after < step.text.size() && step.text[after] == '=') return static_cast<int>(at + base);
    }
    return step.valueColumn;
}

bool logMatches(const std::string& line, const std::string& pattern, bool contains) {
    // With contains set, the pattern still carries its leading tilde, which substr(1) drops.
    // isContains has already made sure that the tilde is there.
    return contains ? line.find(pattern.substr(1)) != std::string::npos : line == pattern;
}

std::string describePattern(const std::string& pattern, bool contains) {
    return contains ? "containing \"" + pattern.substr(1) + "\"" : "\"" + pattern + "\"";
}

// Whether every field that `expected` names has the same value in `actual`
// (records compare by the names given; lists compare whole).
bool matches(const sox::Value& expected, const sox::Value& actual) {
    using T = sox::Value::Type;
    // Names that only the actual record has are ignored, at each level of nesting, so an empty
    // expected record matches any record.
    if (expected.type == T::Record) {
        if (actual.type != T::Record) return false;
        for (const auto& [name, value] : expected.fields) {
            const sox::Value* a = actual.find(name);
            if (!a || !matches(value, *a)) return false;
        }
        return true;
    }
    if (expected.type == T::List) {
        // Lists must agree in length and order, but their elements go through matches() again, so
        // a record inside a list is still compared by the expected names alone.
        if (actual.type != T::List || actual.items.size() != expected.items.size()) return false;
        for (std::size_t i = 0; i < expected.items.size(); ++i) {
            if (!matches(expected.items[i], actual.items[i])) return false;
        }
        return true;
    }
    // A flag may be written as a number and the other way round: 1 matches true and 0 matches
    // false, while 2 matches neither.
    if (expected.type == T::Number && actual.type == T::Bool) return expected.number == (actual.flag ? 1u : 0u);
    if (expected.type == T::Bool && actual.type == T::Number) return actual.number == (expected.flag ? 1u : 0u);
    return expected == actual;
}

// A row of the set step. key is what the host is given, and its decimal form is accepted in place
// of the name; text tells whether the value is passed on as written or must first parse as a
// 32-bit number.
struct PropertyName {
    const char* name;
    int key;
    bool text;
};
constexpr PropertyName kProperties[] = {
    {"uid", linfo::kPropUid, false},
    {"cookie", linfo::kPropCookie, true},
    {"wanIp", linfo::kPropWanIp, false},
    {"value106", linfo::kPropValue106, false},
    {"udb", linfo::kPropUdb, true},
    {"passwd", linfo::kPropPasswd, true},
    {"clientVersion", linfo::kPropClientVersion, true},
};

// Names in `given` that `known` does not have, as "a.b" paths; lists are
// compared element by element.
void unknownNames(const sox::Value& given, const sox::Value& known, const std::string& path,
                  std::vector<std::string>& out) {
    using T = sox::Value::Type;
    // Values of different types report nothing here. A wrong type is not an unknown name, and is
    // left to the comparison or conversion that follows.
    if (given.type == T::Record && known.type == T::Record) {
        for (const auto& [name, v] : given.fields) {
            const sox::Value* k = known.find(name);
            // An unknown record is listed once, under its own name; the names inside it are not
            // visited.
            if (!k)
                out.push_back(path + name);
            else
                unknownNames(v, *k, path + name + ".", out);
        }
    } else if (given.type == T::List && known.type == T::List) {
        // The path gets no index, so a bad name in an element of list is reported as list.bad.
        // Elements beyond the length of the known list have nothing to be compared with and are
        // passed over.
        for (std::size_t i = 0; i < given.items.size() && i < known.items.size(); ++i) {
            unknownNames(given.items[i], known.items[i], path, out);
        }
    }
}

}  // namespace

ScenarioRunner::ScenarioRunner(SimHost& host, linfo::emulator::Emulator& emulator, Transcript& transcript)
    : m_host(host), m_emulator(emulator), m_out(transcript) {}

// The verbs of login | logout | state share a help line, as do help | quit.
const ScenarioRunner::Verb ScenarioRunner::kVerbs[] = {
    {"set", "set uid|cookie|wanIp|value106|udb|passwd|clientVersion VALUE", "set uid 1001",
     &ScenarioRunner::setProperty},
    {"login", "login | logout | state N", "state 7", &ScenarioRunner::loginState},
    {"logout", "login | logout | state N", nullptr, &ScenarioRunner::loginState},
    {"state", "login | logout | state N", nullptr, &ScenarioRunner::loginState},
    {"facts",
     "facts {wanIp=N, mlinkdIp=N, ispType=N, areaType=N, cookie=\"…\", passwd=\"…\", udb=\"…\", ticket=\"…\", "
     "clientVersion=\"…\"}",
     "facts {ispType=2, udb=\"demo\"}", &ScenarioRunner::loginFacts},
    {"request", "request NAME|ID [{fields}]", "request addFavor {sid=50002, value=1}", &ScenarioRunner::request},
    {"packet", "packet URI [code N] [{fields} | hex DIGITS]", "packet 4870 code 404 hex 0a00", &ScenarioRunner::packet},
    {"push", "push NAME [key=value…]", "push resync", &ScenarioRunner::push},
    {"fault", "fault drop URI N | fault delay URI DURATION | fault code URI N | fault clear", "fault delay 4614 5s",
     &ScenarioRunner::fault},
    {"advance", "advance DURATION (500ms, 5s, 5m, 1h)", "advance 2m", &ScenarioRunner::advance},
    {"emulator", "emulator off | emulator on", "emulator off", &ScenarioRunner::emulatorOnOff},
    {"release", "release", "release", &ScenarioRunner::release},
    {"discard", "discard [requests|events|log|errors]", "discard", &ScenarioRunner::discard},
    {"include", "include FILE", "include login-preamble.scn", &ScenarioRunner::include, nullptr, false, true},
    {"dump", "dump TABLE|FIELDSET", "dump tblLoginSList", &ScenarioRunner::dump},
    {"note", "note TEXT", "note the list comes again", &ScenarioRunner::note, "echo", true},
    {"expect request", "expect request URI [service NAME] [{fields}]", "expect request 1795 service UInfo {uid=1001}",
     &ScenarioRunner::expectRequest},
    {"expect requests", "expect requests URI N", "expect requests 4614 6", &ScenarioRunner::expectRequest},
    {"expect event", "expect event ID [{fields}]", "expect event 91000 {uid=1001, result=0}",
     &ScenarioRunner::expectEvent},
    {"expect events", "expect events ID N", "expect events 91001 2", &ScenarioRunner::expectEvent},
    {"expect log", "expect log \"LINE\" | expect log ~\"TEXT\"", "expect log ~\"syncSList\"",
     &ScenarioRunner::expectLog},
    {"expect logs", "expect logs \"LINE\"|~\"TEXT\" N", "expect logs ~\"syncUInfo\" 3", &ScenarioRunner::expectLog},
    {"expect no", "expect no log [\"LINE\"|~\"TEXT\"]", "expect no log ~\"onGetAndCheckUInfo\"",
     &ScenarioRunner::expectLog},
    {"expect error", "expect error [TEXT]", "expect error \"pop_uint32: not enough data\"",
     &ScenarioRunner::expectError},
    {"expect nothing", "expect nothing", "expect nothing", &ScenarioRunner::expectNothing},
    {"expect rows", "expect rows TABLE N", "expect rows tblLoginSList 4", &ScenarioRunner::expectContainer},
    {"expect row", "expect row TABLE KEY [{columns}]", "expect row tblLoginSList 50002 {strName=\"Music Hall\"}",
     &ScenarioRunner::expectContainer},
    {"expect norow", "expect norow TABLE KEY", "expect norow tblLoginSList 100", &ScenarioRunner::expectContainer},
    {"expect notable", "expect notable TABLE", "expect notable tblLoginSList", &ScenarioRunner::expectContainer},
    {"expect fields", "expect fields FIELDSET [{columns}]", "expect fields tblLoginUInfo {dwUid=1001}",
     &ScenarioRunner::expectContainer},
    {"expect nofields", "expect nofields FIELDSET", "expect nofields tblLoginUInfo", &ScenarioRunner::expectContainer},
    {"help", "help | quit", "help", &ScenarioRunner::showHelp},
    {"quit", "help | quit", nullptr, &ScenarioRunner::quitSteps},
};

// findVerb looks steps up in this table. A row's name is the command, or expect and the word after
// it; an alias is a second name for the same row; a row without an example is left out of the
// help; text and onReader change how the line is parsed and on which thread it runs.
std::span<const ScenarioRunner::Verb> ScenarioRunner::verbs() { return kVerbs; }

namespace {

// The verbs whose expectation is the word after them.
constexpr std::string_view kExpect = "expect";

const ScenarioRunner::Verb* findVerb(std::string_view name) {
    for (const ScenarioRunner::Verb& v : ScenarioRunner::verbs()) {
        // The alias is null for most rows and must be tested first, as comparing a string_view
        // with a null pointer is undefined.
        if (name == v.name || (v.alias && name == v.alias)) return &v;
    }
    return nullptr;
}

}  // namespace

const ScenarioRunner::Verb* ScenarioRunner::verbOf(const ScenarioStep& step) {
    // Expectations are found under two words: expect rows tblLoginSList 4 looks up "expect rows".
    // A null result covers an unknown command, a bare expect and an unknown expectation, and run()
    // tells these apart for its message.
    if (step.command != kExpect) return findVerb(step.command);
    if (step.words.empty()) return nullptr;
    return findVerb(std::string(kExpect) + " " + step.words[0]);
}

// The parser reads the rest of a line as text for the verbs whose row says so.
bool ScenarioParser::takesText(const std::string& command) {
    // An unknown command answers false, so its line is split into words as usual and is refused
    // only when it runs. Asking through findVerb makes the alias echo behave like note.
    const ScenarioRunner::Verb* v = findVerb(command);
    return v && v->text;
}

std::string ScenarioRunner::help() {
    std::string out = "Steps (one per line; # starts a comment; docs/sim.md, \"Scenario files\", tells more):\n";
    std::size_t width = 0;
    for (const Verb& v : kVerbs) {
        // The first pass finds the longest example, so that the second can line the usages up. If
        // that were 10 characters, an example of 4 would be padded with 8 blanks and the longest
        // with 2.
        if (v.example) width = std::max(width, std::string_view(v.example).size());
    }
    for (const Verb& v : kVerbs) {
        if (!v.example) continue;
        std::string example = v.example;
        out += "  " + example + std::string(width + 2 - example.size(), ' ') + v.usage + "\n";
    }
    return out;
}

// The shell answers "ok" to the expectation just typed; a file or the demo
// shows each one that passed, in the transcript.
void ScenarioRunner::pass(const ScenarioStep& step) {
    // Writes to the transcript directly, so it must be called on the loop; the handlers are,
    // through play().
    ++m_passed;
    if (m_confirm)
        m_out.stream() << "ok\n";
    else
        m_out.pass(step.text);
}

void ScenarioRunner::fail(const ScenarioStep& step, const std::string& text) {
    // The scenario goes on after a failed expectation. m_errors is left alone, so the results of
    // play(), runFile() and runStream() do not tell of it; m_failed does.
    ++m_failed;
    m_out.failure(step.file + ":" + std::to_string(step.line), text);
}

// Called from the thread that reads the steps: the transcript is written on
// the loop.
void ScenarioRunner::error(const ScenarioStep& step, int column, const std::string& text) {
    ++m_errors;
    std::string where = step.file + ":" + std::to_string(step.line);
    if (column > 0) where += ":" + std::to_string(column);
    // The lambda refers to locals of this function, which relies on onLoop returning only after
    // the work has run. Callers must pass where the step came from in step.file and step.line.
    m_host.loop().onLoop([&] { m_out.inputError(where, text); });
}

bool ScenarioRunner::runFile(const std::string& path) {
    // The result covers input errors added during this run only, so earlier files do not spoil it.
    const int before = m_errors;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (std::optional<std::string> why = ScenarioSource::problem(path, m_limits)) {
        ++m_errors;
        m_host.loop().onLoop([&] { m_out.inputError(path, *why); });
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ++m_errors;
        m_host.loop().onLoop([&] { m_out.inputError(path, "cannot be opened"); });
        return false;
    }
    // The chain of open files starts with this one, in the canonical form that include() compares,
    // so a file that includes itself is caught. The entry must come off again before returning, or
    // a later run would take the file for one still open.
    m_including.push_back(fs::weakly_canonical(path, ec).string());
    int steps = playLines(in, path);
    m_including.pop_back();
    // A file of blank lines and comments is an error, so an empty scenario does not count as a
    // success. Lines that were refused do count as steps, and a file made only of those is not
    // reported a second time here.
    if (steps == 0) {
        ++m_errors;
        m_host.loop().onLoop([&] { m_out.inputError(path, "has no steps"); });
    }
    return m_errors == before;
}

bool ScenarioRunner::runStream(std::istream& in, const std::string& name) {
    const int before = m_errors;
    // Unlike runFile, a stream without steps is accepted, and nothing is added to the chain of
    // open files.
    playLines(in, name);
    return m_errors == before;
}

void ScenarioRunner::runShell(std::istream& in, std::ostream& prompt) {
    // While this is set, pass() answers a short ok instead of repeating the line just typed. It is
    // cleared again on the way out.
    m_confirm = true;
    prompt << "logininfo-sim: the module against the emulated back end, one step a line.\n"
              "Type help for the steps, quit (or end of input) to leave.\n";
    std::string text;
    int number = 0;
    while (!m_quit) {
        // The prompt is written on the loop, as the transcript is, so that the two do not run into
        // each other.
        m_host.loop().onLoop([&] { prompt << "sim> " << std::flush; });
        const ScenarioSource::Read read = ScenarioSource::readLine(in, text, m_limits.maxLineBytes);
        if (read == ScenarioSource::Read::End) break;
        ScenarioStep step;
        ++number;
        // include() knows this name: with it, a relative path is taken from the current directory
        // and not from the folder of a scenario file.
        step.file = "stdin";
        step.line = number;
        // A line typed too long or not text is refused; the shell goes on.
        if (read == ScenarioSource::Read::TooLong) {
            // The remainder of the long line must go before the next read, or its tail would be
            // played as a new step.
            ScenarioSource::skipLine(in);
            error(step, 0, "cannot read the line: " + ScenarioSource::tooLong(m_limits.maxLineBytes));
            continue;
        }
        if (std::optional<std::string> why = ScenarioSource::notText(text)) {
            error(step, 0, "cannot read the line: it is not text: it has " + *why);
            continue;
        }
        try {
            if (!ScenarioParser::parseLine(text, step)) continue;
        } catch (const ScenarioError& e) {
            error(step, e.column(), e.what());
            continue;
        }
        // The result is not needed: play() has reported what went wrong, and the prompt comes back
        // either way.
        play(step);
    }
    m_host.loop().onLoop([&] { prompt << "\n"; });
    m_confirm = false;
}

int ScenarioRunner::playLines(std::istream& in, const std::string& name) {
    std::string text;
    int number = 0;
    int steps = 0;
    while (!m_quit) {
        const ScenarioSource::Read read = ScenarioSource::readLine(in, text, m_limits.maxLineBytes);
        if (read == ScenarioSource::Read::End) break;
        // Blank and comment lines are counted too, so the number in a message is the line's place
        // in the file.
        ++number;
        ScenarioStep step;
        step.file = name;
        step.line = number;
        // A line past the limit or one that is not text: this is no
        // scenario (a device, a binary file), and nothing more of it is read.
        std::optional<std::string> why;
        if (read == ScenarioSource::Read::TooLong)
            why = ScenarioSource::tooLong(m_limits.maxLineBytes);
        else if (std::optional<std::string> binary = ScenarioSource::notText(text))
            why = "it is not text: it has " + *binary;
        if (why) {
            error(step, 0, "cannot read the line: " + *why + "; the rest of " + name + " is not read");
            // Refused lines count as steps, so the caller does not add that the file has no steps.
            // Here the loop also ends, whereas a line that merely fails to parse is reported and
            // the next one is read.
            ++steps;
            break;
        }
        try {
            if (!ScenarioParser::parseLine(text, step)) continue;
        } catch (const ScenarioError& e) {
            step.text = text;
            error(step, e.column(), std::string("cannot read the line: ") + e.what());
            ++steps;
            continue;
        }
        ++steps;
        play(step);
    }
    // quit ends the file it is in and every file that includes it.
    return steps;
}

// Everything a step reads or writes (the host, the module, the emulator, the
// transcript, the clock) is touched on the loop. In real time this thread
// only reads the scenario and waits: for what an expectation is about to
// arrive before checking it, and for the clock to move on after "advance".
// An include is read here too, so that its steps wait as well.
bool ScenarioRunner::play(const ScenarioStep& step) {
    SimLoop& loop = m_host.loop();
    const int errorsBefore = m_errors;
    int column = 0;
    std::string why;
    // Exceptions end here and become a column and a text, so that none leaves the loop and error()
    // can be called from this thread afterwards. ScenarioError is caught first because it carries
    // its own column; other exceptions are blamed on the command.
    auto attempt = [&](const std::function<void()>& work) {
        try {
            work();
        } catch (const ScenarioError& e) {
            column = e.column();
            why = e.what();
        } catch (const std::exception& e) {
            column = step.commandColumn;
            why = e.what();
        }
    };
    const Verb* verb = verbOf(step);
    if (verb && verb->onReader) {
        // include runs on this thread, since it calls playLines, which comes back to play() for
        // each nested step and may wait there.
        attempt([&] { (this->*verb->run)(step, *verb); });
    } else {
        if (loop.realTime()) {
            // The outcome of the wait is not looked at. If nothing arrived within m_wait, the step
            // runs all the same and reports the failure with its own message.
            if (std::function<bool()> ready = arrival(step)) loop.await(ready, m_wait);
        }
        // column and why are set on the loop and read below on this thread, which holds only
        // because onLoop waits for the work to finish.
        loop.onLoop([&] { attempt([&] { run(step); }); });
    }
    if (!why.empty()) {
        error(step, column, why);
        return false;
    }
    if (loop.realTime() && step.command == "advance") {
        // The word is known to be there and to parse, because the handler for advance has just
        // accepted it; a refused step has returned above.
        uint64_t ms = ScenarioParser::parseDuration(step.words.at(0));
        if (!loop.awaitClock(ms, m_wait)) {
            loop.onLoop([&] { fail(step, "the clock did not get " + step.words[0] + " further in time"); });
            return false;
        }
    }
    // An include can finish without throwing although steps inside it were refused; comparing the
    // count makes it return false then.
    return m_errors == errorsBefore;
}

// What an expectation waits for in real time: a request of that URI, an
// event of that id, a matching log line, an error. Empty for the other
// steps, and for a step that cannot be read (it is refused when it runs).
std::function<bool()> ScenarioRunner::arrival(const ScenarioStep& step) {
    const auto& w = step.words;
    if (step.command != "expect" || w.empty()) return nullptr;
    const std::string& what = w[0];
    // With no error yet, the wait is for the first one. Its text is not compared here; expectError
    // does that when the step runs.
    if (what == "error") return [this] { return !m_host.errors().empty(); };
    if (w.size() < 2) return nullptr;
    if (what == "request" || what == "requests" || what == "event" || what == "events") {
        uint64_t n = 0;
        try {
            n = NumberText::parse(w[1], 0xFFFFFFFFu);
        } catch (const std::invalid_argument&) {
            // An unreadable number means no wait, so the mistake is reported at once and not after
            // m_wait has passed.
            return nullptr;
        }
        auto id = static_cast<uint32_t>(n);
        if (what == "request" || what == "requests") {
            // The wait ends at the first request with this URI, for expect requests as well: the
            // count is not waited for, and the step counts what has been sent by the time it runs.
            // Events below work the same way.
            return [this, id] {
                const auto& sent = m_host.sent();
                return std::any_of(sent.begin(), sent.end(), [id](const SimSent& s) { return s.uri == id; });
            };
        }
        return [this, id] {
            const auto& events = m_host.events();
            return std::any_of(events.begin(), events.end(), [id](const SimEvent& e) { return e.id == id; });
        };
    }
    if (what == "log") {
        std::string pattern = w[1];
        bool contains = step.isContains(1);
        // Pattern and flag are captured by value, because the returned function is called after
        // this one has returned.
        return [this, pattern, contains] {
            const auto& lines = m_host.logLines();
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return logMatches(l, pattern, contains); });
        };
    }
    // Expectations that land here, such as expect logs, expect no log and those on tables, are
    // checked at once against the present state. A scenario in real time needs an advance, or an
    // expectation that waits, before them.
    return nullptr;
}

void ScenarioRunner::include(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    const int at = w.column();
    const std::string& file = w.take("a file name");
    w.end();
    namespace fs = std::filesystem;
    // A relative name is taken from the folder of the including file: b.scn included by
    // tests/a.scn is tests/b.scn. From the shell, or for a step without a file name, the base is
    // empty and the current directory applies.
    fs::path base = step.file == "stdin" || step.file.empty() ? fs::path() : fs::path(step.file).parent_path();
    fs::path path = fs::path(file).is_absolute() ? fs::path(file) : base / file;
    std::error_code ec;
    // Cycles are found by comparing strings, so different spellings of one path must come out
    // equal. If the path cannot be resolved, an absolute path with its dots folded stands in.
    std::string canonical = fs::weakly_canonical(path, ec).string();
    if (ec || canonical.empty()) canonical = fs::absolute(path, ec).lexically_normal().string();
    // m_including holds the files open at this moment, not those read before, so including one
    // file twice in a row is allowed. Only a file that is still being read makes a cycle.
    if (std::find(m_including.begin(), m_including.end(), canonical) != m_including.end()) {
        std::string chain;
        for (const std::string& f : m_including) chain += f + " -> ";
        throw ScenarioError("include cycle: " + chain + canonical, at);
    }
    // Each include is a level of recursion of the reader.
    if (m_includeDepth >= m_limits.maxIncludeDepth) {
        throw ScenarioError("includes nest at most " + std::to_string(m_limits.maxIncludeDepth) +
                                " deep (--max-include-depth): " + path.string() + " is not read",
                            at);
    }
    if (std::optional<std::string> why = ScenarioSource::problem(path.string(), m_limits))
        throw ScenarioError(path.string() + " " + *why, at);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError("cannot open " + path.string(), at);
    // The transcript belongs to the loop, while this handler runs on the reader's thread. The line
    // is written before the nested steps, so their output follows it.
    m_host.loop().onLoop([&] { m_out.step(step.text); });
    m_including.push_back(canonical);
    ++m_includeDepth;
    // The destructor undoes both the push and the count when the function is left by an exception
    // too, as the throw below does. Otherwise the file would stay in the chain and a later include
    // of it would look like a cycle.
    struct Leave {
        ScenarioRunner& r;
        ~Leave() {
            r.m_including.pop_back();
            --r.m_includeDepth;
        }
    } leave{*this};
    int steps = playLines(in, path.string());
    // Nested steps report their own errors as they are played. This one blames the include step
    // itself for a file that held nothing to play.
    if (steps == 0) throw ScenarioError(path.string() + " has no steps", at);
}

void ScenarioRunner::run(const ScenarioStep& step) {
    // Words and isContains index the three vectors by the same number, so they must be equally
    // long. parseLine keeps them so; the check is for steps built in another way.
    if (step.quoted.size() != step.words.size() || step.columns.size() != step.words.size()) {
        throw std::logic_error("a step without the columns of its words");
    }
    const Verb* verb = verbOf(step);
    if (!verb) {
        if (step.command != kExpect)
            throw ScenarioError("unknown step \"" + step.command + "\" (help lists the steps)", step.commandColumn);
        // A bare expect has no word to point at, so the column is the one past its end. In the
        // error after it words is not empty, and the lengths checked above make columns[0] valid.
        if (step.words.empty()) throw ScenarioError("expect what? (help lists the expectations)", step.endColumn);
        throw ScenarioError("unknown expectation \"" + step.words[0] + "\" (help lists the expectations)",
                            step.columns[0]);
    }
    // play() sends these verbs to the reader's thread, so this is reached only when run() is given
    // such a step directly.
    if (verb->onReader) {
        throw ScenarioError(
            std::string(verb->name) + " is read by the thread that reads the steps, not run on the loop",
            step.commandColumn);
    }
    (this->*verb->run)(step, *verb);
}

void ScenarioRunner::loginState(const ScenarioStep& step, const Verb& verb) {
    const std::string& c = step.command;
    Words w(step, verb.usage);
    // login and logout stand for fixed states and take no word; only state reads a number. Because
    // that is the only word taken, login 7 is refused by end().
    uint32_t state = c == "login" ? linfo::kLoginStateLoggedIn : linfo::kLoginStateSessionOver;
    if (c == "state") state = static_cast<uint32_t>(w.number("a login state"));
    w.end();
    m_out.hostCall(c == "state" ? "state " + std::to_string(state) : c);
    m_host.loginState(state);
}

void ScenarioRunner::loginFacts(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    w.end(true);
    // Facts that are not named keep the defaults of LInfoHostLoginFacts. A bare facts step
    // therefore sends those defaults, and does not keep values from an earlier facts step.
    LInfoHostLoginFacts facts;
    if (step.hasValue) {
        if (step.value.type != sox::Value::Type::Record) w.refuse("the facts are a record {…}", step.valueColumn);
        // Names are paired with pointers into facts, so a new field needs one more row here or in
        // texts, and the loop below stays as it is.
        const std::pair<const char*, uint32_t*> numbers[] = {{"wanIp", &facts.wanIp},
                                                             {"mlinkdIp", &facts.mlinkdIp},
                                                             {"ispType", &facts.ispType},
                                                             {"areaType", &facts.areaType}};
        const std::pair<const char*, std::string*> texts[] = {{"cookie", &facts.cookie},
                                                              {"passwd", &facts.passwd},
                                                              {"udb", &facts.udb},
                                                              {"ticket", &facts.ticket},
                                                              {"clientVersion", &facts.clientVersion}};
        for (const auto& [name, v] : step.value.fields) {
            bool known = false;
            for (const auto& [n, out] : numbers) {
                if (name != n) continue;
                known = true;
                if (v.type != sox::Value::Type::Number || v.number > 0xFFFFFFFFu) {
                    throw ScenarioError("facts: " + name + " is a number from 0 to 4294967295",
                                        fieldColumn(step, name));
                }
                *out = static_cast<uint32_t>(v.number);
            }
            for (const auto& [n, out] : texts) {
                if (name != n) continue;
                known = true;
                if (v.type != sox::Value::Type::Bytes)
                    throw ScenarioError("facts: " + name + " is a quoted text", fieldColumn(step, name));
                *out = v.bytes;
            }
            // A name found in neither table is refused, so a misspelt fact cannot pass as one left
            // out. The host is called only after the whole record has been read.
            if (!known) w.refuse("the facts have no field \"" + name + "\"", fieldColumn(step, name));
        }
    }
    // step.text is not shown as other steps do, since it may hold the password, cookie or ticket
    // in plain text.
    m_out.hostCall("facts (login session facts; the credential is not shown)");
    m_host.loginFacts(facts);
}

void ScenarioRunner::request(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    const int at = w.column();
    const std::string& which = w.take("a request name or id");
    uint32_t id = 0;
    const std::vector<uint32_t> ids = RecordCodec::requestIds();
    // A word that looks like a number is taken as an id and is never tried as a name. The id must
    // be one that RecordCodec lists.
    if (NumberText::looksLikeNumber(which)) {
        try {
            id = static_cast<uint32_t>(NumberText::parse(which, 0xFFFFFFFFu, "a request id"));
        } catch (const std::invalid_argument& e) {
            throw ScenarioError(e.what(), at);
        }
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            throw ScenarioError("no request has the id " + which, at);
    } else {
        for (uint32_t known : ids) {
            // Zero doubles as "not found" in this branch: id starts at 0 and changes only when a
            // listed name matches.
            if (RecordCodec::requestName(known) == which) id = known;
        }
        if (id == 0) throw ScenarioError("unknown request \"" + which + "\"", at);
    }
    w.end(true);
    try {
        m_out.hostCall(step.text);
        // Without braces the request gets an empty record, not the default Value in step.value.
        m_host.request(id, step.hasValue ? step.value : sox::Value::record());
    } catch (const ScenarioError&) {
        // ScenarioError is itself an invalid_argument, so without this clause the next one would
        // catch it and replace its column.
        throw;
    } catch (const std::invalid_argument& e) {
        throw ScenarioError(e.what(), step.hasValue ? step.valueColumn : at);
    }
}

void ScenarioRunner::packet(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    auto uri = static_cast<uint32_t>(w.number("a URI"));
    // A packet without a code word is delivered with 200. The code must stand before hex, because
    // the parser gives hex the whole rest of the line.
    uint32_t code = 200;
    if (w.keyword("code")) code = static_cast<uint32_t>(w.number("a result code"));
    const bool hex = w.keyword("hex");
    w.end(true);
    // A parsed line cannot have both, as hex and a value each end the reading of the line. The
    // check keeps a step built otherwise from having its fields silently dropped.
    if (hex && step.hasValue) w.refuse("bytes or fields, not both", step.valueColumn);
    std::string body;
    if (hex) {
        body = HexText::decode(step.hex);
    } else {
        // Fields need a message type to pack them; raw bytes do not. A URI outside the catalog can
        // therefore still be delivered, with its body in hex.
        const auto* entry = LInfoMessageCatalog::instance().response(uri);
        if (!entry) {
            throw ScenarioError("no message is known for packet " + std::to_string(uri) + "; give its bytes with hex",
                                step.columns[0]);
        }
        // The message starts with its own defaults, which are packed as they are when the step
        // gives no fields.
        auto message = entry->make();
        if (step.hasValue) {
            // A field the message does not have is a mistake, not a default.
            std::vector<std::string> unknown;
            unknownNames(step.value, message->toValue(), "", unknown);
            if (!unknown.empty()) {
                // The search for the column goes by the last name of the path: info.uid becomes
                // uid. Without a dot, rfind gives npos, npos + 1 wraps to 0, and the whole name is
                // kept.
                std::string last = unknown.front().substr(unknown.front().rfind('.') + 1);
                throw ScenarioError(std::string(entry->name) + " has no field " + unknown.front(),
                                    fieldColumn(step, last));
            }
            try {
                message->fromValue(step.value);
            } catch (const std::exception& e) {
                throw ScenarioError(std::string(entry->name) + ": " + e.what(), step.valueColumn);
            }
        }
        body = sox::packToString(*message);
    }
    // The step is shown only once its body has been built, so a refused packet leaves an error but
    // no step line.
    m_out.step(step.text);
    m_host.deliver(uri, code, body);
}

void ScenarioRunner::push(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    const int at = w.column();
    const std::string& name = w.take("a push name");
    std::map<std::string, std::string> args;
    while (w.more()) {
        const int argAt = w.column();
        const std::string& a = w.take("an argument");
        // Only the first '=' divides: key=a=b gives the value a=b, and key= gives an empty one.
        // When a key is repeated, the last value stands.
        auto eq = a.find('=');
        if (eq == std::string::npos) throw ScenarioError("push arguments are key=value: " + a, argAt);
        args[a.substr(0, eq)] = a.substr(eq + 1);
    }
    w.end();
    m_out.step(step.text);
    try {
        m_host.push(name, args);
    } catch (const std::invalid_argument& e) {
        throw ScenarioError(e.what(), at);
    }
}

void ScenarioRunner::advance(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    const int at = w.column();
    uint64_t ms = w.duration("a duration");
    w.end();
    // The clock counts milliseconds in 64 bits; it does not stop short.
    const uint64_t now = m_host.loop().now();
    // Written as a subtraction because now + ms could wrap around and pass the test. With the
    // clock 10 ms before its end, advance 10ms is accepted and 11ms is refused.
    if (ms > UINT64_MAX - now) {
        throw ScenarioError("the clock would pass its end: it is at " + std::to_string(now) + " ms and counts to " +
                                std::to_string(UINT64_MAX) + " ms",
                            at);
    }
    m_out.step(step.text);
    m_host.advance(ms);
}

void ScenarioRunner::emulatorOnOff(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    const int at = w.column();
    const std::string& onOff = w.take("on or off");
    if (onOff != "on" && onOff != "off") throw ScenarioError("expected on or off, got \"" + onOff + "\"", at);
    w.end();
    m_out.step(step.text);
    m_host.setEmulatorOn(onOff == "on");
}

void ScenarioRunner::release(const ScenarioStep& step, const Verb& verb) {
    // The step takes neither words nor a value, so the temporary Words is there just to refuse
    // them.
    Words(step, verb.usage).end();
    m_out.hostCall("release (releaseModule, then a fresh module from getModule)");
    m_host.release();
}

void ScenarioRunner::dump(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    const int at = w.column();
    const std::string& name = w.take("a table or field set");
    w.end();
    // A name the template does not know is a mistake in the scenario and throws. A known table
    // that does not exist at present is no error: dumpTable says so in a note.
    if (LoginTemplate::instance().kind(name) == LoginTemplate::Kind::None) {
        std::string other = LoginTemplate::instance().differingInCase(name);
        throw ScenarioError(
            "no table or field set is named \"" + name + "\"" + (other.empty() ? "" : " (did you mean " + other + "?)"),
            at);
    }
    m_out.step(step.text);
    dumpTable(name);
}

void ScenarioRunner::note(const ScenarioStep& step, const Verb&) {
    const std::string& c = step.command;
    // The words are not split for a note, so the text is cut from step.text: note the list skips 4
    // characters and one blank, leaving "the list". Using the length of the typed command makes
    // echo come out right as well. A bare note gives an empty text.
    m_out.note(step.text.size() > c.size() ? step.text.substr(c.size() + 1) : std::string());
}

void ScenarioRunner::showHelp(const ScenarioStep& step, const Verb& verb) {
    Words(step, verb.usage).end();
    m_out.stream() << help();
}

void ScenarioRunner::quitSteps(const ScenarioStep& step, const Verb& verb) {
    Words(step, verb.usage).end();
    // The reading loops test this before each line. Since a nested playLines returns to the one
    // that included it, the including files stop as well.
    m_quit = true;
}

void ScenarioRunner::setProperty(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    const int at = w.column();
    const std::string& name = w.take("a session property");
    for (const PropertyName& p : kProperties) {
        // A property may also be given by its key in decimal. The transcript then shows its name
        // all the same.
        bool byKey = std::to_string(p.key) == name;
        if (name != p.name && !byKey) continue;
        const int valueAt = w.column();
        const std::string& value = w.take("a value");
        w.end();
        uint32_t number = 0;
        // The number is parsed before the transcript or the host is touched, so a bad value
        // changes nothing.
        if (!p.text) {
            try {
                number = static_cast<uint32_t>(NumberText::parse(value, 0xFFFFFFFFu, p.name));
            } catch (const std::invalid_argument& e) {
                throw ScenarioError(e.what(), valueAt);
            }
        }
        // The password is masked here; the values of the other properties are shown as typed.
        m_out.step("set " + std::string(p.name) + " " + (p.key == linfo::kPropPasswd ? "<hidden>" : value));
        if (p.text) {
            m_host.setText(p.key, value);
        } else {
            m_host.setNumber(p.key, number);
            // The emulated back end serves the account the host logs in as.
            if (p.key == linfo::kPropUid) m_emulator.setUid(number);
        }
        return;
    }
    throw ScenarioError("unknown session property \"" + name + "\" (" + verb.usage + ")", at);
}

void ScenarioRunner::fault(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    linfo::emulator::Faults& f = m_emulator.faults();
    const int at = w.column();
    const std::string& kind = w.take("drop, delay, code or clear");
    if (kind == "clear") {
        // Leftover words are refused before the reset, so a mistyped clear leaves the faults in
        // place. Assigning a fresh Faults drops the entries of the three maps together.
        w.end();
        m_out.step(step.text);
        f = linfo::emulator::Faults();
        return;
    }
    // The kind is checked before the URI is read, so a misspelt kind is what the error points at,
    // even when the rest of the line is missing too.
    if (kind != "drop" && kind != "delay" && kind != "code") {
        throw ScenarioError("unknown fault \"" + kind + "\" (" + verb.usage + ")", at);
    }
    auto uri = static_cast<uint32_t>(w.number("a request URI"));
    if (kind == "drop")
        f.drop[uri] = static_cast<uint32_t>(w.number("how many to drop"));
    else if (kind == "delay") {
        // The loop schedules in 32-bit milliseconds: a longer delay would be
        // cut short.
        const int delayAt = w.column();
        const uint64_t ms = w.duration("a delay");
        // The limit is tested on the 64-bit value: 1193h is 4294800000 ms and is accepted, 1194h
        // is 4298400000 ms and is refused. A later fault of the same kind for a URI replaces the
        // earlier one.
        if (ms > UINT32_MAX) throw ScenarioError("a delay is at most 4294967295ms (about 49.7 days)", delayAt);
        f.delayMs[uri] = ms;
    } else
        f.code[uri] = static_cast<uint32_t>(w.number("a result code"));
    w.end();
    m_out.step(step.text);
}

void ScenarioRunner::discard(const ScenarioStep& step, const Verb& verb) {
    Words w(step, verb.usage);
    // With no word, all four start out true. This must be settled before the loop takes words,
    // because more() is false after it in either case.
    bool requests = !w.more(), events = !w.more(), log = !w.more(), errors = !w.more();
    while (w.more()) {
        const int at = w.column();
        const std::string& kind = w.take("what to discard");
        if (kind == "requests")
            requests = true;
        else if (kind == "events")
            events = true;
        else if (kind == "log")
            log = true;
        else if (kind == "errors")
            errors = true;
        else
            throw ScenarioError("cannot discard \"" + kind + "\" (" + verb.usage + ")", at);
    }
    w.end();
    std::string what;
    // The size is noted before the list is cleared, so the transcript can say what was lost, for
    // example discard (2 requests, 0 events, 1 log lines, 0 errors). Nothing is cleared until the
    // words have been checked.
    auto drop = [&](bool yes, auto& pending, const char* unit) {
        if (!yes) return;
        if (!what.empty()) what += ", ";
        what += std::to_string(pending.size()) + " " + unit;
        pending.clear();
    };
    drop(requests, m_host.sent(), "requests");
    drop(events, m_host.events(), "events");
    drop(log, m_host.logLines(), "log lines");
    drop(errors, m_host.errors(), "errors");
    m_out.step(step.text + " (" + what + ")");
}

void ScenarioRunner::dumpTable(const std::string& name) {
    // Neither a missing database nor a missing table counts as a failure or an error here; a dump
    // only shows the present state.
    comptr<Data::IDatabase> db = m_host.database();
    if (!db) {
        m_out.note(name + ": no account database");
        return;
    }
    std::optional<SessionTable> table = TableReader::read(*db, name);
    if (!table) {
        m_out.note(name + " does not exist now");
        return;
    }
    m_out.table(name, table->header, table->rows, table->unit.c_str());
}

void ScenarioRunner::expectRequest(const ScenarioStep& step, const Verb& verb) {
    const std::string& what = step.words[0];
    Words words(step, verb.usage);
    // The first word chose this handler and is skipped here. verbOf found the row through that
    // word, so words[0] is there; the argument only serves the message for a missing word.
    words.take(what);
    auto uri = static_cast<uint32_t>(words.number("a URI"));
    auto& sent = m_host.sent();
    if (what == "requests") {
        auto n = words.number("a count");
        words.end();
        auto count = static_cast<uint64_t>(
            std::count_if(sent.begin(), sent.end(), [&](const SimSent& s) { return s.uri == uri; }));
        // The count must be exact, and 0 asserts that none was sent. On success the requests with
        // this URI are removed together; on failure the list stays as it was, so later steps see
        // the same requests.
        if (count != n) {
            return fail(step, "expected " + std::to_string(n) + " requests " + std::to_string(uri) + ", " +
                                  std::to_string(count) + " were sent and not yet expected");
        }
        sent.erase(std::remove_if(sent.begin(), sent.end(), [&](const SimSent& s) { return s.uri == uri; }),
                   sent.end());
        return pass(step);
    }
    std::string service;
    if (words.keyword("service")) service = words.take("a service name");
    words.end(true);
    // The first request of that URI not yet expected; requests of other
    // URIs stay for later expectations (and for "expect nothing").
    auto it = std::find_if(sent.begin(), sent.end(), [&](const SimSent& s) { return s.uri == uri; });
    if (it == sent.end()) {
        std::string others;
        for (const SimSent& s : sent) others += " " + std::to_string(s.uri);
        return fail(step, "expected request " + std::to_string(uri) + ", none was sent" +
                              (others.empty() ? "" : " (sent and not yet expected:" + others + ")"));
    }
    if (step.hasValue) {
        std::vector<std::string> unknown;
        // A name the request does not have is a mistake in the scenario and throws, while a wrong
        // value below is a failed expectation. Compared by value alone, a misspelt field would
        // look like a fault of the module.
        unknownNames(step.value, it->fields, "", unknown);
        if (!unknown.empty()) {
            std::string last = unknown.front().substr(unknown.front().rfind('.') + 1);
            throw ScenarioError("request " + std::to_string(uri) + " has no field " + unknown.front(),
                                fieldColumn(step, last));
        }
    }
    // An empty service means that any will do. Only the first request with this URI is compared: a
    // later one that would match is not searched for, so requests with one URI must be expected in
    // the order they were sent.
    if ((!service.empty() && it->service != service) || (step.hasValue && !matches(step.value, it->fields))) {
        return fail(step, "expected request " + std::to_string(uri) + (service.empty() ? "" : " to " + service) +
                              (step.hasValue ? " " + sox::toText(step.value) : "") + ", got request " +
                              std::to_string(it->uri) + " to " + it->service + " " + sox::toText(it->fields));
    }
    // Only a match is taken off the list. With 4614, 1795, 4614 pending, expect request 4614
    // leaves 1795, 4614; after a mismatch the request stays and the next expectation of that URI
    // meets it again.
    sent.erase(it);
    return pass(step);
}

void ScenarioRunner::expectEvent(const ScenarioStep& step, const Verb& verb) {
    const std::string& what = step.words[0];
    Words words(step, verb.usage);
    words.take(what);
    auto id = static_cast<uint32_t>(words.number("an event id"));
    auto& events = m_host.events();
    // The plural form works as it does for requests: an exact count, then the events with this id
    // are removed, or none of them when the count is wrong.
    if (what == "events") {
        auto n = words.number("a count");
        words.end();
        auto count = static_cast<uint64_t>(
            std::count_if(events.begin(), events.end(), [&](const SimEvent& e) { return e.id == id; }));
        if (count != n) {
            return fail(step, "expected " + std::to_string(n) + " events " + std::to_string(id) + ", " +
                                  std::to_string(count) + " were posted and not yet expected");
        }
        events.erase(std::remove_if(events.begin(), events.end(), [&](const SimEvent& e) { return e.id == id; }),
                     events.end());
        return pass(step);
    }
    words.end(true);
    // Events with other ids may stand before this one and stay pending. They are listed in the
    // message when none with this id is found.
    auto it = std::find_if(events.begin(), events.end(), [&](const SimEvent& e) { return e.id == id; });
    if (it == events.end()) {
        std::string others;
        for (const SimEvent& e : events) others += " " + std::to_string(e.id);
        return fail(step, "expected event " + std::to_string(id) + ", none was posted" +
                              (others.empty() ? "" : " (posted and not yet expected:" + others + ")"));
    }
    if (step.hasValue) {
        std::vector<std::string> unknown;
        // As for requests, unknown names throw and differing values fail. The event is removed
        // only after both checks.
        unknownNames(step.value, it->fields, "", unknown);
        if (!unknown.empty()) {
            std::string last = unknown.front().substr(unknown.front().rfind('.') + 1);
            throw ScenarioError("event " + std::to_string(id) + " has no field " + unknown.front(),
                                fieldColumn(step, last));
        }
        if (!matches(step.value, it->fields)) {
            return fail(step, "expected event " + std::to_string(id) + " " + sox::toText(step.value) + ", got " +
                                  sox::toText(it->fields));
        }
    }
    events.erase(it);
    return pass(step);
}

void ScenarioRunner::expectLog(const ScenarioStep& step, const Verb& verb) {
    const std::string& what = step.words[0];
    Words words(step, verb.usage);
    words.take(what);
    // The verb was found by the word no alone, so the log after it is still to be checked. For the
    // other two forms the condition stops at the first test and takes no word.
    if (what == "no" && !words.keyword("log")) {
        words.refuse("expected log after no", words.column());
    }
    auto& lines = m_host.logLines();
    std::string pattern;
    bool contains = false;
    if (words.more() || what != "no") {
        // contains() looks at the next word, so it must be asked before take() moves past it. The
        // pattern keeps its tilde; a tilde with nothing after it is refused, since an empty text
        // is found in any line.
        contains = words.contains();
        pattern = words.take("the log line, or ~ and a text it contains");
        if (contains && pattern.size() < 2)
            words.refuse("~ needs a text after it", step.columns[step.columns.size() - 1]);
    }
    if (what == "no") {
        words.end();
        // Without a pattern, no pending line at all is allowed. Neither form of expect no log
        // removes lines, so later steps still see them.
        if (pattern.empty()) {
            if (!lines.empty())
                return fail(step, "expected no log line, got " + std::to_string(lines.size()) + ", the first \"" +
                                      lines.front() + "\"");
            return pass(step);
        }
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return logMatches(l, pattern, contains); });
        if (it != lines.end())
            return fail(step, "expected no log line " + describePattern(pattern, contains) + ", got \"" + *it + "\"");
        return pass(step);
    }
    if (what == "logs") {
        auto n = words.number("a count");
        words.end();
        auto count = static_cast<uint64_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& l) { return logMatches(l, pattern, contains); }));
        // expect logs removes just the lines that match and leaves those between them pending,
        // unlike expect log below, which also drops the lines before its match.
        if (count != n) {
            return fail(step, "expected " + std::to_string(n) + " log lines " + describePattern(pattern, contains) +
                                  ", got " + std::to_string(count));
        }
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return logMatches(l, pattern, contains); }),
                    lines.end());
        return pass(step);
    }
    words.end();
    // The first line that matches, in order: it and the lines before it
    // are taken; when none matches, nothing is.
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return logMatches(l, pattern, contains); });
    if (it == lines.end()) {
        return fail(step, "no log line " + describePattern(pattern, contains) + " since the last one expected (" +
                              std::to_string(lines.size()) + " lines not yet expected)");
    }
    // With lines a, b and c pending, expecting b leaves only c, so a can no longer be expected.
    // Log lines must therefore be expected in the order they came.
    lines.erase(lines.begin(), it + 1);
    return pass(step);
}

void ScenarioRunner::expectError(const ScenarioStep& step, const Verb& verb) {
    const std::string& what = step.words[0];
    Words words(step, verb.usage);
    words.take(what);
    std::string text;
    if (words.more()) text = words.take("a text the error contains");
    words.end();
    auto& errors = m_host.errors();
    if (errors.empty()) return fail(step, "expected an error, there was none");
    // Only the oldest error is compared and removed, so errors are expected in order, one step for
    // each. Without a text, any error will do.
    if (!text.empty() && errors.front().find(text) == std::string::npos) {
        return fail(step, "expected an error with \"" + text + "\", got: " + errors.front());
    }
    errors.erase(errors.begin());
    return pass(step);
}

void ScenarioRunner::expectNothing(const ScenarioStep& step, const Verb& verb) {
    const std::string& what = step.words[0];
    Words words(step, verb.usage);
    words.take(what);
    words.end();
    // Requests come first, then events, then errors, and the message quotes the first of them:
    // with three left it names one and adds "and 2 more". On failure the lists and the log lines
    // stay as they are.
    std::vector<std::string> left;
    for (const SimSent& s : m_host.sent())
        left.push_back("request " + std::to_string(s.uri) + " " + sox::toText(s.fields));
    for (const SimEvent& e : m_host.events()) left.push_back("event " + std::to_string(e.id));
    for (const std::string& e : m_host.errors()) left.push_back("error " + e);
    if (!left.empty()) {
        std::string text = "expected nothing more, got " + left.front();
        if (left.size() > 1) text += " and " + std::to_string(left.size() - 1) + " more";
        return fail(step, text);
    }
    // Log lines are not asserted, but they end here: a later expect log
    // looks only at lines that come after.
    m_host.logLines().clear();
    return pass(step);
}

void ScenarioRunner::expectContainer(const ScenarioStep& step, const Verb& verb) {
    const std::string& what = step.words[0];
    Words words(step, verb.usage);
    words.take(what);
    // Taken before the name is read, so that errors about an unknown name or the wrong kind point
    // at the name itself.
    const int at = words.column();
    const std::string& name = words.take(what == "fields" || what == "nofields" ? "a field set" : "a table");
    const LoginTemplate& tpl = LoginTemplate::instance();
    const bool wantFieldSet = what == "fields" || what == "nofields";
    const LoginTemplate::Kind kind = tpl.kind(name);
    if (kind == LoginTemplate::Kind::None) {
        std::string other = tpl.differingInCase(name);
        throw ScenarioError(
            "no table or field set is named \"" + name + "\"" + (other.empty() ? "" : " (did you mean " + other + "?)"),
            at);
    }
    // Asking for the wrong kind is a mistake in the scenario and throws. Otherwise expect notable
    // with the name of a field set would pass for the wrong reason.
    if (wantFieldSet && kind != LoginTemplate::Kind::FieldSet) {
        throw ScenarioError(name + " is a table, not a field set (expect rows, row, norow or notable)", at);
    }
    if (!wantFieldSet && kind != LoginTemplate::Kind::Table) {
        throw ScenarioError(name + " is a field set, not a table (expect fields or nofields " + name + ")", at);
    }
    // Holds a row count or a row key, depending on the form. Both are limited to 32 bits by
    // number(), so the cast to the key further down loses nothing.
    uint64_t number = 0;
    if (what == "rows") number = words.number("a row count");
    if (what == "row" || what == "norow") number = words.number("a row key");
    words.end(what == "row" || what == "fields");
    // Columns named in the braces must be columns of the container.
    if (step.hasValue) {
        if (step.value.type != sox::Value::Type::Record) words.refuse("columns are a record {…}", step.valueColumn);
        // The columns come from the template, not from the live table, so a misspelt column is
        // refused even while the table does not exist.
        const std::vector<std::string>& columns = tpl.columns(name);
        for (const auto& [column, v] : step.value.fields) {
            if (std::find(columns.begin(), columns.end(), column) == columns.end()) {
                throw ScenarioError(name + " has no column " + column, fieldColumn(step, column));
            }
        }
    }

    // The database may be null. Nothing exists then: nofields and notable pass, and the other
    // forms fail with the message for a missing container.
    comptr<Data::IDatabase> db = m_host.database();
    NameId id = insert_name_id(ProtoA2U::net2app(name));
    if (wantFieldSet) {
        std::vector<NameId> sets = db ? db->fieldSets() : std::vector<NameId>();
        const bool exists = std::find(sets.begin(), sets.end(), id) != sets.end();
        if (what == "nofields") {
            if (exists) return fail(step, name + " exists");
            return pass(step);
        }
        if (!exists) return fail(step, "there is no field set " + name);
        // db is not null here, because the list of sets would have been empty and exists false.
        // Only the columns named in the step are read, so a failure shows just those.
        comptr<Data::IFieldSet> set = db->openFieldSet(id);
        sox::Value actual = sox::Value::record();
        for (const auto& [column, v] : step.value.fields)
            actual.add(column, TableReader::fieldValue(*set, ProtoA2U::net2app(column)));
        if (!matches(step.value, actual)) {
            return fail(step, name + " is " + sox::toText(actual) + ", expected " + sox::toText(step.value));
        }
        return pass(step);
    }
    // A null table serves both for a missing database and for a table that is not there, so the
    // forms below need no separate test of db.
    comptr<Data::ITable> table = db ? db->openTable(id) : comptr<Data::ITable>();
    if (what == "notable") {
        if (table) return fail(step, name + " exists");
        return pass(step);
    }
    if (!table) return fail(step, "there is no table " + name);
    if (what == "rows") {
        uint32_t count = table->getRows()->count();
        if (count != number)
            return fail(step, name + " has " + std::to_string(count) + " rows, expected " + std::to_string(number));
        return pass(step);
    }
    // Once the row is there, a step without braces asks nothing more. Table expectations read the
    // state and remove nothing, so they can be repeated.
    auto key = static_cast<uint32_t>(number);
    comptr<Data::IRow> row = table->getRow(Data::RowKey{key, 1});
    if (what == "norow") {
        if (row) return fail(step, name + " has a row " + std::to_string(key));
        return pass(step);
    }
    if (!row) return fail(step, name + " has no row " + std::to_string(key));
    if (step.hasValue) {
        // The actual record is built from the names the step gives, which keeps the two texts in a
        // failure message easy to compare column by column.
        sox::Value actual = sox::Value::record();
        for (const auto& [column, v] : step.value.fields)
            actual.add(column, TableReader::cellValue(*row, ProtoA2U::net2app(column)));
        if (!matches(step.value, actual)) {
            return fail(step, "row " + std::to_string(key) + " of " + name + " is " + sox::toText(actual) +
                                  ", expected " + sox::toText(step.value));
        }
    }
    return pass(step);
}
