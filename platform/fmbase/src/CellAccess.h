#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ContainerDef.h"
#include "RowData.h"
#include "fmbase/NameId.h"
#include "fmbase/data/ITableWriter.h"

namespace fmbase {

// The column type of a public cell value; the two enumerations list the
// same types in the same order.
inline ColumnType toColumnType(Data::CellValue::Type t) noexcept { return static_cast<ColumnType>(t); }
static_assert(static_cast<int>(Data::CellValue::Type::Dword) == static_cast<int>(ColumnType::Dword) &&
              static_cast<int>(Data::CellValue::Type::Dword64) == static_cast<int>(ColumnType::Dword64) &&
              static_cast<int>(Data::CellValue::Type::Byte) == static_cast<int>(ColumnType::Byte) &&
              static_cast<int>(Data::CellValue::Type::Bool) == static_cast<int>(ColumnType::Bool) &&
              static_cast<int>(Data::CellValue::Type::String) == static_cast<int>(ColumnType::String) &&
              static_cast<int>(Data::CellValue::Type::Blob) == static_cast<int>(ColumnType::Blob));

// One value to store into one column, whatever its type.
struct CellWrite {
    NameId col = 0;
    ColumnType type = ColumnType::Dword;
    uint64_t number = 0;
    const void* data = nullptr;
    std::size_t length = 0;
};

// Stores `w` into `*row` (a record the caller holds, not shared unless `w`
// is a text or blob) at the place of column `c` (of w's type); a text or
// blob that no longer fits points `*row` at a new record (RowData::setBytes).
// A text or blob equal to the stored one is left as it is: the result is the
// same, without moving and zeroing bytes again.
inline void applyWrite(RowData** row, const ContainerDef& def, const ColumnDef& c, const CellWrite& w) {
    switch (c.type) {
        case ColumnType::String:
        case ColumnType::Blob: {
            const std::size_t n = c.type == ColumnType::String ? w.length * sizeof(char16_t) : w.length;
            const std::string_view stored = (*row)->bytes(def, c.slot);
            if (stored.size() != n || (n != 0 && std::memcmp(stored.data(), w.data, n) != 0)) {
                RowData::setBytes(row, def, c.slot, w.data, n);
            }
            break;
        }
        default:
            (*row)->setNumber(c, w.number);
            break;
    }
}

// The value of `col` as `type` in `row`: 0 when the row is gone or the
// column is missing or of another type.
inline uint64_t readNumber(const ContainerDef& def, const RowData* row, NameId col, ColumnType type) {
    const ColumnDef* c = row ? def.find(col, type) : nullptr;
    return c && isNumberType(type) ? row->number(*c) : 0;
}

inline std::u16string readText(const ContainerDef& def, const RowData* row, NameId col) {
    const ColumnDef* c = row ? def.find(col, ColumnType::String) : nullptr;
    return c ? std::u16string(row->text(def, c->slot)) : std::u16string();
}

inline std::string readBlob(const ContainerDef& def, const RowData* row, NameId col) {
    const ColumnDef* c = row ? def.find(col, ColumnType::Blob) : nullptr;
    return c ? std::string(row->bytes(def, c->slot)) : std::string();
}

// The twelve typed setters and getters of IRow and IFieldSet, in terms of
// four operations of `Derived`:
//   void writeCell(const CellWrite&);
//   uint64_t readNumber(NameId, ColumnType) const;
//   std::u16string readText(NameId) const;
//   std::string readBlob(NameId) const;
template <class Derived, class Base>
class CellAccessors : public Base {
public:
    void setString(NameId col, const std::u16string& value) override {
        self().writeCell(CellWrite{col, ColumnType::String, 0, value.data(), value.size()});
    }
    std::u16string getString(NameId col) const override { return self().readText(col); }
    void setDword(NameId col, uint32_t value) override { self().writeCell(CellWrite{col, ColumnType::Dword, value}); }
    uint32_t getDword(NameId col) const override {
        return static_cast<uint32_t>(self().readNumber(col, ColumnType::Dword));
    }
    void setBool(NameId col, bool value) override {
        self().writeCell(CellWrite{col, ColumnType::Bool, value ? 1u : 0u});
    }
    bool getBool(NameId col) const override { return self().readNumber(col, ColumnType::Bool) != 0; }
    void setByte(NameId col, uint8_t value) override { self().writeCell(CellWrite{col, ColumnType::Byte, value}); }
    uint8_t getByte(NameId col) const override {
        return static_cast<uint8_t>(self().readNumber(col, ColumnType::Byte));
    }
    void setDword64(NameId col, uint64_t value) override {
        self().writeCell(CellWrite{col, ColumnType::Dword64, value});
    }
    uint64_t getDword64(NameId col) const override { return self().readNumber(col, ColumnType::Dword64); }
    void setBlob(NameId col, const void* data, uint32_t length) override {
        // Bytes that are not there cannot be stored; a length of 0 stores an
        // empty value.
        if (data == nullptr && length != 0) return;
        self().writeCell(CellWrite{col, ColumnType::Blob, 0, length ? data : "", length});
    }
    std::string getBlob(NameId col) const override { return self().readBlob(col); }

protected:
    CellAccessors() = default;
    ~CellAccessors() = default;

private:
    Derived& self() noexcept { return static_cast<Derived&>(*this); }
    const Derived& self() const noexcept { return static_cast<const Derived&>(*this); }
};

}  // namespace fmbase
