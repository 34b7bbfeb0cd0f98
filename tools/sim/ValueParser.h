#pragma once

#include <string>
#include <string_view>

#include "sox/Value.h"

// Reads the text form that sox::toText writes: numbers (decimal or 0x hex),
// true and false, quoted strings (with \" \\ \n \t and \xNN escapes),
// lists [a, b], records {name=value, ...}, and null (an empty record, which
// a pointer field of a request record reads as a null pointer). Lists and
// records nest at most 64 deep.
class ValueParser {
public:
    // Throws std::invalid_argument with the position and the reason.
    static sox::Value parse(std::string_view text);
    // Parses one value from the front of `text` and removes it (and the
    // blanks after it).
    static sox::Value parsePrefix(std::string_view& text);
};
