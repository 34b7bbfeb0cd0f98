#pragma once

// Reads an account database as a user interface does and checks what it
// reads: every table's rows ascend by their index column, each is found
// again by its key, and a snapshot taken earlier still shows what it showed
// when it was taken, whatever was written since.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/Database.h"
#include "fmbase/data/IDatabase.h"
#include "fmbase/data/IRowSet.h"
#include "fmbase/data/ITable.h"

namespace fuzz {

// Every value of a row under every type, so that the text changes whenever
// any column of the row does.
inline std::string rowText(const Data::IRow& row, const std::vector<NameId>& columns) {
    std::string out;
    for (NameId c : columns) {
        out += std::to_string(c) + ':' + std::to_string(row.getDword(c)) + ',' + std::to_string(row.getDword64(c)) +
               ',' + std::to_string(row.getByte(c)) + ',' + (row.getBool(c) ? '1' : '0') + ',';
        std::u16string s = row.getString(c);
        out.append(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
        out += ',';
        out += row.getBlob(c);
        out += ';';
    }
    return out;
}

inline std::string rowSetText(const Data::IRowSet& rows, const std::vector<NameId>& columns) {
    std::string out;
    for (uint32_t i = 0; i < rows.count(); ++i) {
        comptr<Data::IRow> row = rows.getRow(i);
        FUZZ_CHECK(row);
        out += rowText(*row, columns);
        out += '\n';
    }
    return out;
}

// Snapshots of every table of a database, with what each showed.
class StoreSnapshots {
public:
    void take(Data::IDatabase& db) {
        m_taken.clear();
        for (NameId name : db.tables()) {
            comptr<Data::ITable> table = db.openTable(name);
            if (!table) continue;
            Taken t;
            t.columns = db.columns(name);
            t.rows = table->getRows();
            FUZZ_CHECK(t.rows);
            t.text = rowSetText(*t.rows, t.columns);
            m_taken.push_back(std::move(t));
        }
    }
    // A snapshot never changes once taken.
    void checkUnchanged() const {
        for (const Taken& t : m_taken) FUZZ_CHECK(rowSetText(*t.rows, t.columns) == t.text);
    }

private:
    struct Taken {
        std::vector<NameId> columns;
        comptr<Data::IRowSet> rows;
        std::string text;
    };
    std::vector<Taken> m_taken;
};

// The tables of the database are well formed.
inline void checkTables(Data::IDatabase& db) {
    for (NameId name : db.tables()) {
        comptr<Data::ITable> table = db.openTable(name);
        if (!table) continue;
        const NameId index = table->indexColumn();
        comptr<Data::IRowSet> rows = table->getRows();
        FUZZ_CHECK(rows);
        uint32_t previous = 0;
        for (uint32_t i = 0; i < rows->count(); ++i) {
            comptr<Data::IRow> row = rows->getRow(i);
            FUZZ_CHECK(row);
            const uint32_t key = row->getDword(index);
            FUZZ_CHECK(i == 0 || key > previous);
            previous = key;
            comptr<Data::IRow> again = table->getRow(Data::RowKey{key, 1});
            FUZZ_CHECK(again && again->getDword(index) == key);
        }
        FUZZ_CHECK(!rows->getRow(rows->count()));
    }
}

}  // namespace fuzz
