/*
 * Turns one line of scenario text into a ScenarioStep, and number and duration words into
 * integers. parseLine cuts off the comment and the outer blanks, then eats a string_view from the
 * front: first the command, then words until the line ends, a braced or bracketed value closes it,
 * or an unquoted hex takes the rest. The view keeps pointing into the caller's string, which is
 * how each column is found. What cannot be read is thrown: a ScenarioError with a column from
 * parseLine, a plain std::invalid_argument from parseDuration.
 */
#include "Scenario.h"

#include <cctype>

#include "emulator/HexText.h"
#include "emulator/NumberText.h"
#include "ScenarioError.h"
#include "ValueParser.h"

namespace {

// The cast matters: std::isspace is undefined for a negative char, such as a byte of UTF-8 text
// where char is signed.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trimFront(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

}  // namespace

bool ScenarioParser::parseLine(const std::string& text, ScenarioStep& step) {
    std::string_view rest = text;
    // A '#' outside quotes starts a comment.
    bool quoted = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Inside quotes a backslash hides the next character, so an escaped quote does not end the
        // text and a '#' after it still belongs to the word.
        if (rest[i] == '\\' && quoted) {
            ++i;
        } else if (rest[i] == '"') {
            quoted = !quoted;
        } else if (rest[i] == '#' && !quoted) {
            rest = rest.substr(0, i);
            break;
        }
    }
    rest = trim(rest);
    if (rest.empty()) return false;
    auto columnOf = [&](std::string_view at) { return static_cast<int>(at.data() - text.data()) + 1; };
    // step.text begins at the command, not at the start of the line, so an offset in it plus
    // commandColumn gives a column; fieldColumn and the note step rely on this. The file and line
    // fields are left for the caller to set.
    step.text = std::string(rest);
    step.endColumn = columnOf(rest) + static_cast<int>(rest.size());
    step.words.clear();
    step.columns.clear();
    step.quoted.clear();
    step.hasValue = false;
    step.valueColumn = 0;
    step.value = sox::Value();
    step.hex.clear();

    // One word from the front of `rest`: {text, quoted}.
    auto nextWord = [&](bool& wasQuoted) {
        wasQuoted = false;
        const int column = columnOf(rest);
        auto quotedText = [&](std::string_view& from) {
            try {
                return ValueParser::parsePrefix(from).bytes;
            } catch (const std::invalid_argument& e) {
                throw ScenarioError(std::string("cannot read the quoted text: ") + e.what(), column);
            }
        };
        if (rest.front() == '"') {
            wasQuoted = true;
            return quotedText(rest);
        }
        // wasQuoted stays false here, because isContains takes the tilde as a mark only in an
        // unquoted word. Written inside the quotes, "~TEXT" is a whole line that begins with a
        // tilde.
        if (rest.size() >= 2 && rest[0] == '~' && rest[1] == '"') {
            rest.remove_prefix(1);
            return "~" + quotedText(rest);
        }
        std::size_t end = 0;
        while (end < rest.size() && !isBlank(rest[end])) ++end;
        std::string word(rest.substr(0, end));
        rest.remove_prefix(end);
        return word;
    };

    bool commandQuoted = false;
    step.commandColumn = columnOf(rest);
    step.command = nextWord(commandQuoted);
    // A note is free text: its words are not read.
    if (!commandQuoted && takesText(step.command)) return true;
    while (true) {
        rest = trimFront(rest);
        if (rest.empty()) break;
        const int column = columnOf(rest);
        if (rest.front() == '{' || rest.front() == '[') {
            try {
                step.value = ValueParser::parsePrefix(rest);
            } catch (const std::invalid_argument& e) {
                throw ScenarioError(std::string("cannot read the value: ") + e.what(), column);
            }
            step.hasValue = true;
            step.valueColumn = column;
            if (!trim(rest).empty()) throw ScenarioError("nothing may follow the value", columnOf(trim(rest)));
            break;
        }
        bool wasQuoted = false;
        std::string word = nextWord(wasQuoted);
        if (!wasQuoted && word == "hex") {
            try {
                step.hex = HexText::encode(HexText::decode(rest));
            } catch (const std::invalid_argument& e) {
                throw ScenarioError(std::string("cannot read the bytes after hex: ") + e.what(), column);
            }
            // The keyword is kept as a word so that Words::keyword can find it. The line packet
            // 4870 code 404 hex 0a00 gives the words 4870, code, 404 and hex at columns 8, 13, 18
            // and 22, with the digits in step.hex.
            step.words.push_back("hex");
            step.columns.push_back(column);
            step.quoted.push_back(false);
            break;
        }
        step.words.push_back(std::move(word));
        step.columns.push_back(column);
        step.quoted.push_back(wasQuoted);
    }
    return true;
}

uint64_t ScenarioParser::parseNumber(const std::string& text, uint64_t max) { return NumberText::parse(text, max); }

uint64_t ScenarioParser::parseDuration(const std::string& text) {
    const char* expected = "a duration with its unit, such as 500ms, 5s, 5m or 1h";
    // Decimal digits, then the unit.
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == 0) throw std::invalid_argument(std::string("expected ") + expected + ", got \"" + text + "\"");
    uint64_t n = 0;
    try {
        n = NumberText::parse(std::string_view(text).substr(0, digits));
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("duration too long: " + text);
    }
    // Fractions are refused here: 1.5s has one leading digit, so its unit reads ".5s".
    std::string unit = text.substr(digits);
    uint64_t scale = 0;
    if (unit == "ms")
        scale = 1;
    else if (unit == "s")
        scale = 1000;
    else if (unit == "m" || unit == "min")
        scale = 60000;
    else if (unit == "h")
        scale = 3600000;
    else if (unit.empty())
        throw std::invalid_argument("a duration needs its unit: " + text + "ms, " + text + "s, " + text + "m or " +
                                    text + "h");
    else
        throw std::invalid_argument("unknown unit of time \"" + unit + "\" (ms, s, m or h)");
    // Dividing avoids overflow in the test itself, and scale is not zero because the other
    // branches threw. 5124095576030h still fits in 64 bits of milliseconds; 5124095576031h does
    // not.
    if (n > UINT64_MAX / scale) throw std::invalid_argument("duration too long: " + text);
    return n * scale;
}
