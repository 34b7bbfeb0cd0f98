// Compressed sections: the wire form (a stated plain length and a zlib
// stream) and the inflation behind it, with compression bombs, damaged and
// truncated streams and false lengths.
//
// The first byte chooses what the rest of the input is, the second which of
// the module's three compressed messages (1449 PTemplateInfo, 1962
// PZipComponentInfoBig, 1368 PUint32String) reads it:
//   0  a section's wire form, as the network delivers it
//   1  a stated length u32 and plain bytes, which are compressed into a
//      section here (so that the inner fields meet the fuzzer's bytes)
//   2  a stated length u32 and a zlib stream, inflated on their own
//
// Beyond not crashing it checks: inflation succeeds exactly when a
// reference inflation (zlib's streaming interface, read to the end) finds a
// whole stream of at most the stated length, gives the same bytes, and
// never takes more memory than the stated length nor more than the stream
// can inflate to; only sox::UnpackError leaves a decode; a decoded section
// writes back to a section that decodes to the same fields.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "misc/LInfoMiscMessages.h"
#include "sox/CompressedSection.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "wire/LInfoCommonMessages.h"

namespace {

struct Reference {
    bool whole = false;  // the stream ended properly within the limit
    std::string bytes;   // what it inflated to, up to the limit and one byte more
};

// Inflates `stream` with zlib's streaming interface, stopping one byte past
// `limit`.
Reference referenceInflate(const std::string& stream, uint64_t limit) {
    Reference r;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    FUZZ_CHECK(inflateInit(&z) == Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    unsigned char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK && r.bytes.size() <= limit) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        r.bytes.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream stops short
    }
    inflateEnd(&z);
    r.whole = status == Z_STREAM_END && r.bytes.size() <= limit;
    if (r.bytes.size() > limit + 1) r.bytes.resize(static_cast<std::size_t>(limit + 1));
    return r;
}

void inflation(uint32_t plainLength, const std::string& stream) {
    // No stream inflates to more than the bound; reading one byte past it
    // proves the bound holds for this one.
    const uint64_t bound = sox::zip::inflatedSizeBound(stream.size());
    const Reference past = referenceInflate(stream, bound);
    FUZZ_CHECK(past.bytes.size() <= bound);

    const Reference r = referenceInflate(stream, plainLength);
    bool ok = true;
    sox::zip::Inflated out;
    try {
        out = sox::zip::inflateBytes(stream, plainLength);
    } catch (const sox::UnpackError&) {
        ok = false;
    }
    FUZZ_CHECK(ok == r.whole);
    if (!ok) return;
    FUZZ_CHECK(out.size <= plainLength && out.size <= bound);
    FUZZ_CHECK(out.size == r.bytes.size());
    FUZZ_CHECK(out.size == 0 || std::memcmp(out.data.get(), r.bytes.data(), out.size) == 0);
}

template <class Inner>
void section(const std::string& wire) {
    sox::CompressedSection<Inner> s;
    try {
        sox::unpackFromString(s, wire);
    } catch (const sox::UnpackError&) {
        return;
    }
    const sox::Value fields = s.toValue();
    const std::string again = sox::packToString(s);
    sox::CompressedSection<Inner> reread;
    sox::unpackFromString(reread, again);
    FUZZ_CHECK(reread.toValue() == fields);
    const Inner plain = s;  // the inner fields alone
    FUZZ_CHECK(reread.plainLength == sox::packToString(plain).size());
}

void section(uint8_t which, const std::string& wire) {
    switch (which % 3) {
        case 0: section<PTemplateInfo>(wire); break;
        case 1: section<PZipComponentInfoBig>(wire); break;
        default: section<PUint32String>(wire); break;
    }
}

std::string wireForm(uint32_t plainLength, const std::string& stream) {
    PackBuffer buffer;
    sox::Pack pack(buffer);
    pack.push_uint32(plainLength);
    pack.push_varstr32(stream.data(), stream.size());
    return pack.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8() % 3;
    const uint8_t which = in.u8();
    if (mode == 0) {
        const std::string wire = in.rest();
        section(which, wire);
        // The stream inside, when the wire form carries a whole one.
        if (wire.size() >= 8) {
            uint32_t plainLength = 0;
            uint32_t streamLength = 0;
            std::memcpy(&plainLength, wire.data(), 4);
            std::memcpy(&streamLength, wire.data() + 4, 4);
            if (streamLength <= wire.size() - 8) inflation(plainLength, wire.substr(8, streamLength));
        }
    } else if (mode == 1) {
        const uint32_t stated = in.u32();
        const std::string plain = in.rest();
        std::string stream;
        FUZZ_CHECK(sox::zip::deflateBytes(plain, stream));
        inflation(stated, stream);
        section(which, wireForm(stated, stream));
        section(which, wireForm(static_cast<uint32_t>(plain.size()), stream));
    } else {
        const uint32_t stated = in.u32();
        inflation(stated, in.rest());
    }
    return 0;
}
