/*
 * Turns the containers of the account database into JSON answers. The container types of Tables.h
 * are read once into plain descriptions, which all keeps and find searches; describe writes one
 * out, while rows and fieldSet open the container and read its values. For these two, columnReads
 * prepares each column's key, name id and secrecy, and columnValue picks the getter by the type
 * that typeOf drew from the column's name. Names pass through ProtoA2U::app2net on their way out
 * and net2app on their way into the database.
 */
#include "JsonTables.h"

#include <tuple>
#include <utility>
#include <vector>

#include "JsonError.h"
#include "JsonValueCodec.h"
#include "fmbase/comptr.h"
#include "logininfo/Tables.h"
#include "protocomm/ProtoA2U.h"

namespace linfojson {

namespace {

namespace t = logininfo::tables;

JsonString js(const std::string& s) { return JsonString(s.data(), s.size()); }

// Copies the compile-time description of C into run-time strings. columns, titles and columnValues
// are read with the same index k, so the three must keep the same order and length.
template <class C>
JsonTables::Container describeOne() {
    JsonTables::Container c;
    c.name = ProtoA2U::app2net(C::name);
    c.cppName = JsonTables::cppName(c.name);
    c.title = ProtoA2U::app2net(C::title);
    c.table = C::kind == t::Kind::Table;
    // Tested at compile time, so a container that is not a table need not have an indexColumn
    // member.
    if constexpr (C::kind == t::Kind::Table) c.indexColumn = ProtoA2U::app2net(C::indexColumn);
    for (std::size_t k = 0; k < C::columns.size(); ++k) {
        std::string name = ProtoA2U::app2net(C::columns[k]);
        JsonTables::Column col{name, JsonTables::typeOf(name), ProtoA2U::app2net(C::titles[k]), {}};
        for (const t::ValueName& v : C::columnValues[k]) col.values.emplace_back(v.code, ProtoA2U::app2net(v.name));
        c.columns.push_back(std::move(col));
    }
    return c;
}

// The credential's column: a field set shows it as null, as every secret.
bool secret(const std::string& column) { return column == "strPasswd"; }

// What a request reads of each column, found once for all its rows: the
// column's name as the answer's key, its name id, whether it is the secret.
struct ColumnRead {
    // Points into the Container given to columnReads, which must therefore outlive the reads;
    // those from all do.
    const JsonTables::Column* column;
    JsonString key;
    NameId id;
    bool secret;
};

std::vector<ColumnRead> columnReads(const JsonTables::Container& c) {
    std::vector<ColumnRead> reads;
    reads.reserve(c.columns.size());
    for (const JsonTables::Column& col : c.columns)
        reads.push_back({&col, js(col.name), insert_name_id(ProtoA2U::net2app(col.name)), secret(col.name)});
    return reads;
}

// Source is a row or a field set: both offer the same getters by name id, so rows and fieldSet
// share this conversion.
template <class Source>
Json columnValue(const Source& s, const ColumnRead& read) {
    // Decided before a getter is called, so the secret is not even read from the source; its key
    // stays in the answer with null.
    if (read.secret) return Json(nullptr);
    const NameId id = read.id;
    switch (read.column->type) {
        case JsonTables::Type::Dword:
            return Json(s.getDword(id));
        case JsonTables::Type::Dword64:
            return JsonValueCodec::number(s.getDword64(id));
        case JsonTables::Type::Byte:
            return Json(s.getByte(id));
        case JsonTables::Type::Bool:
            return Json(s.getBool(id));
        case JsonTables::Type::String:
            return Json(js(ProtoA2U::app2net(s.getString(id))));
        case JsonTables::Type::Blob:
            return JsonValueCodec::bytes(s.getBlob(id));
    }
    return Json(nullptr);
}

}  // namespace

const std::vector<JsonTables::Container>& JsonTables::all() {
    static const std::vector<Container> containers = [] {
        std::vector<Container> v;
        // The elements made here serve only to name the container types through decltype; the
        // descriptions come out in the order of t::All.
        std::apply([&](auto... c) { (v.push_back(describeOne<decltype(c)>()), ...); }, t::All{});
        return v;
    }();
    return containers;
}

const JsonTables::Container* JsonTables::find(const std::string& name) {
    for (const Container& c : all()) {
        if (c.name == name || c.cppName == name) return &c;
    }
    return nullptr;
}

std::string JsonTables::containerName(NameId id) { return ProtoA2U::app2net(name_of_id(id)); }

// The longer prefix is tried first, and a prefix is cut only when something remains behind it:
// "tblLoginAbc" gives "Abc", "tblLogin" with its 8 characters fails the first test and gives
// "Login", and "tbl" stays whole.
std::string JsonTables::cppName(const std::string& containerName) {
    if (containerName.rfind("tblLogin", 0) == 0 && containerName.size() > 8) return containerName.substr(8);
    if (containerName.rfind("tbl", 0) == 0 && containerName.size() > 3) return containerName.substr(3);
    return containerName;
}

// The name's prefix alone decides, and columnValue chooses the getter by it, so a new column has
// to follow the naming. "dw64" must be tested before "dw", or such a column would be read as
// Dword. A name that matches no prefix counts as Bool.
JsonTables::Type JsonTables::typeOf(const std::string& column) {
    auto starts = [&](const char* p) { return column.rfind(p, 0) == 0; };
    if (starts("dw64")) return Type::Dword64;
    if (starts("dw")) return Type::Dword;
    if (starts("bt")) return Type::Byte;
    if (starts("blob")) return Type::Blob;
    if (starts("str")) return Type::String;
    return Type::Bool;
}

const char* JsonTables::typeName(Type type) {
    switch (type) {
        case Type::Dword:
            return "dword";
        case Type::Dword64:
            return "dword64";
        case Type::Byte:
            return "byte";
        case Type::Bool:
            return "bool";
        case Type::String:
            return "string";
        case Type::Blob:
            return "blob";
    }
    return "";
}

Json JsonTables::describe(const Container& c) {
    Json o = Json::object();
    o["@type"] = "tableDescription";
    o["table"] = js(c.name);
    o["name"] = js(c.cppName);
    o["title"] = js(c.title);
    o["kind"] = c.table ? "table" : "fieldSet";
    if (c.table) o["indexColumn"] = js(c.indexColumn);
    Json cols = Json::array();
    for (const Column& col : c.columns) {
        Json one = Json::object();
        one["name"] = js(col.name);
        one["type"] = typeName(col.type);
        one["title"] = js(col.title);
        if (!col.values.empty()) {
            Json values = Json::array();
            for (const auto& [code, name] : col.values) {
                Json v = Json::object();
                v["code"] = Json(code);
                v["name"] = js(name);
                values.push_back(std::move(v));
            }
            one["values"] = std::move(values);
        }
        cols.push_back(std::move(one));
    }
    o["columns"] = std::move(cols);
    return o;
}

// The container's kind is checked before the database, so a field set asked for here is refused as
// such even when nobody is logged in.
Json JsonTables::rows(Data::IDatabase* db, const Container& c) {
    if (!c.table) throw JsonError("field 'table': " + c.cppName + " is a field set (getFieldSet reads it)");
    if (!db) throw JsonError("there is no account database (not logged in)");
    comptr<Data::ITable> table = db->openTable(insert_name_id(ProtoA2U::net2app(c.name)));
    if (!table) throw JsonError("the account database has no table " + c.name);
    comptr<Data::IRowSet> snapshot = table->getRows();
    // Worked out once before the loop, so the name lookups are not repeated for each row.
    const std::vector<ColumnRead> reads = columnReads(c);
    Json rows = Json::array();
    for (uint32_t i = 0; i < snapshot->count(); ++i) {
        comptr<Data::IRow> row = snapshot->getRow(i);
        Json r = Json::object();
        for (const ColumnRead& read : reads) r[read.key] = columnValue(*row, read);
        // Each row charged as it is made: a table too long for the answer
        // budget stops here, not once it is all built.
        if (AnswerBudget* budget = AnswerBudget::current()) budget->charge(JsonValueCodec::leastTextBytes(r) + 1);
        rows.push_back(std::move(r));
    }
    Json o = Json::object();
    o["@type"] = "table";
    o["table"] = js(c.name);
    o["name"] = js(c.cppName);
    o["indexColumn"] = js(c.indexColumn);
    o["rows"] = std::move(rows);
    return o;
}

Json JsonTables::fieldSet(Data::IDatabase* db, const Container& c) {
    if (c.table) throw JsonError("field 'fieldSet': " + c.cppName + " is a table (getTable reads it)");
    if (!db) throw JsonError("there is no account database (not logged in)");
    comptr<Data::IFieldSet> set = db->openFieldSet(insert_name_id(ProtoA2U::net2app(c.name)));
    if (!set) throw JsonError("the account database has no field set " + c.name);
    Json cols = Json::object();
    // The vector columnReads returns is a temporary, which the range-based for keeps alive until
    // the loop ends.
    for (const ColumnRead& read : columnReads(c)) cols[read.key] = columnValue(*set, read);
    Json o = Json::object();
    o["@type"] = "fieldSet";
    o["fieldSet"] = js(c.name);
    o["name"] = js(c.cppName);
    o["columns"] = std::move(cols);
    return o;
}

}  // namespace linfojson
