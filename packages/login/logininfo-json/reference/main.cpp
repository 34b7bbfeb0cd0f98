// logininfo-json-reference: writes the object reference of the JSON client
// (Markdown) from the declarations the client itself uses: its own objects
// (JsonObjectCatalog), the user-interface requests and the events
// (RecordCodec), the account database's containers (logininfo/Tables.h).
// docs/json-client.md holds its output between the json-reference markers; a test
// checks that it is current.
#include <cstdio>
#include <string>

#include "JsonObjectCatalog.h"
#include "JsonRecords.h"
#include "JsonTables.h"
#include "records/RecordCodec.h"

using linfojson::JsonObjectCatalog;

namespace {

// Prints one table, going through the whole catalogue and keeping the entries of the given use, so
// rows stand in catalogue order.
void kinds(JsonObjectCatalog::Use use, const char* title) {
    std::printf("\n#### %s\n\n| `@type` | Fields | What |\n| --- | --- | --- |\n", title);
    for (const auto& k : JsonObjectCatalog::kinds()) {
        if (k.use != use) continue;
        std::string fields;
        for (const auto& f : k.fields) {
            if (!fields.empty()) fields += ", ";
            // An optional field has its question mark outside the backquotes: a required a and an
            // optional b show as `a` and `b`?, each followed by its type name.
            fields +=
                std::string("`") + f.name + "`" + (f.required ? "" : "?") + " " + JsonObjectCatalog::typeName(f.type);
        }
        std::printf("| `%s` | %s | %s |\n", k.name, fields.empty() ? "" : fields.c_str(), k.doc);
    }
}

// A record's fields as the reference shows them.
std::string fieldList(const std::vector<std::string>& fields) {
    std::string out;
    // The separator depends on out still being empty, so the first name gets no comma: a and b
    // give "`a`, `b`".
    for (const std::string& f : fields) out += (out.empty() ? "`" : ", `") + f + "`";
    // A record without fields shows "none", unlike the object tables above, which leave the cell
    // blank.
    return out.empty() ? "none" : out;
}

}  // namespace

int main() {
    std::printf("### Object reference\n\n");
    std::printf("Written by `logininfo-json-reference` from the declarations the client uses. A field\n");
    std::printf("marked `?` may be left out. Every object may carry `@extra`.\n");
    // Each use needs a call of its own: an entry whose use is not passed here would be missing
    // from the output without any error.
    kinds(JsonObjectCatalog::Use::Send, "Sent (`logininfo_json_send`)");
    kinds(JsonObjectCatalog::Use::Execute, "Executed (`logininfo_json_execute`)");
    kinds(JsonObjectCatalog::Use::Receive, "Received (`logininfo_json_receive`, and execute's answers)");

    std::printf("\n#### User-interface requests (sent; `@type` is the name, the fields are the record's)\n\n");
    std::printf("| `@type` | Id | Fields |\n| --- | --- | --- |\n");
    for (uint32_t id : linfojson::JsonRecords::requestIds()) {
        // The strings behind these c_str() calls are temporaries that live until the whole printf
        // call ends; keeping the pointers in variables first would leave them dangling.
        std::printf("| `%s` | %u | %s |\n", RecordCodec::requestName(id).c_str(), id,
                    fieldList(RecordCodec::requestFields(id)).c_str());
    }

    std::printf("\n#### Events (received as `event`, `name` and `id` as here)\n\n");
    std::printf("| `name` | `id` | Fields |\n| --- | --- | --- |\n");
    for (uint32_t id : linfojson::JsonRecords::eventIds()) {
        std::printf("| `%s` | %u | %s |\n", RecordCodec::eventName(id).c_str(), id,
                    fieldList(RecordCodec::eventFields(id)).c_str());
    }

    std::printf("\n#### Containers (`getTable`, `getFieldSet`, `describeTable`)\n\n");
    std::printf("| Name | Template name | Kind | Columns |\n| --- | --- | --- | --- |\n");
    for (const auto& c : linfojson::JsonTables::all()) {
        std::string cols;
        // Columns keep the order of the declaration, each with its type name after the quoted
        // column name.
        for (const auto& col : c.columns) {
            if (!cols.empty()) cols += ", ";
            cols += "`" + col.name + "` " + linfojson::JsonTables::typeName(col.type);
        }
        // Only a table names its index column; a field set has just the two words. Both branches
        // must be const char* for %s, and the joined string lasts until printf returns.
        std::printf("| `%s` | `%s` | %s | %s |\n", c.cppName.c_str(), c.name.c_str(),
                    c.table ? ("table by `" + c.indexColumn + "`").c_str() : "field set", cols.c_str());
    }
    return 0;
}
