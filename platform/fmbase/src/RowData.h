#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "WipedString.h"

namespace fmbase {

class ContainerDef;

// The values of one record, in a single allocation: a fixed number of
// number slots (dword, dword64, byte and bool columns), then the texts, then
// the blobs. Shared between a table and the snapshots taken of it through an
// intrusive count; once shared it is never changed: a writer that finds it
// shared makes a copy first (copy-on-write).
class RowData {
public:
    // A record of `def`'s layout with every value empty.
    static RowData* create(const ContainerDef& def);
    // A copy with a count of 0, for one new owner.
    RowData* clone() const;
    // Every value empty again (numbers 0, texts and blobs wiped and emptied),
    // in place. Only while no one else holds it.
    void clear() noexcept;

    void addRef() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept {
        // acq_rel pairs with the acquire in shared(): a reader's last look at
        // the values happens before a writer that sees it gone changes them.
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(this);
    }
    // True while anyone besides the caller holds it.
    bool shared() const noexcept { return m_refs.load(std::memory_order_acquire) != 1; }

    uint64_t number(uint16_t slot) const noexcept { return numbers()[slot]; }
    void setNumber(uint16_t slot, uint64_t value) noexcept { numbers()[slot] = value; }
    const WipedText& text(uint16_t slot) const noexcept { return texts()[slot]; }
    WipedText& text(uint16_t slot) noexcept { return texts()[slot]; }
    const WipedBytes& blob(uint16_t slot) const noexcept { return blobs()[slot]; }
    WipedBytes& blob(uint16_t slot) noexcept { return blobs()[slot]; }

    RowData(const RowData&) = delete;
    RowData& operator=(const RowData&) = delete;

private:
    RowData(uint16_t numbers, uint16_t texts, uint16_t blobs) noexcept;
    ~RowData();

    // Inline: every cell read and write goes through them.
    static constexpr std::size_t roundUp(std::size_t n, std::size_t align) noexcept {
        return (n + align - 1) / align * align;
    }
    static constexpr std::size_t numbersOffset() noexcept { return roundUp(sizeof(RowData), alignof(WipedText)); }
    std::size_t textsOffset() const noexcept {
        return roundUp(numbersOffset() + m_numberCount * sizeof(uint64_t), alignof(WipedText));
    }
    std::size_t blobsOffset() const noexcept { return textsOffset() + m_textCount * sizeof(WipedText); }
    static std::size_t allocationSize(uint16_t numbers, uint16_t texts, uint16_t blobs) noexcept;
    static RowData* allocate(uint16_t numbers, uint16_t texts, uint16_t blobs);
    static void destroy(RowData* row) noexcept;

    unsigned char* bytes() noexcept { return reinterpret_cast<unsigned char*>(this); }
    const unsigned char* bytes() const noexcept { return reinterpret_cast<const unsigned char*>(this); }
    uint64_t* numbers() noexcept { return std::launder(reinterpret_cast<uint64_t*>(bytes() + numbersOffset())); }
    const uint64_t* numbers() const noexcept {
        return std::launder(reinterpret_cast<const uint64_t*>(bytes() + numbersOffset()));
    }
    WipedText* texts() noexcept { return std::launder(reinterpret_cast<WipedText*>(bytes() + textsOffset())); }
    const WipedText* texts() const noexcept {
        return std::launder(reinterpret_cast<const WipedText*>(bytes() + textsOffset()));
    }
    WipedBytes* blobs() noexcept { return std::launder(reinterpret_cast<WipedBytes*>(bytes() + blobsOffset())); }
    const WipedBytes* blobs() const noexcept {
        return std::launder(reinterpret_cast<const WipedBytes*>(bytes() + blobsOffset()));
    }

    std::atomic<uint32_t> m_refs{0};
    uint16_t m_numberCount;
    uint16_t m_textCount;
    uint16_t m_blobCount;
};

}  // namespace fmbase
