/*
 * Builds the body of one message from a URI and field values given as JSON, as NAME=VALUE
 * arguments or as both, and returns it as hex text. encodeBody() picks the catalog entry for the
 * URI, gathers the values into one record, has wire::check() compare that with the entry's layout,
 * then fills and packs the message. JSON goes in first and the arguments are added to the same
 * record through put(), so they can extend it but not replace a field it holds. Bad input is
 * reported as std::invalid_argument.
 */
#include "WireEncode.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ValueParser.h"
#include "ValueText.h"
#include "WireSchema.h"
#include "emulator/HexText.h"
#include "emulator/NumberText.h"
#include "protocol/LInfoMessageCatalog.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"

namespace {

using sox::Value;
using sox::schema::Kind;

[[noreturn]] void fail(const std::string& why) { throw std::invalid_argument(why); }

// At most `limit` + 1 bytes of a stream: enough to tell that it is longer
// than the limit, without reading all of it.
std::string readAtMost(std::istream& in, std::size_t limit) {
    std::string text;
    char block[65536];
    while (text.size() <= limit && in.read(block, sizeof block), in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    if (text.size() > limit + 1) text.resize(limit + 1);
    return text;
}

// A JSON value as a value tree, its containers nested at most `depth` deep
// (the parser has refused deeper ones already).
Value fromJson(const nlohmann::json& j, const std::string& path) {
    switch (j.type()) {
        case nlohmann::json::value_t::number_unsigned:
            return Value::ofNumber(j.get<uint64_t>());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_float:
            // The JSON parser sorts numbers by their spelling: 1.0 counts as a float and is
            // refused, as is -1. path leads to the value, as in a.b[1] for the -2 in {"a": {"b":
            // [1, -2]}}.
            fail("--json: " + path + ": a number must be whole and not negative, got " + j.dump());
        case nlohmann::json::value_t::boolean:
            return Value::ofBool(j.get<bool>());
        case nlohmann::json::value_t::string:
            return Value::ofBytes(j.get<std::string>());
        case nlohmann::json::value_t::array: {
            Value v = Value::list();
            std::size_t i = 0;
            for (const auto& e : j) v.items.push_back(fromJson(e, path + "[" + std::to_string(i++) + "]"));
            return v;
        }
        case nlohmann::json::value_t::object: {
            Value v = Value::record();
            for (const auto& [name, e] : j.items()) v.add(name, fromJson(e, path.empty() ? name : path + "." + name));
            return v;
        }
        default:
            return Value::record();  // null: an empty record, as the text form reads it
    }
}

Value parseJson(const std::string& text) {
    nlohmann::json j;
    try {
        // Refuses a container while the text is still being parsed, before fromJson() could
        // recurse into it. depth is 0 for the outermost one, so kMaxDepth levels pass and the next
        // fails. What fail() throws is no nlohmann exception, so the handler below does not reword
        // it.
        j = nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            if ((event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start) &&
                depth >= EncodeInput::kMaxDepth)
                fail("--json: nests deeper than " + std::to_string(EncodeInput::kMaxDepth) + " levels");
            return true;
        });
    } catch (const nlohmann::json::exception& e) {
        fail(std::string("--json: not JSON: ") + e.what());
    }
    if (!j.is_object()) fail("--json: expected an object of fields, got " + std::string(j.type_name()));
    return fromJson(j, "");
}

// The field a dotted name reaches in `record`, made (with the records on
// the way) when it is not there; refuses one given already.
void put(Value& record, const std::string& name, Value value, const std::string& whole) {
    const std::size_t dot = name.find('.');
    const std::string head = name.substr(0, dot);
    if (head.empty()) fail(whole + ": a field name is empty");
    Value* slot = record.find(head);
    if (dot == std::string::npos) {
        if (slot) fail(whole + ": given twice");
        record.add(head, std::move(value));
        return;
    }
    // a.b=1 makes a as {b=1}, and a.c=2 then finds it and adds c. A record given whole can be
    // extended in the same way; a value of another type is refused below.
    if (!slot) slot = &record.add(head, Value::record());
    if (slot->type != Value::Type::Record) fail(whole + ": " + head + " is given whole already");
    put(*slot, name.substr(dot + 1), std::move(value), whole);
}

