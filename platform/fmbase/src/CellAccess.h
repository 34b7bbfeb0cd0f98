#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ContainerDef.h"
#include "RowData.h"
#include "fmbase/NameId.h"

namespace fmbase {

// One value to store into one column, whatever its type.
struct CellWrite {
    NameId col = 0;
    ColumnType type = ColumnType::Dword;
    uint64_t number = 0;
    const void* data = nullptr;
    std::size_t length = 0;
};

// Stores `w` into `row` at the place of column `c` (of w's type).
inline void applyWrite(RowData& row, const ColumnDef& c, const CellWrite& w) {
    switch (c.type) {
        case ColumnType::String:
            row.text(c.slot).assign(static_cast<const char16_t*>(w.data), w.length);
            break;
        case ColumnType::Blob:
            row.blob(c.slot).assign(static_cast<const char*>(w.data), w.length);
            break;
        default:
            row.setNumber(c.slot, w.number);
            break;
    }
}

// The value of `col` as `type` in `row`: 0 when the row is gone or the
// column is missing or of another type.
inline uint64_t readNumber(const ContainerDef& def, const RowData* row, NameId col, ColumnType type) {
    const ColumnDef* c = row ? def.find(col, type) : nullptr;
    return c ? row->number(c->slot) : 0;
}

inline std::u16string readText(const ContainerDef& def, const RowData* row, NameId col) {
    const ColumnDef* c = row ? def.find(col, ColumnType::String) : nullptr;
    return c ? std::u16string(row->text(c->slot).view()) : std::u16string();
}

inline std::string readBlob(const ContainerDef& def, const RowData* row, NameId col) {
    const ColumnDef* c = row ? def.find(col, ColumnType::Blob) : nullptr;
    return c ? std::string(row->blob(c->slot).view()) : std::string();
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
