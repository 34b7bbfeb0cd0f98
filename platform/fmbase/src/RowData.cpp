#include "RowData.h"

#include <new>

#include "ContainerDef.h"

namespace fmbase {

namespace {

static_assert(alignof(WipedText) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
static_assert(alignof(WipedBytes) == alignof(WipedText) && sizeof(WipedBytes) % alignof(WipedText) == 0);
static_assert(sizeof(WipedText) % alignof(WipedText) == 0);
static_assert(alignof(uint64_t) <= alignof(WipedText));

unsigned char* bytesOf(RowData* row) noexcept { return reinterpret_cast<unsigned char*>(row); }

}  // namespace

RowData::RowData(uint16_t numbers, uint16_t texts, uint16_t blobs) noexcept
    : m_numberCount(numbers), m_textCount(texts), m_blobCount(blobs) {}

RowData::~RowData() {
    // The wiped strings zero their buffers as they go.
    for (uint16_t i = 0; i < m_textCount; ++i) texts()[i].~WipedText();
    for (uint16_t i = 0; i < m_blobCount; ++i) blobs()[i].~WipedBytes();
}

std::size_t RowData::allocationSize(uint16_t numbers, uint16_t texts, uint16_t blobs) noexcept {
    return roundUp(numbersOffset() + numbers * sizeof(uint64_t), alignof(WipedText)) + texts * sizeof(WipedText) +
           blobs * sizeof(WipedBytes);
}

RowData* RowData::allocate(uint16_t numbers, uint16_t texts, uint16_t blobs) {
    void* memory = ::operator new(allocationSize(numbers, texts, blobs));
    RowData* row = new (memory) RowData(numbers, texts, blobs);
    unsigned char* base = bytesOf(row);
    for (uint16_t i = 0; i < numbers; ++i) new (base + numbersOffset() + i * sizeof(uint64_t)) uint64_t(0);
    return row;
}

RowData* RowData::create(const ContainerDef& def) {
    RowData* row = allocate(def.numberCount(), def.textCount(), def.blobCount());
    unsigned char* base = bytesOf(row);
    // Constructing an empty string cannot throw.
    for (uint16_t i = 0; i < row->m_textCount; ++i) new (base + row->textsOffset() + i * sizeof(WipedText)) WipedText();
    for (uint16_t i = 0; i < row->m_blobCount; ++i)
        new (base + row->blobsOffset() + i * sizeof(WipedBytes)) WipedBytes();
    return row;
}

RowData* RowData::clone() const {
    RowData* row = allocate(m_numberCount, m_textCount, m_blobCount);
    unsigned char* base = bytesOf(row);
    for (uint16_t i = 0; i < m_numberCount; ++i) row->numbers()[i] = numbers()[i];
    // A copy may run out of memory halfway: undo what was built so far.
    uint16_t texts = 0;
    uint16_t blobs = 0;
    try {
        for (; texts < m_textCount; ++texts)
            new (base + row->textsOffset() + texts * sizeof(WipedText)) WipedText(text(texts));
        for (; blobs < m_blobCount; ++blobs)
            new (base + row->blobsOffset() + blobs * sizeof(WipedBytes)) WipedBytes(blob(blobs));
    } catch (...) {
        for (uint16_t i = 0; i < texts; ++i) row->texts()[i].~WipedText();
        for (uint16_t i = 0; i < blobs; ++i) row->blobs()[i].~WipedBytes();
        row->m_textCount = 0;
        row->m_blobCount = 0;
        destroy(row);
        throw;
    }
    return row;
}

void RowData::clear() noexcept {
    for (uint16_t i = 0; i < m_numberCount; ++i) numbers()[i] = 0;
    for (uint16_t i = 0; i < m_textCount; ++i) texts()[i].wipe();
    for (uint16_t i = 0; i < m_blobCount; ++i) blobs()[i].wipe();
}

void RowData::destroy(RowData* row) noexcept {
    row->~RowData();
    ::operator delete(static_cast<void*>(row));
}

}  // namespace fmbase
