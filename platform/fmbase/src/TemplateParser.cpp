/*
 * Turns template XML into container definitions in two passes. The first walks the children of the
 * root element and collects each field set or table as plain UTF-16 strings, stopping at the first
 * thing it does not accept. The second starts only after the whole document has passed, and swaps
 * those strings for ids from insert_name_id. So a template rejected in the first pass has
 * registered nothing.
 */
#include "TemplateParser.h"

#include <utf8.h>
#include <pugixml.hpp>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "fmbase/NameId.h"

namespace fmbase {

namespace {

// A container as written in the template, before its names become ids.
struct ParsedContainer {
    ContainerDef::Kind kind = ContainerDef::Kind::FieldSet;
    std::u16string name;
    // Stays empty for a field set.
    std::u16string indexColumn;
    std::vector<std::pair<std::u16string, ColumnType>> columns;
};

// The match is exact and case-sensitive: "dword" is found, "Dword" gives no value.
std::optional<ColumnType> columnType(const char* text) {
    static const std::pair<const char*, ColumnType> kTypes[] = {
        {"dword", ColumnType::Dword}, {"dword64", ColumnType::Dword64}, {"byte", ColumnType::Byte},
        {"bool", ColumnType::Bool},   {"string", ColumnType::String},   {"blob", ColumnType::Blob},
    };
    for (const auto& [name, type] : kTypes) {
        if (std::strcmp(name, text) == 0) return type;
    }
    return std::nullopt;
}

// The value of a required, non-empty attribute as UTF-16; no value when it
// is missing, empty or not UTF-8.
std::optional<std::u16string> requiredName(const pugi::xml_node& node, const char* attribute) {
    pugi::xml_attribute a = node.attribute(attribute);
    if (!a) return std::nullopt;
    std::string_view text = a.value();
    // The check must come before the conversion, because utf8to16 throws on malformed input.
    if (text.empty() || !utf8::is_valid(text.begin(), text.end())) return std::nullopt;
    return utf8::utf8to16(text);
}

std::optional<ParsedContainer> parseContainer(const pugi::xml_node& node, ContainerDef::Kind kind) {
    ParsedContainer c;
    c.kind = kind;
    auto name = requiredName(node, "name");
    if (!name) return std::nullopt;
    c.name = std::move(*name);
    if (kind == ContainerDef::Kind::Table) {
        auto index = requiredName(node, "index-col");
        pugi::xml_attribute indexType = node.attribute("index-type");
        // A map keeps the rows unique by the value of the index column; it
        // is the only kind of index.
        if (!index || !indexType || std::strcmp(indexType.value(), "map") != 0) return std::nullopt;
        c.indexColumn = std::move(*index);
    }

    std::set<std::u16string> seen;
    for (pugi::xml_node child : node.children()) {
        // Stray text between the elements is passed over, not rejected.
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "col") != 0) return std::nullopt;
        auto colName = requiredName(child, "name");
        pugi::xml_attribute typeAttr = child.attribute("type");
        if (!colName || !typeAttr) return std::nullopt;
        auto type = columnType(typeAttr.value());
        // The set takes a copy of the name, so moving it on the next line is fine. A second "id"
        // column makes insert report false and rejects the container.
        if (!type || !seen.insert(*colName).second) return std::nullopt;
        c.columns.emplace_back(std::move(*colName), *type);
    }

    if (kind == ContainerDef::Kind::Table) {
        // Checked only now because the index attribute is read before the columns. The flag stays
        // false both when no column has that name and when the column has another type: index-col
        // "uid" with a string column "uid" is rejected.
        bool indexIsDword = false;
        for (const auto& [colName, type] : c.columns) {
            if (colName == c.indexColumn) indexIsDword = type == ColumnType::Dword;
        }
        if (!indexIsDword) return std::nullopt;
    }
    return c;
}

}  // namespace

std::optional<TemplateParser::Definitions> TemplateParser::parse(const char* xml, std::size_t length) {
    if (xml == nullptr || length == 0) return std::nullopt;
    pugi::xml_document doc;
    // pugixml detects the encoding and parses a copy of its own, so the caller's buffer is left
    // unchanged.
    if (!doc.load_buffer(xml, length, pugi::parse_default, pugi::encoding_auto)) return std::nullopt;
    pugi::xml_node root = doc.document_element();
    if (!root || std::strcmp(root.name(), "tables") != 0) return std::nullopt;

    std::vector<ParsedContainer> parsed;
    std::set<std::u16string> names;
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        std::optional<ParsedContainer> c;
        if (std::strcmp(child.name(), "fieldset") == 0) {
            c = parseContainer(child, ContainerDef::Kind::FieldSet);
        } else if (std::strcmp(child.name(), "table") == 0) {
            c = parseContainer(child, ContainerDef::Kind::Table);
        } else if (std::strcmp(child.name(), "view") == 0) {
            // Skipped before the name check, so a view may lack a name or share one with a table.
            continue;  // views are not used
        } else {
            return std::nullopt;
        }
        // Field sets and tables share one set of names: a field set "user" and a table "user" make
        // the template invalid.
        if (!c || !names.insert(c->name).second) return std::nullopt;
        parsed.push_back(std::move(*c));
    }

    // Only a valid template registers its names.
    Definitions defs;
    defs.reserve(parsed.size());
    try {
        for (const ParsedContainer& c : parsed) {
            std::vector<std::pair<NameId, ColumnType>> columns;
            columns.reserve(c.columns.size());
            for (const auto& [colName, type] : c.columns) columns.emplace_back(insert_name_id(colName), type);
            // A field set has no index column, so it gets id 0 and registers no name for it.
            NameId index = c.kind == ContainerDef::Kind::Table ? insert_name_id(c.indexColumn) : NameId{0};
            defs.push_back(std::make_shared<const ContainerDef>(c.kind, insert_name_id(c.name), columns, index));
        }
    } catch (const std::length_error&) {
        return std::nullopt;  // every name id is taken
    }
    return defs;
}

}  // namespace fmbase
