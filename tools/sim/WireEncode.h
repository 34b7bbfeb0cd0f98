#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// `logininfo-sim encode`: a message's body built from its fields, the
// inverse of decode.
//
// Fields come as NAME=VALUE arguments and/or one JSON object:
//   - VALUE is written as decode prints it: 5, 0x10, true, "text" (with
//     \" \\ \n \t \xNN), [a, b], {name=value, ...}. A string field also
//     takes a VALUE that does not start with a quote as its bytes as they
//     are (name=demo).
//   - NAME may be dotted to reach a field of a nested message (props.props).
//   - The JSON object's members are fields: numbers whole and not
//     negative, texts as strings, lists as arrays, nested messages as
//     objects, a map's entries as {"key": ..., "value": ...}.
// A field named nowhere is zero, false or empty; every field, the optional
// ones too, is written. A field given twice is refused.
//
// Bounds: the arguments and the JSON together at most maxInputBytes bytes;
// lists and records nest at most kMaxDepth deep.
struct EncodeInput {
    std::string uri;
    std::vector<std::string> fields;      // NAME=VALUE
    std::optional<std::string> json;      // --json
    std::optional<std::string> jsonFile;  // --json-file (- for standard input)
    bool request = false;
    bool response = false;
    std::size_t maxInputBytes = kDefaultMaxInputBytes;

    // 1 MiB: far more than any message the module sends or receives holds
    // (the largest, a component listing, is a few hundred KiB).
    static constexpr std::size_t kDefaultMaxInputBytes = std::size_t{1} << 20;
    // The most --max-input-bytes may be set to: a byte of input can become
    // some eighty bytes of the parsed JSON and the value tree together (a
    // list of one-digit numbers: 4 MiB of it peaks at about 340 MiB).
    static constexpr std::size_t kMostInputBytes = std::size_t{4} << 20;
    // As deep as a value of decode's text form may nest.
    static constexpr int kMaxDepth = 64;
};

// The body in hex, two lower-case digits a byte, as decode takes it.
// Throws std::invalid_argument with the message, which does not repeat
// "encode: ".
std::string encodeBody(const EncodeInput& input);
