#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "sox/Value.h"

// One step of a scenario file: a line of the scenario language.
struct ScenarioStep {
    std::string file;
    int line = 0;
    std::string text;     // the line as written, without its comment
    std::string command;  // the first word
    int commandColumn = 1;
    std::vector<std::string> words;  // the words after the command, up to a value
    std::vector<int> columns;        // the column of each word (1 is the line's first character)
    std::vector<bool> quoted;        // whether each word was written in quotes
    bool hasValue = false;
    int valueColumn = 0;
    sox::Value value;   // a trailing {…} value, when there is one
    std::string hex;    // the bytes after "hex"
    int endColumn = 1;  // one past the last character of the step

    // A word written ~TEXT or ~"TEXT" (unquoted tilde): a text that a log
    // line contains, rather than the whole line.
    bool isContains(std::size_t i) const {
        return i < words.size() && !quoted[i] && !words[i].empty() && words[i][0] == '~';
    }
};

// The scenario language is described in docs/sim.md ("Scenario files") and by
// the shell's help; ScenarioRunner runs it. This class reads one line into
// words: a word is a run of non-blank characters or a quoted string (with
// \" \\ \n \t and \xNN escapes); ~"TEXT" is one word, TEXT after a tilde; a
// trailing {…} or […] is the step's value; "hex" takes the rest of the line
// as hex digits; '#' outside quotes starts a comment.
class ScenarioParser {
public:
    // Parses one line; returns false for a blank or comment line. Throws
    // ScenarioError (a std::invalid_argument) for a line that cannot be read.
    static bool parseLine(const std::string& text, ScenarioStep& step);
    // Durations, a number with its unit: 250ms, 5s, 5m (or 5min), 1h. A
    // number without a unit is refused.
    static uint64_t parseDuration(const std::string& text);
    // Numbers: decimal or 0x hex, at most `max`.
    static uint64_t parseNumber(const std::string& text, uint64_t max = UINT64_MAX);
    // Whether the rest of a line after this command (written without quotes)
    // is text rather than words, as a note is. The runner's table of verbs
    // answers it (ScenarioRunner.cpp).
    static bool takesText(const std::string& command);
};
