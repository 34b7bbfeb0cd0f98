/*
 * Creates, copies, rewrites and destroys rows, each held in one contiguous piece of memory.
 * create() and clone() use an allocation of their own; createInto() and cloneInto() go through
 * cut() to a filler's block. Both kinds start with a count of 0 and end in destroy(), which
 * returns the memory to wherever it came from. setBytes() works in place when the row is unshared
 * and has room, and otherwise builds a replacement.
 */
#include "RowData.h"

#include <string.h>  // explicit_bzero

#include <limits>
#include <new>

namespace fmbase {

static_assert(alignof(RowData) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

RowData* RowData::allocate(std::size_t size) {
    // The top bit of m_size marks a row in a block, so a plain size must stay below it.
    if (size >= kInBlock) throw std::bad_alloc();
    void* memory = ::operator new(size);
    return new (memory) RowData(static_cast<uint32_t>(size));
}

RowData* RowData::create(const ContainerDef& def, std::size_t valueBytes) {
    const std::size_t size = valuesOffset(def) + valueBytes;
    RowData* row = allocate(size);
    // Zeroed ends make every value empty, since each then begins and ends at 0.
    std::memset(row->base() + kHeader, 0, size - kHeader);
    return row;
}

RowData* RowData::clone(const ContainerDef& def) const {
    // Only bytes in use are counted, so spare room in the source is not carried into the copy.
    const std::size_t used = valuesOffset(def) + valueBytes(def);
    RowData* row = allocate(used);
    std::memcpy(row->base() + kHeader, base() + kHeader, used - kHeader);
    return row;
}

RowData* RowData::cut(std::size_t size, RowBlockFiller& filler) {
    RowBlock* block = nullptr;
    std::size_t room = 0;
    unsigned char* at = filler.cut(size, &block, &room);
    if (at == nullptr) return nullptr;
    // Cuts fall on multiples of 8, so the division is exact: byte 4112 is stored as 514, and
    // block() multiplies it back.
    const auto offset = static_cast<uint32_t>(static_cast<std::size_t>(at - block->base()) / kBlockUnit);
    // The rounded room is stored, not `size`, so destroy() drops exactly what the filler added to
    // the block's count.
    return new (at) RowData(kInBlock | (offset << kOffsetShift) | static_cast<uint32_t>(room));
}

RowData* RowData::createInto(const ContainerDef& def, std::size_t valueBytes, RowBlockFiller& filler) {
    const std::size_t size = valuesOffset(def) + valueBytes;
    RowData* row = cut(size, filler);
    if (row != nullptr) std::memset(row->base() + kHeader, 0, row->allocationSize() - kHeader);
    return row;
}

RowData* RowData::cloneInto(const ContainerDef& def, RowBlockFiller& filler) const {
    const std::size_t used = valuesOffset(def) + valueBytes(def);
    RowData* row = cut(used, filler);
    if (row == nullptr) return nullptr;
    std::memcpy(row->base() + kHeader, base() + kHeader, used - kHeader);
    // The room past the values is zero, as a new row's would be.
    const std::size_t room = row->allocationSize();
    if (room > used) std::memset(row->base() + used, 0, room - used);
    return row;
}

void RowData::clear(const ContainerDef& def) noexcept {
    // Leaves the count and m_size alone, so the row keeps its room and its place in a block.
    explicit_bzero(base() + kHeader, valuesOffset(def) - kHeader + valueBytes(def));
}

void RowData::setBytes(RowData** rowp, const ContainerDef& def, uint16_t slot, const void* data, std::size_t n) {
    RowData* row = *rowp;
    const uint32_t* e = row->ends(def);
    const std::size_t begin = slot == 0 ? 0 : e[slot - 1];
    const std::size_t oldEnd = e[slot];
    const std::size_t total = row->valueBytes(def);
    const std::size_t after = total - oldEnd;  // the bytes of the values that follow
    const std::size_t newTotal = total - (oldEnd - begin) + n;
    if (newTotal >= kInBlock) throw std::bad_alloc();
    // With ends 4, 10, 12, writing 2 bytes to slot 1 gives begin 4, oldEnd 10, newTotal 8 and
    // shift -4; the ends become 4, 6, 8.
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(n) - static_cast<std::ptrdiff_t>(oldEnd - begin);
    const std::size_t offset = valuesOffset(def);

    if (!row->shared() && offset + newTotal <= row->allocationSize()) {
        // In place: the values after this one move to their new place, the
        // new bytes go in, and bytes no longer in use are zeroed.
        unsigned char* v = row->values(def);
        // Must precede the copy below: a longer value would overwrite the ones after it. For the
        // same reason `data` must not point into this row's values.
        if (after != 0 && shift != 0) std::memmove(v + begin + n, v + oldEnd, after);
        if (n != 0) std::memcpy(v + begin, data, n);
        if (newTotal < total) explicit_bzero(v + newTotal, total - newTotal);
        uint32_t* ends = row->ends(def);
        for (uint16_t i = slot; i < def.varCount(); ++i) ends[i] = static_cast<uint32_t>(ends[i] + shift);
        return;
    }

    // A new allocation of exactly the new size, made before anything changes.
    RowData* next = allocate(offset + newTotal);
    // Copies the numbers and the old ends but not the header, as the new row has its own count and
    // size.
    std::memcpy(next->base() + kHeader, row->base() + kHeader, offset - kHeader);
    unsigned char* v = next->values(def);
    const unsigned char* old = row->values(def);
    if (begin != 0) std::memcpy(v, old, begin);
    if (n != 0) std::memcpy(v + begin, data, n);
    if (after != 0) std::memcpy(v + begin + n, old + oldEnd, after);
    uint32_t* ends = next->ends(def);
    for (uint16_t i = slot; i < def.varCount(); ++i) ends[i] = static_cast<uint32_t>(ends[i] + shift);
    // allocate() leaves the count at 0; this is the caller's reference.
    next->m_refs.store(1, std::memory_order_relaxed);
    *rowp = next;
    // The caller's reference goes from the old version to the new one.
    row->release();
}

void RowData::destroy(RowData* row) noexcept {
    // Size and block are both read from the header, which is wiped below.
    const std::size_t size = row->allocationSize();
    RowBlock* block = row->block();
    row->~RowData();
    // A plain memset of memory about to be freed could be optimized away.
    explicit_bzero(static_cast<void*>(row), size);
    if (block != nullptr) {
        // Dropped only after the zeroing, since the block may be reused or freed at once.
        block->drop(static_cast<uint32_t>(size));
    } else {
        ::operator delete(static_cast<void*>(row));
    }
}

}  // namespace fmbase
