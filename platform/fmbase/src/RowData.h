#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ContainerDef.h"
#include "RowBlocks.h"

namespace fmbase {

static_assert(RowBlock::kAlign == 8 && RowBlock::kBytes / 8 <= 0x8000u && RowBlock::kLargestRow <= 0xFFFFu,
              "a row's place in its block fits the row's header");

// The values of one record, in a single allocation laid out by its
// container's definition (ContainerDef):
//
//   header    the reference count and the allocation's size
//   fixed     every number in its own width, at the offset its ColumnDef
//             names (ContainerDef::fixedBytes() bytes)
//   ends      one uint32 per text and blob: where its bytes end, counted
//             from the start of the values below
//   values    the texts (UTF-16) and then the blobs, one after another
//
// so that a row of small numbers and short texts costs one allocation of
// about its values' size. Shared between a table and the snapshots taken of
// it through an intrusive count; once shared it is never changed: a writer
// that finds it shared makes a copy first (copy-on-write).
//
// A row copied in bulk (Table::writeRows over rows a snapshot holds) is cut
// from a block of rows (RowBlocks.h) instead of an allocation of its own.
//
// The allocation's bytes are zeroed before it is given back, and bytes that
// a shorter value leaves behind are zeroed when it is written, so that no
// text or blob outlives its value in memory.
class RowData {
public:
    // A record of `def`'s layout with every value empty (numbers 0, texts
    // and blobs of no bytes), with room for `valueBytes` bytes of values.
    static RowData* create(const ContainerDef& def, std::size_t valueBytes = 0);
    // The same row cut from the filler's block; null when too large for one.
    static RowData* createInto(const ContainerDef& def, std::size_t valueBytes, RowBlockFiller& filler);
    // A copy with a count of 0, for one new owner.
    RowData* clone(const ContainerDef& def) const;
    // The same copy cut from the filler's block (RowBlocks.h); null when the
    // row is too large for one.
    RowData* cloneInto(const ContainerDef& def, RowBlockFiller& filler) const;
    // The block the row was cut from, or null for a row of its own
    // allocation.
    RowBlock* block() noexcept {
        if ((m_size & kInBlock) == 0) return nullptr;
        return reinterpret_cast<RowBlock*>(base() - std::size_t{(m_size & kOffsetMask) >> kOffsetShift} * kBlockUnit);
    }
    // Every value empty again, in place, the old bytes zeroed. Only while no
    // one else holds it.
    void clear(const ContainerDef& def) noexcept;

    void addRef() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept {
        // acq_rel pairs with the acquire in shared(): a reader's last look at
        // the values happens before a writer that sees it gone changes them.
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(this);
    }
    // True while anyone besides the caller holds it.
    bool shared() const noexcept { return m_refs.load(std::memory_order_acquire) != 1; }

    // A number column's value (c must be one).
    uint64_t number(const ColumnDef& c) const noexcept {
        const unsigned char* p = fixed() + c.slot;
        switch (c.type) {
            case ColumnType::Dword64: {
                uint64_t v;
                std::memcpy(&v, p, sizeof v);
                return v;
            }
            case ColumnType::Dword: {
                uint32_t v;
                std::memcpy(&v, p, sizeof v);
                return v;
            }
            default:
                return *p;
        }
    }
    // Stores a number column's value, cut to the column's width.
    void setNumber(const ColumnDef& c, uint64_t value) noexcept {
        unsigned char* p = fixed() + c.slot;
        switch (c.type) {
            case ColumnType::Dword64:
                std::memcpy(p, &value, sizeof value);
                break;
            case ColumnType::Dword: {
                const auto v = static_cast<uint32_t>(value);
                std::memcpy(p, &v, sizeof v);
                break;
            }
            case ColumnType::Bool:
                *p = value != 0 ? 1 : 0;
                break;
            default:
                *p = static_cast<unsigned char>(value);
                break;
        }
    }
    // The bytes of variable-length value `slot` (a text's are UTF-16 units).
    std::string_view bytes(const ContainerDef& def, uint16_t slot) const noexcept {
        const uint32_t* e = ends(def);
        const uint32_t begin = slot == 0 ? 0 : e[slot - 1];
        return std::string_view(reinterpret_cast<const char*>(values(def)) + begin, e[slot] - begin);
    }
    std::u16string_view text(const ContainerDef& def, uint16_t slot) const noexcept {
        const std::string_view b = bytes(def, slot);
        return std::u16string_view(reinterpret_cast<const char16_t*>(b.data()), b.size() / sizeof(char16_t));
    }

