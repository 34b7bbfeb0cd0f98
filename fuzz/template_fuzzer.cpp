// The template loader and the database with arbitrary templates.
//
// The first byte chooses how the rest becomes a template; the bytes after
// the template's end marker (a NUL byte, or the end of the input) drive the
// writes:
//   even  the bytes as they are
//   odd   the same XML with every name replaced by one of 64 names
//         registered in advance (the first distinct name becomes n0, the
//         next n1, ...), so that valid templates keep meeting the database
//         even after the process has used up its name ids on fuzzed names
//
// Beyond not crashing it checks the loader against a reading of the same
// XML by the rules of the template language (fmbase/src/TemplateParser.h):
// a template loads exactly when it follows them (or the name ids are all
// taken), and then each container exists with the kind, index column and
// column list it declares; every column stores and returns a value of its
// declared type and only of that type; rows are found by their keys and a
// write to the index column changes nothing; snapshots do not change; and
// closing the database removes every container.

#include <pugixml.hpp>

#include <iterator>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "StoreCheck.h"
#include "Utf.h"
#include "fmbase/NameId.h"
#include "fmbase/data/Database.h"
#include "fmbase/data/IFieldSet.h"
#include "fmbase/data/ITableWriter.h"
#include "protocomm/ProtoA2U.h"

namespace {

enum class Type { Dword, Dword64, Byte, Bool, String, Blob };

struct Container {
    bool table = false;
    std::string name;
    std::string index;
    std::vector<std::pair<std::string, Type>> columns;
};

std::optional<Type> typeOf(std::string_view t) {
    static const std::pair<const char*, Type> kTypes[] = {
        {"dword", Type::Dword}, {"dword64", Type::Dword64}, {"byte", Type::Byte},
        {"bool", Type::Bool},   {"string", Type::String},   {"blob", Type::Blob},
    };
    for (const auto& [name, type] : kTypes) {
        if (t == name) return type;
    }
    return std::nullopt;
}

std::optional<std::string> requiredName(const pugi::xml_node& node, const char* attribute) {
    pugi::xml_attribute a = node.attribute(attribute);
    if (!a) return std::nullopt;
    std::string v = a.value();
    if (v.empty() || !fuzz::validUtf8(v)) return std::nullopt;
    return v;
}

// The containers of a template by the rules of the language, or no value.
std::optional<std::vector<Container>> readTemplate(const std::string& xml) {
    if (xml.empty()) return std::nullopt;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto)) return std::nullopt;
    pugi::xml_node root = doc.document_element();
    if (!root || std::string_view(root.name()) != "tables") return std::nullopt;
    std::vector<Container> out;
    std::set<std::string> names;
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view kind = child.name();
        if (kind == "view") continue;
        if (kind != "fieldset" && kind != "table") return std::nullopt;
        Container c;
        c.table = kind == "table";
        auto name = requiredName(child, "name");
        if (!name || !names.insert(*name).second) return std::nullopt;
        c.name = *name;
        if (c.table) {
            auto index = requiredName(child, "index-col");
            pugi::xml_attribute indexType = child.attribute("index-type");
            if (!index || !indexType || std::string_view(indexType.value()) != "map") return std::nullopt;
            c.index = *index;
        }
        std::set<std::string> columns;
        bool indexIsDword = false;
        for (pugi::xml_node col : child.children()) {
            if (col.type() != pugi::node_element) continue;
            if (std::string_view(col.name()) != "col") return std::nullopt;
            auto colName = requiredName(col, "name");
            pugi::xml_attribute typeAttr = col.attribute("type");
            if (!colName || !typeAttr) return std::nullopt;
            auto type = typeOf(typeAttr.value());
            if (!type || !columns.insert(*colName).second) return std::nullopt;
            if (c.table && *colName == c.index) indexIsDword = *type == Type::Dword;
            c.columns.emplace_back(*colName, *type);
        }
        if (c.table && !indexIsDword) return std::nullopt;
        out.push_back(std::move(c));
    }
    return out;
}

constexpr int kCanonicalNames = 64;

std::string canonicalName(std::map<std::string, int>& seen, const std::string& name) {
    if (name.empty()) return name;
    auto [it, fresh] = seen.try_emplace(name, static_cast<int>(seen.size()));
    return "n" + std::to_string(it->second % kCanonicalNames);
}

