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
    std::string text;     // the line as written
    std::string command;  // the first word
    std::vector<std::string> words;  // the words after the command, up to a value
    bool hasValue = false;
    sox::Value value;     // a trailing {…} value, when there is one
    std::string hex;      // the bytes after "hex"
};

// The scenario language, one step per line; '#' starts a comment.
//
//   set uid 1001                      session property by name or key
//   login | logout | state 7          host event 90001
//   facts {ispType=2, udb="demo"}     host event 14004
//   request 91008 {sid=100, value=2}  a user-interface request, by id or name
//   packet 4870 {list=[…]}            a server packet from its fields
//   packet 4870 code 404 hex 0a00…    … or from its bytes
//   push resync                       an emulator push, with key=value args
//   fault drop 1795 2 | fault delay 4614 5s | fault code 2051 404 | fault clear
//   advance 5m                        move the simulated clock
//   dump tblLoginSList                print a table
//   expect request 1795 service UInfo {uid=1001}
//   expect event 91000 {uid=1001}
//   expect rows tblLoginSList 3 | expect row tblLoginSList 100 {strName="x"}
//   expect norow tblLoginSList 100
//   expect notable tblLoginSList          the table does not exist (after logout)
//   expect fields tblLoginUInfo {dwUid=1001}   columns of a field set
//   expect log "[login] LInfoSlistMgr::syncSList"
//   expect error "pop_uint32: not enough data"
//   expect nothing                    no request, event or error left unexpected
//
// "expect request" and "expect event" take the first request of that URI
// (event of that id) not yet expected, and compare the fields named in the
// braces; the others stay for later expectations.
class ScenarioParser {
public:
    // Parses one line; returns false for a blank or comment line. Throws
    // std::invalid_argument for a line that cannot be read.
    static bool parseLine(const std::string& text, ScenarioStep& step);
    // Durations: 250, 250ms, 5s, 5m, 1h.
    static uint64_t parseDuration(const std::string& text);
    // Numbers: decimal or 0x hex.
    static uint64_t parseNumber(const std::string& text);
};
