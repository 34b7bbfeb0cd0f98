// The record of one row: numbers in their own width at the offsets the
// definition gives them, texts and blobs after them in the same allocation,
// rewritten in place while they fit and moved to a new allocation when they
// do not, with no byte of an old value left behind in the allocation.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "../../../platform/fmbase/src/ContainerDef.h"
#include "../../../platform/fmbase/src/RowData.h"
#include "FmbaseTestSupport.h"

using fmbase::ColumnDef;
using fmbase::ColumnType;
using fmbase::ContainerDef;
using fmbase::RowData;
using fmtest::id;

namespace {

// Numbers of every width among texts and blobs, in no order of width.
ContainerDef definition() {
    return ContainerDef(ContainerDef::Kind::Table, id(u"tblRowData"),
                        {{id(u"rdByte"), ColumnType::Byte},
                         {id(u"rdText1"), ColumnType::String},
                         {id(u"rdKey"), ColumnType::Dword},
                         {id(u"rdBlob"), ColumnType::Blob},
                         {id(u"rdBig"), ColumnType::Dword64},
                         {id(u"rdFlag"), ColumnType::Bool},
                         {id(u"rdText2"), ColumnType::String},
                         {id(u"rdDword"), ColumnType::Dword}},
                        id(u"rdKey"));
}

const ColumnDef& column(const ContainerDef& def, const char16_t* name) {
    return def.columns()[static_cast<std::size_t>(def.position(id(name)))];
}

// The header (8 bytes), the numbers, then one end offset per text or blob.
std::size_t valuesOffset(const ContainerDef& def) { return 8 + def.fixedBytes() + 4u * def.varCount(); }

// The bytes of the allocation past the values in use: all zero.
bool tailIsZero(const ContainerDef& def, const RowData* row) {
    const auto* base = reinterpret_cast<const unsigned char*>(row);
    std::size_t used = valuesOffset(def);
    for (uint16_t slot = 0; slot < def.varCount(); ++slot) used += row->bytes(def, slot).size();
    for (std::size_t i = used; i < row->allocationSize(); ++i) {
        if (base[i] != 0) return false;
    }
    return true;
}

struct Held {
    RowData* row;
    explicit Held(RowData* r) : row(r) { row->addRef(); }
    ~Held() { row->release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

}  // namespace

TEST(RowData, NumbersLieInTheirOwnWidthWidestFirst) {
    const ContainerDef def = definition();
    // 8 + 4 + 4 + 1 + 1 bytes, rounded up to a multiple of 4.
    EXPECT_EQ(def.fixedBytes(), 20u);
    EXPECT_EQ(def.textCount(), 2u);
    EXPECT_EQ(def.blobCount(), 1u);
    struct Case {
        const char16_t* name;
        uint16_t offset;
        uint64_t written;
        uint64_t read;  // cut to the column's width
    } cases[] = {
        {u"rdBig", 0, 0xFEDCBA9876543210ull, 0xFEDCBA9876543210ull},
        {u"rdKey", 8, 0x1'0000'0007ull, 7},
        {u"rdDword", 12, 0xFFFFFFFFull, 0xFFFFFFFFull},
        {u"rdByte", 16, 0x1FF, 0xFF},
        {u"rdFlag", 17, 7, 1},
    };
    Held held(RowData::create(def));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        const ColumnDef& col = column(def, c.name);
        EXPECT_EQ(col.slot, c.offset);
        EXPECT_EQ(held.row->number(col), 0u);
        held.row->setNumber(col, c.written);
        EXPECT_EQ(held.row->number(col), c.read);
    }
    // Each kept its own value: no write reached a neighbour.
    for (const Case& c : cases) EXPECT_EQ(held.row->number(column(def, c.name)), c.read);
    EXPECT_EQ(held.row->allocationSize(), valuesOffset(def));
}

TEST(RowData, TextsAndBlobsAreRewrittenInPlaceOrMovedAndLeaveNothingBehind) {
    const ContainerDef def = definition();
    const uint16_t text1 = column(def, u"rdText1").slot;
    const uint16_t text2 = column(def, u"rdText2").slot;
    const uint16_t blob = column(def, u"rdBlob").slot;
    EXPECT_EQ(text1, 0u);
    EXPECT_EQ(text2, 1u);
    EXPECT_EQ(blob, 2u);
    struct Step {
        const char* label;
        uint16_t slot;
        std::string value;  // a text's bytes: an even count
        bool moves;         // a new allocation
    } steps[] = {
        {"the first text, into a row of no room", text1, std::string("a\0b\0c\0", 6), true},
        {"the blob after it", blob, "blob bytes", true},
        {"the second text, between them", text2, std::string("x\0y\0", 4), true},
        {"the first text shorter: in place", text1, std::string("a\0", 2), false},
        {"the first text as long again: in place", text1, std::string("d\0e\0f\0", 6), false},
        {"the first text longer than the room", text1, std::string(40, 'L'), true},
        {"the blob emptied", blob, "", false},
        {"the second text emptied", text2, "", false},
        {"the first text emptied", text1, "", false},
        {"the blob again, within the room", blob, "0123456789", false},
    };
    std::vector<std::string> expected(def.varCount());
    RowData* row = RowData::create(def);
    row->addRef();
    row->setNumber(column(def, u"rdBig"), 42);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        const RowData* before = row;
        RowData::setBytes(&row, def, s.slot, s.value.data(), s.value.size());
        expected[s.slot] = s.value;
        EXPECT_EQ(row != before, s.moves);
        for (uint16_t slot = 0; slot < def.varCount(); ++slot) {
            EXPECT_EQ(std::string(row->bytes(def, slot)), expected[slot]) << "slot " << slot;
        }
        EXPECT_EQ(row->number(column(def, u"rdBig")), 42u) << "the numbers move with the values";
        EXPECT_TRUE(tailIsZero(def, row));
    }
    EXPECT_EQ(std::u16string(row->text(def, text1)), u"");
    RowData::setBytes(&row, def, text2, u"\u9891\u9053", 4);
    EXPECT_EQ(std::u16string(row->text(def, text2)), u"\u9891\u9053");
    row->clear(def);
    for (uint16_t slot = 0; slot < def.varCount(); ++slot) EXPECT_TRUE(row->bytes(def, slot).empty());
    EXPECT_EQ(row->number(column(def, u"rdBig")), 0u);
    EXPECT_TRUE(tailIsZero(def, row));
    row->release();
}

