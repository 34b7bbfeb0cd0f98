#pragma once

/// \file
/// The fixed-width little-endian encodings of the wire, one per width, used by
/// every writer (Pack, the direct writers of the field declarations) and every
/// reader (Unpack). `out` and `p` must have room for the width's bytes; the
/// callers check the room first.

#include <cstdint>

/// The fixed-width little-endian encodings: each encodeFixed writes its
/// width's bytes at `out` and returns the byte after them; each decodeFixed
/// reads them at `p`.
namespace sox::coding {

/// Writes one byte.
inline unsigned char* encodeFixed8(unsigned char* out, uint8_t v) {
    out[0] = v;
    return out + 1;
}

/// Writes a uint16, low byte first.
inline unsigned char* encodeFixed16(unsigned char* out, uint16_t v) {
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
    return out + 2;
}

/// Writes a uint32, low byte first.
inline unsigned char* encodeFixed32(unsigned char* out, uint32_t v) {
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v >> 16);
    out[3] = static_cast<unsigned char>(v >> 24);
    return out + 4;
}

/// Writes a uint64, low byte first.
inline unsigned char* encodeFixed64(unsigned char* out, uint64_t v) {
    encodeFixed32(out, static_cast<uint32_t>(v));
    encodeFixed32(out + 4, static_cast<uint32_t>(v >> 32));
    return out + 8;
}

/// Reads one byte.
inline uint8_t decodeFixed8(const unsigned char* p) { return p[0]; }

/// Reads a uint16, low byte first.
inline uint16_t decodeFixed16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

/// Reads a uint32, low byte first.
inline uint32_t decodeFixed32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

/// Reads a uint64, low byte first.
inline uint64_t decodeFixed64(const unsigned char* p) {
    return static_cast<uint64_t>(decodeFixed32(p)) | (static_cast<uint64_t>(decodeFixed32(p + 4)) << 32);
}

/// The encoding of an unsigned type by its width, for code generic over it.
template <class W>
inline unsigned char* encodeFixed(unsigned char* out, W v) {
    static_assert(sizeof(W) == 1 || sizeof(W) == 2 || sizeof(W) == 4 || sizeof(W) == 8);
    if constexpr (sizeof(W) == 1) {
        return encodeFixed8(out, static_cast<uint8_t>(v));
    } else if constexpr (sizeof(W) == 2) {
        return encodeFixed16(out, static_cast<uint16_t>(v));
    } else if constexpr (sizeof(W) == 4) {
        return encodeFixed32(out, static_cast<uint32_t>(v));
    } else {
        return encodeFixed64(out, static_cast<uint64_t>(v));
    }
}

}  // namespace sox::coding
