#pragma once

// A message whose fields travel zlib-compressed. CompressedSection<Inner> is
// an Inner (the decoded fields are simply Inner's fields, and dumps show
// them), whose wire form is
//
//   uint32    plainLength  the length of Inner's encoding before compression
//   varstr32  compressed   the zlib stream of that encoding (header, deflate
//                          data, Adler-32 trailer, as compress2 writes it)
//
// and nothing else.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sox/Export.h"
#include "sox/Marshallable.h"
#include "sox/PackBuffer.h"
#include "sox/PacketError.h"

namespace sox {
namespace zip {

// Deflate codes at most 258 bytes in two bits, so one byte of a stream
// inflates to at most 1032 bytes; the zlib header and trailer inflate to
// nothing. This bounds what any stream, valid or damaged, can inflate to.
inline constexpr uint64_t kMaxInflateRatio = 1032;

// The most bytes that a zlib stream of `streamSize` bytes can inflate to.
constexpr uint64_t inflatedSizeBound(std::size_t streamSize) {
    return static_cast<uint64_t>(streamSize) * kMaxInflateRatio;
}

// compress2 at level 1 of `plain` into an area of compressBound bytes. On
// success `out` becomes the stream and true is returned; on failure `out`
// keeps its content and false is returned.
LINFOWIRE_API bool deflateBytes(std::string_view plain, std::string& out);

// Bytes inflated from a stream, owned.
struct Inflated {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;
};

// Inflates `stream`, which claims to inflate to `plainLength` bytes. The
// claim comes from the network and may be up to 4 GiB, so the area is
// min(plainLength, inflatedSizeBound(stream size)) bytes: the stream cannot
// fill more, and one that inflates beyond plainLength fails either way, so
// the result is the same as with an area of plainLength bytes. Throws
// UnpackError "unzip error" when uncompress does not succeed (a damaged
// stream) or the stream inflates to more than plainLength bytes (also when
// plainLength is 0).
LINFOWIRE_API Inflated inflateBytes(std::string_view stream, uint32_t plainLength);

}  // namespace zip

template <class Inner>
class CompressedSection : public Inner {
public:
    // As last read from the wire.
    uint32_t plainLength = 0;
    std::string compressed;

    // Encodes Inner's fields, compresses them at level 1 and writes the
    // section. Should compression fail, the stream last read is written.
    void marshal(Pack& pack) const override {
        std::string stream;
        uint32_t length = 0;
        bool deflated = false;
        {
            PackBuffer buffer;
            Pack plain(buffer);
            Inner::marshal(plain);
            length = static_cast<uint32_t>(plain.size());
            deflated = zip::deflateBytes(std::string_view(plain.data(), plain.size()), stream);
        }
        const std::string& written = deflated ? stream : compressed;
        pack.push_uint32(length);
        pack.push_varstr32(written.data(), written.size());
    }

    // The least number of bytes a section takes on the wire: the two lengths.
    static constexpr std::size_t minWireSize() { return 8; }

    // Reads the section, inflates it and decodes Inner's fields from the
    // bytes actually inflated, which may be fewer than plainLength. Bytes
    // that Inner does not read are ignored.
    void unmarshal(Unpack& unpack) override {
        plainLength = unpack.pop_uint32();
        std::string_view stream = unpack.pop_varstr32();
        compressed.assign(stream.data(), stream.size());
        if (compressed.empty()) throw UnpackError("zip data is zero");
        zip::Inflated plain = zip::inflateBytes(compressed, plainLength);
        Unpack inner(plain.data.get(), plain.size);
        Inner::unmarshal(inner);
    }
};

}  // namespace sox
