/*
 * Holds the declarations of the client's JSON objects and tests callers' objects against them.
 * kinds builds one list on first use, the send kinds from JsonClient first and the execute and
 * receive kinds behind them. Handling a request takes two steps: input finds the declaration by
 * name and use, and check, given a declaration that is not null, returns quietly or throws
 * JsonError. The list is the only state and does not change once built, so the pointers input
 * gives into it stay good.
 */
#include "JsonObjectCatalog.h"

#include <iterator>

#include "JsonClient.h"
#include "JsonError.h"
#include "JsonValueCodec.h"

namespace linfojson {

namespace {

using T = JsonObjectCatalog::Type;
using U = JsonObjectCatalog::Use;

}  // namespace

// Built by the first call and shared by reference afterwards; the language has other threads wait
// while one builds it. JsonClient::sendDeclarations must not call kinds or input, since entering
// this initialization again from within is undefined behaviour. Kind and Field keep bare char
// pointers, so each name and doc must point at text that outlives the list, as string literals do.
const std::vector<JsonObjectCatalog::Kind>& JsonObjectCatalog::kinds() {
    static const std::vector<Kind> list = [] {
        // ---- send: declared with the handlers, in the client's table ----
        std::vector<Kind> all = JsonClient::sendDeclarations();
        // Empty braces in place of the fields declare a kind that takes none: check then refuses
        // every member but "@type" and "@extra". The receive entries describe objects that are put
        // together by hand, such as the overflow text in JsonOutbox::take and the answers of
        // JsonTables, so a field renamed there has to be renamed here as well.
        const Kind rest[] = {
            // ---- execute ----
            {"decode",
             U::Execute,
             "The fields of a captured body; the answer is a \"message\" object.",
             {{"uri", T::Uint32, true, "the URI"},
              {"body", T::Base64, true, "the body, base64"},
              {"direction", T::String, false,
               "\"response\" (default): what the module decodes; \"request\": what it sends"}}},
            {"getUris", U::Execute, "The URIs the module sends and decodes; the answer is a \"uris\" object.", {}},
            {"getIds",
             U::Execute,
             "The user-interface request and event ids with their names; the answer is an \"ids\" object.",
             {}},
            {"listTables",
             U::Execute,
             "Every container of the account database; the answer is a \"tables\" object.",
             {}},
            {"describeTable",
             U::Execute,
             "One container's kind, index column and columns; the answer is a \"tableDescription\".",
             {{"table", T::String, true, "the Tables.h name or the template's"}}},
            {"lastError", U::Execute, "Why the last logininfo_json_create on this thread returned NULL.", {}},
            // ---- receive ----
            {"ok", U::Receive, "A request was handled and has no other answer.", {}},
            {"error",
             U::Receive,
             "A request was refused, or a call into the module threw; nothing of a refused request reached the module.",
             {{"message", T::String, true, "what went wrong, naming the field"}}},
            {"event",
             U::Receive,
             "An event record the module posted; pointer fields are resolved to their contents.",
             {{"id", T::Uint32, true, "the event id"},
              {"name", T::String, true, "the event's name"},
              {"fields", T::Object, true, "the record's fields by name; null when they are omitted"},
              {"omitted", T::String, false,
               "why the fields are left out: a record whose value tree would pass 64 MiB (a compressed answer "
               "inflated to millions of entries); absent otherwise"}}},
            {"request",
             U::Receive,
             "Transport back end: a request the module sends; the application sends it to the service.",
             {{"uri", T::Uint32, true, "the request's URI"},
              {"service", T::String, true, "the back-end service that must receive it"},
              {"body", T::Base64, true, "the marshalled body, base64"},
              {"secret", T::Bool, false,
               "true when the body holds the credential (1795, the profile request): a log must leave the body "
               "out; absent otherwise"}}},
            {"tableChange",
             U::Receive,
             "A change notice of the account database.",
             {{"container", T::String, true, "the template's name"},
              {"name", T::String, true, "the Tables.h name"},
              {"change", T::String, true, "\"rows\", \"columns\", \"created\" or \"removed\""},
              {"added", T::Uint32, false, "rows: rows added"},
              {"changed", T::Uint32, false, "rows: rows written; columns: columns written"},
              {"removed", T::Uint32, false, "rows: rows removed"}}},
            {"clock",
             U::Receive,
             "The answer to advance and getClock.",
             {{"simulated", T::Bool, true, "true for the simulated clock, false for the wall clock"},
              {"now", T::Number, true, "milliseconds since the client was made, on its clock"}}},
            {"wireRequest",
             U::Receive,
             "Emulator back end with \"trace\": a request the module sent, decoded.",
             {{"time", T::Number, true, "milliseconds on the client's clock"},
              {"number", T::Uint32, true, "its number in the session, from 1"},
              {"uri", T::Uint32, true, "the request's URI"},
              {"service", T::String, true, "the back-end service it went to"},
              {"name", T::String, true, "the message class"},
              {"fields", T::Object, true,
               "the message's fields by name (a secret one null); null when it does not decode"},
              {"dropped", T::Bool, true, "a drop fault took it: it gets no answer"}}},
            {"wirePacket",
             U::Receive,
             "Emulator back end with \"trace\": a packet handed to the module, an answer or a push, decoded.",
             {{"time", T::Number, true, "milliseconds on the client's clock"},
              {"uri", T::Uint32, true, "the packet's URI"},
              {"code", T::Uint32, true, "its result code"},
              {"name", T::String, true, "the message class"},
              {"fields", T::Object, true, "the message's fields by name; null when it does not decode"},
              {"answers", T::Uint32, true, "the number of the request it answers; 0 for a push"},
              {"push", T::Bool, true, "a server push"},
              {"faultDelayMs", T::Number, true, "the delay a fault added"},
              {"codeBefore", T::Uint32, true, "the service's code when a code fault replaced it, else 0"}}},
            {"table",
             U::Receive,
             "The answer to getTable.",
             {{"table", T::String, true, "the template's name"},
              {"name", T::String, true, "the Tables.h name"},
              {"indexColumn", T::String, true, "the column that keys the rows"},
              {"rows", T::Array, true, "the rows in key order, each {column: value}"}}},
            {"fieldSet",
             U::Receive,
             "The answer to getFieldSet; the credential's column is null.",
             {{"fieldSet", T::String, true, "the template's name"},
              {"name", T::String, true, "the Tables.h name"},
              {"columns", T::Object, true, "{column: value}"}}},
            {"message",
             U::Receive,
             "The answer to decode.",
             {{"uri", T::Uint32, true, "the URI"},
              {"direction", T::String, true, "\"response\" or \"request\""},
              {"name", T::String, true, "the message class"},
              {"fields", T::Object, true, "the message's fields by name; a secret one is null"}}},
            {"uris",
             U::Receive,
             "The answer to getUris.",
             {{"requests", T::Array, true, "[{uri, name}] the module sends"},
              {"responses", T::Array, true, "[{uri, name}] it decodes"}}},
            {"ids",
             U::Receive,
             "The answer to getIds.",
             {{"requests", T::Array, true, "[{id, name}] user-interface requests"},
              {"events", T::Array, true, "[{id, name}] events"}}},
            {"tables",
             U::Receive,
             "The answer to listTables.",
             {{"tables", T::Array, true, "tableDescription objects"}}},
            {"tableDescription",
             U::Receive,
             "The answer to describeTable.",
             {{"table", T::String, true, "the template's name"},
              {"name", T::String, true, "the Tables.h name"},
              {"title", T::String, true, "a short label for a user interface"},
              {"kind", T::String, true, "\"table\" or \"fieldSet\""},
              {"indexColumn", T::String, false, "a table's key column"},
              {"columns", T::Array, true,
               "[{name, type, title, values?}]; type dword, dword64, byte, bool, string or blob; values [{code, "
               "name}], the codes the template names, only on a column that has them"}}},
            {"lastError",
             U::Receive,
             "The answer to lastError.",
             {{"message", T::String, true, "the reason, or empty"}}},
            {"log",
             U::Receive,
             "A log line of the process (the module's, fmbase's), with \"log\": {\"to\": \"objects\"} in the "
             "configuration; it takes its place in the outbox, under its budget.",
             {{"level", T::Uint32, true,
               "fmbase's level of the line, 1 (\"error\") to 4 (\"debug\") and up; every line of the module is of "
               "level 1"},
              {"module", T::String, true, "who logged it: \"ProtocolLInfo\" (the module) or \"fmbase\""},
              {"text", T::String, true, "the line, as the module wrote it: \"[login] ...\""}}},
            {"overflow",
             U::Receive,
             "Objects were dropped here, the outbox being at its byte budget (\"maxOutboxBytes\"): one marker for a "
             "run "
             "of them, in the place of the first; replies may be among them.",
             {{"dropped", T::Number, true, "how many objects were dropped"},
              {"droppedBytes", T::Number, true, "their text's length in bytes"}}},
        };
        // The array is const, so its kinds are copied in, behind the send ones; input searches in
        // this order.
        all.insert(all.end(), std::begin(rest), std::end(rest));
        return all;
    }();
    return list;
}

// Searches by name and use together, as a name alone is not unique: "lastError" is declared for
// Execute without fields and for Receive with "message". Asking for "tables" with Use::Execute
// gives null although a receive kind has that name. The result points into the static list, so the
// caller may keep it and must not free it.
const JsonObjectCatalog::Kind* JsonObjectCatalog::input(const std::string& name, Use use) {
    for (const Kind& k : kinds()) {
        if (k.use == use && name == k.name) return &k;
    }
    return nullptr;
}

const char* JsonObjectCatalog::typeName(Type t) {
    switch (t) {
        case Type::Uint32:
            return "uint32";
        case Type::Number:
            return "number";
        case Type::Bool:
            return "bool";
        case Type::String:
            return "string";
        case Type::Base64:
            return "base64 string";
        case Type::Object:
            return "object";
        case Type::Array:
            return "array";
        case Type::Any:
            return "any";
    }
    // Reached only by a value outside the enumerators, as each of them returns above. Without a
    // default label, a compiler can point out an enumerator added later that has no case.
    return "";
}

// Works in two passes: the members given are checked in turn, then the required fields are looked
// for. The first failure throws, so for "decode" the object {"uri": 5, "x": 1} is refused for 'x'
// before the missing "body" is noticed. Only types are compared: a "direction" of "sideways"
// passes here, and judging the value is left to the code that uses it.
void JsonObjectCatalog::check(const Kind& kind, const Json& object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Copied by pointer and length, so a key with a zero byte inside keeps its full length and
        // does not match a shorter declared name.
        std::string name(it.key().data(), it.key().size());
        // These two may stand in an object of any kind with a value of any type, so a declaration
        // need not list them.
        if (name == "@type" || name == "@extra") continue;
        const Field* field = nullptr;
        // Runs to the end without a break: of two fields declared under one name the last would
        // win, so names within a kind should stay unique.
        for (const Field& f : kind.fields) {
            if (name == f.name) field = &f;
        }
        // An undeclared member is an error rather than ignored, so a misspelt optional field, say
        // "directoin", is reported instead of quietly leaving the default in force.
        if (!field) throw JsonError("field '" + shown(name) + "': " + kind.name + " has no such field");
        const Json& v = *it;
        bool ok = true;
        switch (field->type) {
            case Type::Uint32: {
                auto n = JsonValueCodec::wholeNumber(v);
                // An empty optional means the value is no whole number. 4294967295 passes and
                // 4294967296 fails, so a value that got through fits a uint32_t without loss.
                ok = n && *n <= 0xFFFFFFFFu;
                break;
            }
            case Type::Number:
                // Sets no upper limit of its own: 4294967296, refused for Uint32, is accepted
                // here.
                ok = JsonValueCodec::wholeNumber(v).has_value();
                break;
            case Type::Bool:
                ok = v.is_boolean();
                break;
            case Type::String:
                ok = v.is_string();
                break;
            case Type::Base64:
                // Decoded only to learn whether it can be; the bytes are discarded, so the code
                // that uses the field has to decode it again. The is_string test must come first,
                // because get_ref to the string type is valid only for a string.
                ok = v.is_string() &&
                     JsonValueCodec::base64Decode(
                         std::string_view(v.get_ref<const JsonString&>().data(), v.get_ref<const JsonString&>().size()))
                         .has_value();
                break;
            case Type::Object:
                ok = v.is_object();
                break;
            case Type::Array:
                ok = v.is_array();
                break;
            case Type::Any:
                break;
        }
        // An explicit null counts as a value given, and fails here for a Bool, String, Base64,
        // Object or Array field even when the field is optional. Such a field is omitted by
        // leaving its name out.
        if (!ok) {
            // The range is spelled out for Uint32, since 4294967296 is a number too and is still
            // refused.
            std::string expected = field->type == Type::Uint32
                                       ? "a whole number from 0 to 4294967295"
                                       : std::string("a value of type ") + typeName(field->type);
            throw JsonError("field '" + shown(name) + "': expected " + expected);
        }
    }
    // Presence is all that is left to test, as the loop above has checked the type of each member
    // found. For "decode", {"uri": 5} gets this far and fails with "field 'body': missing", while
    // the absent "direction" is passed over.
    for (const Field& f : kind.fields) {
        if (f.required && !object.contains(f.name)) throw JsonError(std::string("field '") + f.name + "': missing");
    }
}

}  // namespace linfojson
