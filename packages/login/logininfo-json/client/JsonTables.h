#pragma once

#include <string>
#include <utility>
#include <vector>

#include "JsonTypes.h"
#include "fmbase/NameId.h"
#include "fmbase/data/IDatabase.h"

namespace linfojson {

// The account database's containers by the names logininfo/Tables.h gives
// them ("SList" for tblLoginSList), their rows and columns as objects.
class JsonTables {
public:
    enum class Type { Dword, Dword64, Byte, Bool, String, Blob };
    struct Column {
        std::string name;
        Type type;
        std::string title;                                     // for a user interface
        std::vector<std::pair<uint32_t, std::string>> values;  // its named codes
    };
    struct Container {
        std::string name;     // in the template: tblLoginSList
        std::string cppName;  // in logininfo/Tables.h: SList
        std::string title;    // for a user interface: Favourite channels
        bool table = false;   // a table, or a field set
        std::string indexColumn;
        std::vector<Column> columns;
    };

    // Every container of logininfo::tables::All, in the template's order.
    static const std::vector<Container>& all();
    // By either name; null when there is none.
    static const Container* find(const std::string& name);
    static std::string containerName(NameId id);
    // The C++ name Tables.h derives from a container's name.
    static std::string cppName(const std::string& containerName);
    // A column's type follows from its name's prefix, as the template's
    // naming rule has it (dw, dw64, bt, b, str, blob).
    static Type typeOf(const std::string& column);
    static const char* typeName(Type t);

    static Json describe(const Container& c);
    // {"@type": "table", "table", "name", "indexColumn", "rows": [...]};
    // throws JsonError when the database or table does not exist.
    static Json rows(Data::IDatabase* db, const Container& c);
    // {"@type": "fieldSet", "fieldSet", "name", "columns": {...}}.
    static Json fieldSet(Data::IDatabase* db, const Container& c);
};

}  // namespace linfojson