// The XML with every name, column name and index column replaced; the text
// itself when it does not parse.
std::string canonical(const std::string& xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto)) return xml;
    std::map<std::string, int> seen;
    struct Walker : pugi::xml_tree_walker {
        std::map<std::string, int>* seen;
        bool for_each(pugi::xml_node& node) override {
            for (const char* attr : {"name", "index-col"}) {
                if (pugi::xml_attribute a = node.attribute(attr)) a.set_value(canonicalName(*seen, a.value()).c_str());
            }
            return true;
        }
    } walker;
    walker.seen = &seen;
    doc.traverse(walker);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

std::u16string utf16Of(const std::string& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return out;
}

// A value of each type, from the input.
struct Values {
    uint32_t dword;
    uint64_t dword64;
    uint8_t byte;
    bool flag;
    std::u16string text;
    std::string blob;
    explicit Values(fuzz::Input& in)
        : dword(in.u32() | 1u),
          dword64(in.u64() | 1u),
          byte(static_cast<uint8_t>(in.u8() | 1u)),
          flag(true),
          text(utf16Of(in.bytes(in.u8() * 2u))),
          blob(in.bytes(in.u8())) {
        if (text.empty()) text = u"t";
        if (blob.empty()) blob = "b";
    }
};

// Writes `v` into `col` as `type`.
template <class Target>
void write(Target& t, NameId col, Type type, const Values& v) {
    switch (type) {
        case Type::Dword:
            t.setDword(col, v.dword);
            break;
        case Type::Dword64:
            t.setDword64(col, v.dword64);
            break;
        case Type::Byte:
            t.setByte(col, v.byte);
            break;
        case Type::Bool:
            t.setBool(col, v.flag);
            break;
        case Type::String:
            t.setString(col, v.text);
            break;
        case Type::Blob:
            t.setBlob(col, v.blob.data(), static_cast<uint32_t>(v.blob.size()));
            break;
    }
}

// `col` holds `v` as `type` and nothing under the other five types.
template <class Target>
void checkHolds(const Target& t, NameId col, Type type, const Values& v) {
    FUZZ_CHECK(t.getDword(col) == (type == Type::Dword ? v.dword : 0u));
    FUZZ_CHECK(t.getDword64(col) == (type == Type::Dword64 ? v.dword64 : 0u));
    FUZZ_CHECK(t.getByte(col) == (type == Type::Byte ? v.byte : 0u));
    FUZZ_CHECK(t.getBool(col) == (type == Type::Bool && v.flag));
    FUZZ_CHECK(t.getString(col) == (type == Type::String ? v.text : std::u16string()));
    FUZZ_CHECK(t.getBlob(col) == (type == Type::Blob ? v.blob : std::string()));
}

template <class Target>
void checkEmpty(const Target& t, NameId col) {
    FUZZ_CHECK(t.getDword(col) == 0 && t.getDword64(col) == 0 && t.getByte(col) == 0 && !t.getBool(col) &&
               t.getString(col).empty() && t.getBlob(col).empty());
}

bool nameIdsTaken() { return !name_of_id(65535).empty(); }

NameId idOf(const std::string& utf8Name) { return insert_name_id(ProtoA2U::net2app(utf8Name)); }

void exerciseTable(Data::IDatabase& db, const Container& c, NameId name, fuzz::Input& in) {
    FUZZ_CHECK(!db.openFieldSet(name));
    comptr<Data::ITable> table = db.createTable(name);
    FUZZ_CHECK(table);
    FUZZ_CHECK(db.createTable(name).get() == table.get() && db.openTable(name).get() == table.get());
    FUZZ_CHECK(table->name() == name);
    const NameId index = idOf(c.index);
    FUZZ_CHECK(table->indexColumn() == index);

    std::map<uint32_t, Values> model;
    const int rows = in.u8() % 6;
    comptr<Data::ITableWriter> writer = table->getWriter();
    for (int r = 0; r < rows; ++r) {
        const uint32_t key = in.u32();
        Values v(in);
        writer->lock();
        comptr<Data::IRow> row = writer->addRow(Data::RowKey{key, 1});
        FUZZ_CHECK(row && row->getDword(index) == key);
        for (const auto& [colName, type] : c.columns) {
            const NameId col = idOf(colName);
            if (col == index) continue;
            write(*row, col, type, v);
            checkHolds(*row, col, type, v);
        }
        // The index column is the key: writing it changes nothing.
        row->setDword(index, key + 1);
        FUZZ_CHECK(row->getDword(index) == key);
        writer->unlock();
        model.insert_or_assign(key, v);

        comptr<Data::IRow> seen = table->getRow(Data::RowKey{key, 1});
        FUZZ_CHECK(seen && seen->getDword(index) == key);
        for (const auto& [colName, type] : c.columns) {
            const NameId col = idOf(colName);
            if (col != index) checkHolds(*seen, col, type, v);
        }
    }
    fuzz::checkTables(db);

    // A snapshot keeps its rows through a removal.
    fuzz::StoreSnapshots snapshots;
    snapshots.take(db);
    const uint32_t count = table->getRows()->count();
    FUZZ_CHECK(count == model.size());
    if (!model.empty()) {
        auto victim = model.begin();
        std::advance(victim, in.u8() % model.size());
        writer->removeRow(Data::RowKey{victim->first, 1});
        FUZZ_CHECK(!table->getRow(Data::RowKey{victim->first, 1}));
        model.erase(victim);
    }
    writer->removeRow(Data::RowKey{in.u32(), 1});  // mostly a row that is not there
    snapshots.checkUnchanged();
    FUZZ_CHECK(table->getRows()->count() <= model.size());
}