    // Replaces variable-length value `slot` of `*row` (held by the caller
    // alone, or shared: then the caller's reference moves to a copy) with
    // `n` bytes at `data`. When the values no longer fit the allocation, a
    // new one is made (first, so that std::bad_alloc leaves the row as it
    // was), and `*row` is pointed at it; the old one is zeroed and freed, or
    // left to its other holders. A text's byte count must be even.
    static void setBytes(RowData** row, const ContainerDef& def, uint16_t slot, const void* data, std::size_t n);

    // The bytes the allocation holds, header included.
    std::size_t allocationSize() const noexcept { return (m_size & kInBlock) ? (m_size & kRoomMask) : m_size; }
    // Whether a cleared row could be made again with room for valueBytes.
    bool roomFor(const ContainerDef& def, std::size_t valueBytes) const noexcept {
        return valuesOffset(def) + valueBytes <= allocationSize();
    }

    RowData(const RowData&) = delete;
    RowData& operator=(const RowData&) = delete;

private:
    explicit RowData(uint32_t size) noexcept : m_size(size) {}
    ~RowData() = default;

    // m_size of a row of its own allocation is that allocation's size (less
    // than 2 GiB); of a row cut from a block, kInBlock, the row's offset in
    // the block in units of kBlockUnit, and its room in bytes.
    static constexpr uint32_t kInBlock = 0x80000000u;
    static constexpr uint32_t kOffsetShift = 16;
    static constexpr uint32_t kOffsetMask = 0x7FFF0000u;
    static constexpr uint32_t kRoomMask = 0xFFFFu;
    static constexpr std::size_t kBlockUnit = 8;

    static constexpr std::size_t kHeader = 8;
    static std::size_t valuesOffset(const ContainerDef& def) noexcept {
        return kHeader + def.fixedBytes() + std::size_t{def.varCount()} * sizeof(uint32_t);
    }
    static RowData* allocate(std::size_t size);
    // Room for a row of `size` bytes cut from the filler's block, its
    // header set and the rest not; null when too large for one.
    static RowData* cut(std::size_t size, RowBlockFiller& filler);
    static void destroy(RowData* row) noexcept;

    unsigned char* base() noexcept { return reinterpret_cast<unsigned char*>(this); }
    const unsigned char* base() const noexcept { return reinterpret_cast<const unsigned char*>(this); }
    unsigned char* fixed() noexcept { return base() + kHeader; }
    const unsigned char* fixed() const noexcept { return base() + kHeader; }
    uint32_t* ends(const ContainerDef& def) noexcept {
        return reinterpret_cast<uint32_t*>(base() + kHeader + def.fixedBytes());
    }
    const uint32_t* ends(const ContainerDef& def) const noexcept {
        return reinterpret_cast<const uint32_t*>(base() + kHeader + def.fixedBytes());
    }
    unsigned char* values(const ContainerDef& def) noexcept { return base() + valuesOffset(def); }
    const unsigned char* values(const ContainerDef& def) const noexcept { return base() + valuesOffset(def); }
    // The bytes of all values together.
    uint32_t valueBytes(const ContainerDef& def) const noexcept {
        return def.varCount() == 0 ? 0 : ends(def)[def.varCount() - 1];
    }

    std::atomic<uint32_t> m_refs{0};
    uint32_t m_size;
};

static_assert(sizeof(RowData) == 8, "the header is the reference count and the size");

}  // namespace fmbase
