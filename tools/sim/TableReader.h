#pragma once

#include <optional>
#include <string>

#include "SessionRecord.h"
#include "fmbase/data/IDatabase.h"
#include "sox/Value.h"

// Reads the account database as the user interface does: the value of a
// column by the store's Hungarian prefix (dw64, dw, str, bt, blob, b), and a
// whole table or field set as text rows. The credential's column reads as a
// secret and is never read back.
class TableReader {
public:
    static sox::Value cellValue(Data::IRow& row, const std::u16string& column);
    static sox::Value fieldValue(Data::IFieldSet& set, const std::u16string& column);
    // A table (one text row per row) or a field set (one row per column:
    // its name and value); nothing when neither exists now.
    static std::optional<SessionTable> read(Data::IDatabase& db, const std::string& name);
};
