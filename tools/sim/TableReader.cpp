/*
 * Turns one table or field set of the account database into a header and rows of text. read()
 * takes the column names from the database and passes each cell to cellValue() or, for a field
 * set, to fieldValue(); both pick the typed getter by the column's prefix, and text() formats what
 * they return. A table of the name wins over a field set of the same name.
 */
#include "TableReader.h"

#include <algorithm>
#include <vector>

#include "emulator/HexText.h"
#include "fmbase/NameId.h"
#include "protocomm/ProtoA2U.h"

namespace {

bool startsWith(const std::u16string& column, const char16_t* prefix) { return column.rfind(prefix, 0) == 0; }

std::string text(const sox::Value& v, const std::u16string& column) {
    // Tested before the type, so that the empty bytes fieldValue() gives for the credential come
    // out as a mark and not as a blank cell.
    if (v.secret) return "<hidden>";
    if (v.type == sox::Value::Type::Number) return std::to_string(v.number);
    if (v.type == sox::Value::Type::Bool) return v.flag ? "true" : "false";
    // Both blobs and strings arrive as bytes, so only the column's prefix tells them apart here.
    // Bytes 01 and 20 of a blob print as 0x0120.
    if (startsWith(column, u"blob")) return "0x" + HexText::encode(v.bytes);
    return v.bytes;
}

}  // namespace

sox::Value TableReader::cellValue(Data::IRow& row, const std::u16string& column) {
    NameId id = insert_name_id(column);
    // Longer prefixes have to come first: a dw64 column also starts with dw, and bt and blob
    // columns also start with b. With the tests swapped, a blob column would be read with
    // getBool().
    if (startsWith(column, u"dw64")) return sox::Value::ofNumber(row.getDword64(id));
    if (startsWith(column, u"dw")) return sox::Value::ofNumber(row.getDword(id));
    if (startsWith(column, u"str")) return sox::Value::ofBytes(ProtoA2U::app2net(row.getString(id)));
    if (startsWith(column, u"bt")) return sox::Value::ofNumber(row.getByte(id));
    if (startsWith(column, u"blob")) return sox::Value::ofBytes(row.getBlob(id));
    if (startsWith(column, u"b")) return sox::Value::ofBool(row.getBool(id));
    // A prefix not handled above still yields a cell, so the row keeps as many cells as the
    // header.
    return sox::Value::ofBytes("?");
}

sox::Value TableReader::fieldValue(Data::IFieldSet& set, const std::u16string& column) {
    NameId id = insert_name_id(column);
    // The credential is never read back.
    if (column == u"strPasswd") return sox::Value::ofBytes(std::string(), true);
    if (startsWith(column, u"dw64")) return sox::Value::ofNumber(set.getDword64(id));
    if (startsWith(column, u"dw")) return sox::Value::ofNumber(set.getDword(id));
    if (startsWith(column, u"str")) return sox::Value::ofBytes(ProtoA2U::app2net(set.getString(id)));
    if (startsWith(column, u"bt")) return sox::Value::ofNumber(set.getByte(id));
    if (startsWith(column, u"blob")) return sox::Value::ofBytes(set.getBlob(id));
    if (startsWith(column, u"b")) return sox::Value::ofBool(set.getBool(id));
    return sox::Value::ofBytes("?");
}

std::optional<SessionTable> TableReader::read(Data::IDatabase& db, const std::string& name) {
    NameId id = insert_name_id(ProtoA2U::net2app(name));
    std::vector<std::u16string> columns;
    for (NameId c : db.columns(id)) columns.push_back(name_of_id(c));
    SessionTable out;
    out.name = name;
    out.unit = "row";
    for (const auto& c : columns) out.header.push_back(ProtoA2U::app2net(c));
    // Listed before anything is opened, so the test further down sees the field sets as they were
    // when the call began.
    const std::vector<NameId> sets = db.fieldSets();
    if (comptr<Data::ITable> table = db.openTable(id)) {
        comptr<Data::IRowSet> set = table->getRows();
        // A table without a row set skips the loop and is returned with its header and no rows.
        for (uint32_t i = 0; set && i < set->count(); ++i) {
            comptr<Data::IRow> row = set->getRow(i);
            std::vector<std::string> cells;
            for (const auto& c : columns) cells.push_back(text(cellValue(*row, c), c));
            out.rows.push_back(std::move(cells));
        }
        return out;
    }
    if (std::find(sets.begin(), sets.end(), id) != sets.end()) {
        // Opened only when it exists: opening makes a field set.
        comptr<Data::IFieldSet> set = db.openFieldSet(id);
        // A field set holds one value a column, so it is shown upright, and this header replaces
        // the column names filled in above.
        out.header = {"column", "value"};
        out.unit = "column";
        for (const auto& c : columns) out.rows.push_back({ProtoA2U::app2net(c), text(fieldValue(*set, c), c)});
        return out;
    }
    // Tells a name that does not exist apart from an empty table, which returns a header with no
    // rows.
    return std::nullopt;
}
