#include "Scenario.h"

#include <cctype>
#include <stdexcept>

#include "ValueParser.h"

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A word, or a quoted string kept with its quotes removed.
std::string nextWord(std::string_view& rest) {
    rest = trim(rest);
    if (rest.empty()) return {};
    if (rest.front() == '"') {
        sox::Value v = ValueParser::parsePrefix(rest);
        return v.bytes;
    }
    std::size_t end = 0;
    while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
    std::string word(rest.substr(0, end));
    rest.remove_prefix(end);
    return word;
}

}  // namespace

bool ScenarioParser::parseLine(const std::string& text, ScenarioStep& step) {
    std::string_view rest = text;
    // A '#' outside quotes starts a comment.
    bool quoted = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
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
    step.text = std::string(rest);
    step.command = nextWord(rest);
    step.words.clear();
    step.hasValue = false;
    step.hex.clear();
    while (true) {
        rest = trim(rest);
        if (rest.empty()) break;
        if (rest.front() == '{' || rest.front() == '[') {
            step.value = ValueParser::parsePrefix(rest);
            step.hasValue = true;
            if (!trim(rest).empty()) throw std::invalid_argument("nothing may follow the value");
            break;
        }
        bool wasQuoted = rest.front() == '"';
        std::string word = nextWord(rest);
        if (!wasQuoted && word == "hex") {
            for (char c : rest) {
                if (!std::isspace(static_cast<unsigned char>(c))) step.hex.push_back(c);
            }
            if (step.hex.size() % 2 != 0) throw std::invalid_argument("hex needs an even number of digits");
            for (char c : step.hex) {
                if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("hex holds a non-hex digit");
            }
            step.words.push_back("hex");
            break;
        }
        step.words.push_back(word);
    }
    return true;
}

uint64_t ScenarioParser::parseNumber(const std::string& text) {
    if (text.empty()) throw std::invalid_argument("expected a number");
    sox::Value v = ValueParser::parse(text);
    if (v.type != sox::Value::Type::Number) throw std::invalid_argument("expected a number, got " + text);
    return v.number;
}

uint64_t ScenarioParser::parseDuration(const std::string& text) {
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == 0) throw std::invalid_argument("expected a duration such as 500ms, 5s, 5m or 1h");
    uint64_t n = parseNumber(text.substr(0, digits));
    std::string unit = text.substr(digits);
    uint64_t scale = 0;
    if (unit.empty() || unit == "ms") scale = 1;
    else if (unit == "s") scale = 1000;
    else if (unit == "m" || unit == "min") scale = 60000;
    else if (unit == "h") scale = 3600000;
    else throw std::invalid_argument("unknown unit of time: " + unit);
    if (n > UINT64_MAX / scale) throw std::invalid_argument("duration too long");
    return n * scale;
}
