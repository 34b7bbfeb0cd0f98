#include "WireSchema.h"

#include <limits>

#include "emulator/HexText.h"
#include "sox/PacketError.h"
#include "sox/Unpack.h"

namespace wire {

using sox::Value;
using sox::schema::Kind;

namespace {

std::string join(const std::string& path, const std::string& name) { return path.empty() ? name : path + "." + name; }

std::string at(const std::string& path) { return path.empty() ? std::string() : path + ": "; }

std::string fieldNames(const sox::schema::Message& message) {
    std::string names;
    for (const auto& f : message.fields) names += (names.empty() ? "" : ", ") + f.name;
    return names.empty() ? "none" : names;
}

uint64_t widest(unsigned width) {
    return width >= 8 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << (8 * width)) - 1;
}

void checkKind(const Kind& kind, const Value& v, const std::string& path) {
    const auto wrong = [&] {
        throw LayoutError(at(path) + "expected " +
                          (kind.type == Kind::Type::UInt      ? "a number (" + kindText(kind) + ")"
                           : kind.type == Kind::Type::Bool    ? std::string("true or false")
                           : kind.type == Kind::Type::Text    ? std::string("a string")
                           : kind.type == Kind::Type::Message ? "a record (" + kind.message->name + ")"
                           : kind.type == Kind::Type::List    ? std::string("a list")
                                                              : std::string("a list of {key, value} records")) +
                          ", got " + valueKind(v));
    };
    switch (kind.type) {
        case Kind::Type::UInt:
            if (v.type != Value::Type::Number) wrong();
            if (v.number > widest(kind.width))
                throw LayoutError(at(path) + std::to_string(v.number) + " does not fit " + kindText(kind) +
                                  " (at most " + std::to_string(widest(kind.width)) + ")");
            return;
        case Kind::Type::Bool:
            if (v.type == Value::Type::Bool || (v.type == Value::Type::Number && v.number <= 1)) return;
            wrong();
            return;
        case Kind::Type::Text:
            if (v.type != Value::Type::Bytes) wrong();
            if (v.bytes.size() > widest(kind.width))
                throw LayoutError(at(path) + "a string of " + std::to_string(v.bytes.size()) +
                                  " bytes does not fit its uint" + std::to_string(8 * kind.width) +
                                  " length (at most " + std::to_string(widest(kind.width)) + " bytes)");
            return;
        case Kind::Type::Message:
            if (v.type != Value::Type::Record) wrong();
            check(*kind.message, v, path);
            return;
        case Kind::Type::List:
            if (v.type != Value::Type::List) wrong();
            for (std::size_t i = 0; i < v.items.size(); ++i)
                checkKind(kind.parts[0], v.items[i], path + "[" + std::to_string(i) + "]");
            return;
        case Kind::Type::Map:
            if (v.type != Value::Type::List) wrong();
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                const Value& e = v.items[i];
                const std::string p = path + "[" + std::to_string(i) + "]";
                if (e.type != Value::Type::Record)
                    throw LayoutError(at(p) + "expected a {key, value} record, got " + valueKind(e));
                for (const auto& [name, value] : e.fields)
                    if (name != "key" && name != "value")
                        throw LayoutError(at(p) + "an entry has no field \"" + name + "\" (its fields: key, value)");
                const Value* k = e.find("key");
                const Value* val = e.find("value");
                if (!k || !val) throw LayoutError(at(p) + "an entry needs both key and value");
                checkKind(kind.parts[0], *k, p + ".key");
                checkKind(kind.parts[1], *val, p + ".value");
            }
            return;
    }
}

std::string quoted(std::string_view bytes) { return sox::toText(Value::ofBytes(std::string(bytes))); }

struct Cutter {
    std::string_view body;
    sox::Unpack u;
    std::vector<Piece> out;

    std::size_t offset() const { return body.size() - u.remaining(); }

    void piece(std::size_t from, const std::string& path, const std::string& value) {
        out.push_back(Piece{from, std::string(body.substr(from, offset() - from)), path, value});
    }

