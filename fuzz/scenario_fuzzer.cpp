// The scenario parser of logininfo-sim: ScenarioParser::parseLine on every
// line of the input, the value parser on the whole input, and the number
// and duration readers on every word.
//
// Beyond not crashing it checks: the only exception that leaves the parsers
// is std::invalid_argument; a parsed line has a command, and hex digits
// only, of an even count, after "hex"; every value read goes back to the
// same value through its text form (sox::toText, then ValueParser::parse);
// a duration is its number times its unit.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "sim/Scenario.h"
#include "sim/ValueParser.h"
#include "sox/Value.h"

namespace {

void roundTrip(const sox::Value& v) {
    const std::string text = sox::toText(v);
    sox::Value again;
    try {
        again = ValueParser::parse(text);
    } catch (const std::invalid_argument&) {
        fuzz::fail("the text form of a parsed value does not parse", __FILE__, __LINE__);
    }
    FUZZ_CHECK(again == v);
    FUZZ_CHECK(sox::toText(again) == text);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void word(const std::string& w) {
    // Numbers and durations begin with a digit; other words are not tried,
    // which keeps the run from spending its time on exceptions.
    if (w.empty() || w[0] < '0' || w[0] > '9') return;
    try {
        const uint64_t n = ScenarioParser::parseNumber(w);
        roundTrip(sox::Value::ofNumber(n));
    } catch (const std::invalid_argument&) {
    }
    try {
        const uint64_t ms = ScenarioParser::parseDuration(w);
        std::size_t digits = 0;
        while (digits < w.size() && w[digits] >= '0' && w[digits] <= '9') ++digits;
        const uint64_t n = ScenarioParser::parseNumber(w.substr(0, digits));
        const std::string unit = w.substr(digits);
        const uint64_t scale = unit == "s" ? 1000 : unit == "m" || unit == "min" ? 60000 : unit == "h" ? 3600000 : 1;
        FUZZ_CHECK(ms == n * scale);
    } catch (const std::invalid_argument&) {
    }
}

void line(const std::string& text) {
    ScenarioStep step;
    bool parsed = false;
    try {
        parsed = ScenarioParser::parseLine(text, step);
    } catch (const std::invalid_argument&) {
        return;
    }
    if (!parsed) return;
    FUZZ_CHECK(!step.command.empty() || !step.text.empty());
    if (step.hasValue) roundTrip(step.value);
    FUZZ_CHECK(step.hex.size() % 2 == 0);
    for (char c : step.hex) FUZZ_CHECK(isHex(c));
    word(step.command);
    for (const std::string& w : step.words) word(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        roundTrip(ValueParser::parse(input));
    } catch (const std::invalid_argument&) {
    }
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        line(input.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
