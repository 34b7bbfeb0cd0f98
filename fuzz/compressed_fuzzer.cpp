// Compressed sections: the wire form (a stated plain length and a zlib
// stream) and the inflation behind it, with compression bombs, damaged and
// truncated streams and false lengths.
//
// The first byte chooses what the rest of the input is, the second which of
// the module's three compressed messages (1449 PTemplateInfo, 1962
// PZipComponentInfoBig, 1368 PUint32String) reads it (the second byte modulo
// 3) and, when its high bit is set, a small inflate budget for the input (1
// byte to 168 KiB in steps of 4 KiB, from the other bits) instead of the
// default:
//   0  a section's wire form, as the network delivers it
//   1  a stated length u32 and plain bytes, which are compressed into a
//      section here (so that the inner fields meet the fuzzer's bytes)
//   2  a stated length u32 and a zlib stream, inflated on their own
//
// Beyond not crashing it checks: a stated length above the budget is
// refused ("zip data over budget"); within it, inflation succeeds exactly
// when a reference inflation (zlib's streaming interface, read to the end)
// finds a whole stream of at most the stated length, gives the same bytes,
// and never takes more memory than the stated length nor more than the
// stream can inflate to; nothing inflated exceeds the budget; only
// sox::UnpackError leaves a decode; a section, read as it inflates, decodes
// to the fields (or fails with the error) of its inner message read from
// the whole inflated area; a decoded section writes back to a section that
// decodes to the same fields.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "protocol/LInfoMiscMessages.h"
#include "sox/CompressedSection.h"
#include "sox/Inflater.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "protocol/LInfoCommonMessages.h"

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

    const std::size_t budget = sox::zip::inflateBudget();
    bool ok = true;
    std::string error;
    sox::zip::Inflated out;
    try {
        out = sox::zip::inflateBytes(stream, plainLength);
    } catch (const sox::UnpackError& e) {
        ok = false;
        error = e.what();
    }
    if (plainLength > budget) {
        FUZZ_CHECK(!ok && error == sox::zip::kOverBudget);
        return;
    }
    const Reference r = referenceInflate(stream, plainLength);
    FUZZ_CHECK(ok == r.whole);
    if (!ok) return;
    FUZZ_CHECK(out.size <= plainLength && out.size <= bound && out.size <= budget);
    FUZZ_CHECK(out.size == r.bytes.size());
    FUZZ_CHECK(out.size == 0 || std::memcmp(out.data.get(), r.bytes.data(), out.size) == 0);
}

// The section's error (empty when it decodes), read the old way: the whole
// stream inflated into one area first, then Inner's fields read from it.
template <class Inner>
std::string readWhole(const std::string& wire, Inner& out) {
    try {
        sox::Unpack u(wire.data(), wire.size());
        const uint32_t plainLength = u.pop_uint32();
        const std::string_view stream = u.pop_varstr32();
        if (plainLength > sox::zip::inflateBudget()) return sox::zip::kOverBudget;
        if (stream.empty()) return "zip data is zero";
        const sox::zip::Inflated plain = sox::zip::inflateBytes(stream, plainLength);
        sox::Unpack inner(plain.data.get(), plain.size);
        out.Inner::unmarshal(inner);
    } catch (const sox::UnpackError& e) {
        return e.what();
    }
    return std::string();
}

// The bytes of a decoded message's texts, as its value tree holds them.
std::size_t heldBytes(const sox::Value& v) {
    std::size_t n = v.bytes.size();
    for (const sox::Value& item : v.items) n += heldBytes(item);
    for (const auto& field : v.fields) n += heldBytes(field.second);
    return n;
}

template <class Inner>
void section(const std::string& wire) {
    Inner whole;
    const std::string expected = readWhole(wire, whole);
    sox::CompressedSection<Inner> s;
    std::string error;
    try {
        sox::unpackFromString(s, wire);
    } catch (const sox::UnpackError& e) {
        error = e.what();
    }
    FUZZ_CHECK(error == expected);
    if (!error.empty()) return;
    const sox::Value fields = s.toValue();
    FUZZ_CHECK(fields == whole.toValue());
    // Nothing inflated exceeds the budget.
    FUZZ_CHECK(s.plainLength <= sox::zip::inflateBudget());
    FUZZ_CHECK(heldBytes(fields) <= sox::zip::inflateBudget());
    const std::string again = sox::packToString(s);
    sox::CompressedSection<Inner> reread;
    sox::unpackFromString(reread, again);
    FUZZ_CHECK(reread.toValue() == fields);
    const Inner plain = s;  // the inner fields alone
    FUZZ_CHECK(reread.plainLength == sox::packToString(plain).size());
}

void section(uint8_t which, const std::string& wire) {
    switch (which % 3) {
        case 0:
            section<PTemplateInfo>(wire);
            break;
        case 1:
            section<PZipComponentInfoBig>(wire);
            break;
        default:
            section<PUint32String>(wire);
            break;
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
    // The budget of this input; the default comes back for the next one.
    struct Budget {
        explicit Budget(uint8_t which) {
            sox::zip::setInflateBudget((which & 0x80) ? 1 + std::size_t{(which & 0x7Fu) / 3u} * 4096
                                                      : sox::zip::kDefaultInflateBudget);
        }
        ~Budget() { sox::zip::setInflateBudget(sox::zip::kDefaultInflateBudget); }
    } budget(which);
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