    void kind(const Kind& k, const std::string& path, bool secret) {
        const std::size_t from = offset();
        switch (k.type) {
            case Kind::Type::UInt: {
                uint64_t n = 0;
                if (k.width == 1)
                    n = u.pop_uint8();
                else if (k.width == 2)
                    n = u.pop_uint16();
                else if (k.width == 4)
                    n = u.pop_uint32();
                else
                    n = u.pop_uint64();
                piece(from, path, std::to_string(n));
                return;
            }
            case Kind::Type::Bool:
                piece(from, path, u.pop_bool() ? "true" : "false");
                return;
            case Kind::Type::Text: {
                const std::string_view s = k.width == 2 ? u.pop_varstr() : u.pop_varstr32();
                piece(from, path, secret ? "<hidden>" : quoted(s));
                return;
            }
            case Kind::Type::Message:
                fields(*k.message, path);
                return;
            case Kind::Type::List: {
                const uint32_t n = u.pop_uint32();
                piece(from, path + " (count)", std::to_string(n));
                for (uint32_t i = 0; i < n; ++i) kind(k.parts[0], path + "[" + std::to_string(i) + "]", false);
                return;
            }
            case Kind::Type::Map: {
                const uint32_t n = u.pop_uint32();
                piece(from, path + " (count)", std::to_string(n));
                for (uint32_t i = 0; i < n; ++i) {
                    const std::string p = path + "[" + std::to_string(i) + "]";
                    kind(k.parts[0], p + ".key", false);
                    kind(k.parts[1], p + ".value", false);
                }
                return;
            }
        }
    }

    void fields(const sox::schema::Message& m, const std::string& path) {
        if (m.compressed) {
            std::size_t from = offset();
            const uint32_t plain = u.pop_uint32();
            piece(from, join(path, "(plain length)"), std::to_string(plain));
            from = offset();
            const std::string_view stream = u.pop_varstr32();
            piece(from, join(path, "(zlib stream)"), std::to_string(stream.size()) + " bytes");
            return;
        }
        for (const auto& f : m.fields) {
            if ((f.flags & sox::kOptional) && u.remaining() == 0) continue;
            kind(f.kind, join(path, f.name), (f.flags & sox::kSecret) != 0);
        }
    }
};

}  // namespace

std::string kindText(const Kind& kind) {
    switch (kind.type) {
        case Kind::Type::UInt:
            return "uint" + std::to_string(8 * kind.width) + (kind.width > 1 ? " LE" : "");
        case Kind::Type::Bool:
            return "bool: 1 byte, 1 true, 0 false (any other byte reads as true)";
        case Kind::Type::Text:
            return "string: uint" + std::to_string(8 * kind.width) + " LE length + bytes";
        case Kind::Type::Message:
            return "message " + kind.message->name + ", inline";
        case Kind::Type::List:
            return "list: uint32 LE count + elements, each " + kindText(kind.parts[0]);
        case Kind::Type::Map:
            return "map: uint32 LE count + entries in ascending key order, each key " + kindText(kind.parts[0]) +
                   " then value " + kindText(kind.parts[1]) + " (of two entries with one key the " +
                   (kind.repeat == sox::Repeat::FirstWins ? "first" : "last") + " stays)";
    }
    return "";
}

std::string valueKind(const Value& value) {
    switch (value.type) {
        case Value::Type::Number:
            return "a number";
        case Value::Type::Bool:
            return "true or false";
        case Value::Type::Bytes:
            return "a string";
        case Value::Type::List:
            return "a list";
        case Value::Type::Record:
            return "a record";
    }
    return "a value";
}

void check(const sox::schema::Message& message, const Value& record, const std::string& path) {
    if (record.type != Value::Type::Record)
        throw LayoutError(at(path) + "expected a record (" + message.name + "), got " + valueKind(record));
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const auto& [name, value] = record.fields[i];
        const sox::schema::Field* field = nullptr;
        for (const auto& f : message.fields)
            if (f.name == name) field = &f;
        if (!field)
            throw LayoutError(at(path) + message.name + " has no field \"" + name +
                              "\" (its fields: " + fieldNames(message) + ")");
        for (std::size_t j = 0; j < i; ++j)
            if (record.fields[j].first == name) throw LayoutError(at(join(path, name)) + "given twice");
        checkKind(field->kind, value, join(path, name));
    }
}

std::vector<Piece> cut(const sox::schema::Message& message, std::string_view body) {
    Cutter c{body, sox::Unpack(body.data(), body.size()), {}};
    c.fields(message, "");
    if (c.u.remaining() != 0)
        c.out.push_back(Piece{c.offset(), std::string(body.substr(c.offset())), "(left over)", ""});
    for (Piece& p : c.out) p.bytes = HexText::encode(p.bytes);
    return c.out;
}

}  // namespace wire