void exerciseFieldSet(Data::IDatabase& db, const Container& c, NameId name, fuzz::Input& in) {
    FUZZ_CHECK(!db.createTable(name) && !db.openTable(name));
    comptr<Data::IFieldSet> set = db.openFieldSet(name);
    FUZZ_CHECK(set);
    FUZZ_CHECK(db.openFieldSet(name).get() == set.get());
    FUZZ_CHECK(set->name() == name);
    for (const auto& [colName, type] : c.columns) checkEmpty(*set, idOf(colName));
    Values v(in);
    set->beginUpdate();
    for (const auto& [colName, type] : c.columns) write(*set, idOf(colName), type, v);
    set->endUpdate();
    for (const auto& [colName, type] : c.columns) checkHolds(*set, idOf(colName), type, v);
}

void exercise(Data::IDatabase& db, const std::string& xml, const std::vector<Container>& containers, fuzz::Input& in) {
    for (const Container& c : containers) {
        const NameId name = idOf(c.name);
        std::vector<NameId> columns;
        for (const auto& [colName, type] : c.columns) columns.push_back(idOf(colName));
        FUZZ_CHECK(db.columns(name) == columns);
        if (c.table)
            exerciseTable(db, c, name, in);
        else
            exerciseFieldSet(db, c, name, in);
    }
    std::vector<std::size_t> counts;
    for (NameId t : db.tables()) counts.push_back(db.openTable(t)->getRows()->count());

    // Loading the template again leaves the containers as they are.
    FUZZ_CHECK(db.loadDataTemplate(xml.data(), xml.size()) != 0);
    std::vector<std::size_t> again;
    for (NameId t : db.tables()) again.push_back(db.openTable(t)->getRows()->count());
    FUZZ_CHECK(again == counts);

    std::vector<comptr<Data::ITable>> held;
    for (NameId t : db.tables()) held.push_back(db.openTable(t));
    db.closeDatabase(0);
    FUZZ_CHECK(db.tables().empty() && db.fieldSets().empty());
    for (const auto& t : held) FUZZ_CHECK(t->getRows()->count() == 0);
}

constexpr uint32_t kDatabaseId = 0x7E57DB;
constexpr std::size_t kParameterBytes = 32;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int i = 0; i < kCanonicalNames; ++i) idOf("n" + std::to_string(i));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8();
    const std::string parameters = in.bytes(kParameterBytes);
    const std::string raw = in.rest();
    const std::string xml = (mode & 1) ? canonical(raw) : raw;
    const std::optional<std::vector<Container>> expected = readTemplate(xml);

    comptr<Data::IDatabase> db = Data::createDatabase(kDatabaseId);
    FUZZ_CHECK(db);
    const bool loaded = db->loadDataTemplate(xml.data(), xml.size()) != 0;
    if (expected) {
        FUZZ_CHECK(loaded || nameIdsTaken());
    } else {
        FUZZ_CHECK(!loaded);
    }
    if (loaded) {
        fuzz::Input writes(reinterpret_cast<const uint8_t*>(parameters.data()), parameters.size());
        exercise(*db, xml, *expected, writes);
    }
    Data::dropDatabase(kDatabaseId);
    FUZZ_CHECK(!Data::queryDatabase(kDatabaseId));
    return 0;
}