TEST(RowData, ASharedRowIsCopiedAndItsOtherHolderKeepsItsValues) {
    const ContainerDef def = definition();
    const uint16_t text1 = column(def, u"rdText1").slot;
    RowData* row = RowData::create(def, 16);
    row->addRef();
    // With room to spare, a row of one holder is written in place...
    RowData::setBytes(&row, def, text1, "room", 4);
    RowData* const original = row;
    EXPECT_EQ(row->allocationSize(), valuesOffset(def) + 16);
    // ...and one that a snapshot holds is not: the writer's reference moves
    // to a copy, the snapshot's stays with the old version.
    Held snapshot(original);
    EXPECT_TRUE(row->shared());
    RowData::setBytes(&row, def, text1, "new!", 4);
    EXPECT_NE(row, original);
    EXPECT_FALSE(row->shared());
    EXPECT_FALSE(original->shared()) << "the snapshot holds the old version alone";
    EXPECT_EQ(std::string(original->bytes(def, text1)), "room");
    EXPECT_EQ(std::string(row->bytes(def, text1)), "new!");
    // A clone is a copy of the values, of their size.
    RowData* copy = row->clone(def);
    copy->addRef();
    EXPECT_EQ(std::string(copy->bytes(def, text1)), "new!");
    EXPECT_EQ(copy->allocationSize(), valuesOffset(def) + 4);
    copy->release();
    row->release();
}

TEST(RowData, ARecordOf2GiBOrMoreIsRefusedBeforeAnythingChanges) {
    // A record holds less than 2 GiB, its header and numbers included (the
    // size's top bit marks a record cut from a block). One byte past the
    // largest record is refused with std::bad_alloc before a byte is read
    // or allocated; the record is as it was. (The largest record itself
    // takes 2 GiB to make, more than a test should ask for.)
    const ContainerDef def = definition();
    const fmbase::ColumnDef& blob = column(def, u"rdBlob");
    Held held(RowData::create(def));
    const std::string text = "kept";
    RowData::setBytes(&held.row, def, column(def, u"rdText1").slot, u"kept", 8);
    RowData* const before = held.row;
    const std::size_t largest = (std::size_t{1} << 31) - 1 - valuesOffset(def) - 8;
    // Never read: the size is refused first.
    const char* const nowhere = text.data();
    EXPECT_THROW(RowData::setBytes(&held.row, def, blob.slot, nowhere, largest + 1), std::bad_alloc);
    EXPECT_EQ(held.row, before);
    EXPECT_EQ(held.row->text(def, column(def, u"rdText1").slot), u"kept");
    EXPECT_EQ(held.row->bytes(def, blob.slot).size(), 0u);
    EXPECT_THROW(RowData::create(def, largest + 1 + 8), std::bad_alloc);
}
