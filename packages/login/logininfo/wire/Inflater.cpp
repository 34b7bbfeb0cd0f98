#include "sox/Inflater.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include "sox/PacketError.h"

namespace sox::zip {

namespace {

std::atomic<std::size_t> g_budget{kDefaultInflateBudget};

[[noreturn]] void unzipError() { throw UnpackError("unzip error"); }

// zlib's own state (about 7 KiB, and 32 KiB of window once it inflates)
// comes from operator new like every other allocation of the library.
voidpf zlibAlloc(voidpf, uInt items, uInt size) {
    return ::operator new(static_cast<std::size_t>(items) * size, std::nothrow);
}
void zlibFree(voidpf, voidpf p) { ::operator delete(p); }

constexpr std::size_t kMaxPiece = std::numeric_limits<uInt>::max();

}  // namespace

std::size_t inflateBudget() { return g_budget.load(std::memory_order_relaxed); }

void setInflateBudget(std::size_t bytes) { g_budget.store(bytes, std::memory_order_relaxed); }

void Inflater::StreamDeleter::operator()(z_stream_s* z) const {
    inflateEnd(z);
    delete z;
}

Inflater::Inflater(std::string_view stream, uint32_t plainLength) : m_stream(stream) {
    if (plainLength > inflateBudget()) throw UnpackError(kOverBudget);
    m_capacity = static_cast<std::size_t>(std::min<uint64_t>(plainLength, inflatedSizeBound(stream.size())));
    auto* z = new z_stream{};
    z->zalloc = zlibAlloc;
    z->zfree = zlibFree;
    if (inflateInit(z) != Z_OK) {
        delete z;
        unzipError();
    }
    m_z.reset(z);
}

Inflater::~Inflater() = default;

std::size_t Inflater::inflateInto(unsigned char* out, std::size_t n) {
    z_stream& z = *m_z;
    std::size_t got = 0;
    while (got < n && !m_ended) {
        if (z.avail_in == 0 && m_fed < m_stream.size()) {
            // The stream goes to zlib in pieces it can count.
            z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(m_stream.data()) + m_fed);
            z.avail_in = static_cast<uInt>(std::min(m_stream.size() - m_fed, kMaxPiece));
            m_fed += z.avail_in;
        }
        z.next_out = out + got;
        z.avail_out = static_cast<uInt>(std::min(n - got, kMaxPiece));
        const uInt room = z.avail_out;
        const int status = inflate(&z, Z_NO_FLUSH);
        got += room - z.avail_out;
        if (status == Z_STREAM_END) {
            m_ended = true;
        } else if (status == Z_BUF_ERROR) {
            // No progress although there is room: the stream stops short.
            if (z.avail_in != 0 || m_fed == m_stream.size()) unzipError();
        } else if (status != Z_OK) {
            unzipError();
        }
    }
    return got;
}

std::size_t Inflater::read(void* out, std::size_t n) {
    n = std::min(n, left());
    if (n == 0) return 0;
    const std::size_t got = inflateInto(static_cast<unsigned char*>(out), n);
    m_produced += got;
    return got;
}

void Inflater::finish() {
    if (m_finished) return;
    // What Inner did not read is inflated here and dropped; one byte of room
    // beyond the capacity tells a stream that inflates to more.
    unsigned char scratch[16384];
    while (!m_ended) {
        const std::size_t room = std::min(sizeof scratch, left() + 1);
        const std::size_t got = inflateInto(scratch, room);
        if (got > left()) unzipError();
        m_produced += got;
    }
    m_finished = true;
}

Inflated inflateBytes(std::string_view stream, uint32_t plainLength) {
    Inflater inflater(stream, plainLength);
    Inflated out;
    out.data = std::make_unique_for_overwrite<unsigned char[]>(inflater.capacity());
    out.size = inflater.read(out.data.get(), inflater.capacity());
    inflater.finish();
    return out;
}

}  // namespace sox::zip
