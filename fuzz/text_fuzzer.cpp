// The text conversions between the application form (UTF-16) and the
// network form (UTF-8): ProtoA2U::net2app (both forms) and app2net.
//
// The first byte chooses what the rest is: even, bytes of network text,
// after a byte that tells how many UTF-16 units of the input go first as the
// earlier content of the string that the second form of net2app fills; odd,
// UTF-16 code units (little-endian pairs of bytes; an odd last byte is
// dropped).
//
// Beyond not crashing it checks against the reference definitions of Utf.h:
// what goes in valid comes back equal (UTF-8 -> UTF-16 -> UTF-8 and
// UTF-16 -> UTF-8 -> UTF-16) and equals the reference conversion; what
// goes in invalid never throws, comes out well formed with U+FFFD in place
// of what was invalid (an unpaired surrogate gives exactly one), and
// converts back and forth unchanged from then on; both forms of net2app
// give the same text whatever the output string held before.

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Utf.h"
#include "protocomm/ProtoA2U.h"

namespace {

bool wellFormed(const std::u16string& t) {
    bool ok = false;
    fuzz::decodeUtf16(t, ok);
    return ok;
}

void fromNetwork(const std::string& bytes, const std::u16string& previous) {
    const std::u16string text = ProtoA2U::net2app(bytes);
    std::u16string reused = previous;
    ProtoA2U::net2app(bytes, reused);
    FUZZ_CHECK(reused == text);
    FUZZ_CHECK(wellFormed(text));
    const std::string back = ProtoA2U::app2net(text);
    FUZZ_CHECK(fuzz::validUtf8(back));

    if (auto cps = fuzz::decodeUtf8(bytes)) {
        FUZZ_CHECK(text == fuzz::encodeUtf16(*cps));
        FUZZ_CHECK(back == bytes);
    } else {
        FUZZ_CHECK(text.find(u'\uFFFD') != std::u16string::npos);
        FUZZ_CHECK(text.size() <= bytes.size());
        // From here on the text is valid and goes back and forth unchanged.
        FUZZ_CHECK(ProtoA2U::net2app(back) == text);
    }
    // Every byte that is ASCII stands for itself: the ASCII characters of
    // the result are the ASCII bytes of the input, in order.
    std::string asciiIn;
    std::string asciiOut;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) asciiIn.push_back(c);
    }
    for (char16_t u : text) {
        if (u < 0x80) asciiOut.push_back(static_cast<char>(u));
    }
    FUZZ_CHECK(asciiIn == asciiOut);
}

void fromApplication(const std::u16string& text) {
    const std::string bytes = ProtoA2U::app2net(text);
    bool ok = false;
    const std::u32string cps = fuzz::decodeUtf16(text, ok);
    FUZZ_CHECK(bytes == fuzz::encodeUtf8(cps));
    FUZZ_CHECK(fuzz::validUtf8(bytes));
    const std::u16string back = ProtoA2U::net2app(bytes);
    if (ok) {
        FUZZ_CHECK(back == text);
    } else {
        FUZZ_CHECK(back == fuzz::encodeUtf16(cps));
        FUZZ_CHECK(ProtoA2U::app2net(back) == bytes);
    }
}

std::u16string units(const std::string& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8();
    if (mode % 2 == 0) {
        const std::u16string previous = units(in.bytes(in.u8() % 16 * 2u));
        fromNetwork(in.rest(), previous);
    } else {
        fromApplication(units(in.rest()));
    }
    return 0;
}