// The kind of the field a dotted name reaches, or null.
const Kind* kindOf(const sox::schema::Message& message, const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string head = name.substr(0, dot);
    for (const auto& f : message.fields) {
        if (f.name != head) continue;
        if (dot == std::string::npos) return &f.kind;
        // A name that goes on below a field that is not a message has no kind. That is no error
        // yet: the caller reads the value in the general text form, and wire::check() gets the
        // resulting record.
        if (f.kind.type != Kind::Type::Message) return nullptr;
        return kindOf(*f.kind.message, name.substr(dot + 1));
    }
    return nullptr;
}

}  // namespace

std::string encodeBody(const EncodeInput& input) {
    uint32_t uri = 0;
    try {
        uri = static_cast<uint32_t>(NumberText::parse(input.uri, 0xFFFFFFFFu, "a URI"));
    } catch (const std::invalid_argument& e) {
        fail(e.what());
    }
    const auto& catalog = LInfoMessageCatalog::instance();
    // A side is left out only when the other flag stands alone; with both flags or neither, both
    // sides are looked up.
    const LInfoMessageCatalog::Entry* request = input.response && !input.request ? nullptr : catalog.request(uri);
    const LInfoMessageCatalog::Entry* response = input.request && !input.response ? nullptr : catalog.response(uri);
    if (!request && !response) {
        const char* side = input.request && !input.response   ? " as a request"
                           : input.response && !input.request ? " as a response"
                                                              : "";
        fail("no message is known for URI " + std::to_string(uri) + side);
    }
    // The same name on both sides is no conflict, and the request entry is used.
    if (request && response && std::strcmp(request->name, response->name) != 0)
        fail("URI " + std::to_string(uri) + " is a request (" + request->name + ") and a response (" + response->name +
             "): say --request or --response");
    const LInfoMessageCatalog::Entry& entry = request ? *request : *response;
    const sox::schema::Message& layout = entry.describe();

    // The input's bounds, before anything is parsed.
    std::string jsonText;
    if (input.json && input.jsonFile) fail("--json and --json-file: give one of them");
    if (input.json) jsonText = *input.json;
    if (input.jsonFile) {
        if (*input.jsonFile == "-") {
            jsonText = readAtMost(std::cin, input.maxInputBytes);
        } else {
            std::ifstream in(*input.jsonFile, std::ios::binary);
            if (!in) fail("cannot open " + *input.jsonFile + ": " + std::strerror(errno));
            jsonText = readAtMost(in, input.maxInputBytes);
        }
    }
    // Field arguments count in full, name and equals sign included, on top of the JSON text.
    std::size_t total = jsonText.size();
    for (const std::string& f : input.fields) total += f.size();
    if (total > input.maxInputBytes)
        fail("the fields are more than " + ValueText::grouped(input.maxInputBytes) + " bytes (--max-input-bytes)");

    Value record = Value::record();
    if (input.json || input.jsonFile) record = parseJson(jsonText);
    for (const std::string& arg : input.fields) {
        // The first equals sign divides, so a value may contain more of them: x=a=b splits into x
        // and a=b.
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) fail(arg + ": expected NAME=VALUE");
        const std::string name = arg.substr(0, eq);
        const std::string text = arg.substr(eq + 1);
        const Kind* kind = kindOf(layout, name);
        Value value;
        // A text field takes its argument literally: 007 stays three characters, and an empty
        // argument is an empty text. A leading quote sends it through ValueParser instead, which
        // is how escapes such as \n or \x00 get in.
        if (kind && kind->type == Kind::Type::Text && (text.empty() || text[0] != '"')) {
            value = Value::ofBytes(text);
        } else {
            try {
                value = ValueParser::parse(text);
            } catch (const std::invalid_argument& e) {
                fail(name + ": " + e.what());
            }
        }
        put(record, name, std::move(value), name);
    }
    try {
        // A LayoutError ends the call here, before a message is made, and is passed on with its
        // text as the exception used for other bad input.
        wire::check(layout, record);
    } catch (const wire::LayoutError& e) {
        fail(e.what());
    }
    // make() and describe() belong to the same entry, so the record goes into the message whose
    // layout it was checked against.
    auto message = entry.make();
    message->fromValue(record);
    return HexText::encode(sox::packToString(*message));
}
