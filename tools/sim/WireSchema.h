#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/LInfoMessageCatalog.h"
#include "sox/Schema.h"
#include "sox/Value.h"

// A message's layout (sox::schema) for people and for `encode`: each wire
// kind as a reader understands it, a value tree checked against the layout
// before a message is built from it, and a body's bytes cut into its fields.
namespace wire {

// A value that does not fit the layout; what() is the whole message, with
// the field's path ("list[0].sid: ...").
struct LayoutError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "uint32 LE", "string: uint16 LE length + bytes", "list: uint32 LE count +
// elements, each ..." (a nested message by its name).
std::string kindText(const sox::schema::Kind& kind);

// What a value is, for an error: "a number", "true or false", "a string",
// "a list", "a record".
std::string valueKind(const sox::Value& value);

// Checks a record against a message's layout: every field it names is one
// of the message's, of the kind the field takes and within its range (a
// number its width, a text its length's). Fields it does not name are
// left at zero or empty. Throws LayoutError naming the field's path.
void check(const sox::schema::Message& message, const sox::Value& record, const std::string& path = "");

// One field of a body as it lies in the bytes.
struct Piece {
    std::size_t offset = 0;
    std::string bytes;  // the field's own bytes (a list's count, a text's length and bytes)
    std::string path;   // "list[0].sid", "list (count)"
    std::string value;  // as decode writes it
};

// The body's fields in wire order, each count of a list as a piece of its
// own, a compressed section as its two lengths. Throws sox::UnpackError
// where the body ends early.
std::vector<Piece> cut(const sox::schema::Message& message, std::string_view body);

}  // namespace wire
