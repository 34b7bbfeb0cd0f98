// The unpack primitives, PropSet, and the decoding of every message the
// module sends or receives.
//
// The first byte chooses what the rest of the input is:
//   0  a program: a count u8, that many operation bytes, then the bytes
//      that sox::Unpack reads (pop_uint8/16/32/64, pop_bool, pop_fetch_ptr,
//      pop_varstr, pop_varstr32)
//   1  a key u16 to look up, then the wire form of a PropSet
//   2  a URI u32 and a body, decoded with the message class the catalog
//      lists for that URI (a request class when the URI is odd in the
//      selector byte that follows, else a response class)
//
// Beyond not crashing it checks: every pop gives the little-endian value a
// reference reading gives, succeeds exactly when enough bytes remain and
// consumes nothing when it fails; only sox::UnpackError leaves a decode; a
// PropSet holds what an independent reading of its bytes holds (the last
// value of a repeated key), writes back ascending and decodes back the same,
// and its accessors agree with their definitions; a decoded message
// marshals to bytes that decode to the same fields, rebuilds from its value
// tree, and marshals the same way twice.

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "protocol/LInfoMessageCatalog.h"
#include "protocomm/ProtoA2U.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "sox/PropSet.h"
#include "sox/Unpack.h"

namespace {

uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return v;
}

void program(fuzz::Input& in) {
    const uint8_t count = in.u8();
    const std::string ops = in.bytes(count);
    const std::string data = in.rest();
    sox::Unpack u(data.data(), data.size());
    std::size_t at = 0;  // the reference position
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const auto op = static_cast<uint8_t>(ops[i]);
        const std::size_t left = data.size() - at;
        FUZZ_CHECK(u.remaining() == left);
        FUZZ_CHECK(u.data() == data.data() + at);
        // The bytes the operation needs, and its reference value.
        std::size_t need = 0;
        std::size_t consumed = 0;
        switch (op % 8) {
            case 0:
                need = consumed = 1;
                break;
            case 1:
                need = consumed = 2;
                break;
            case 2:
                need = consumed = 4;
                break;
            case 3:
                need = consumed = 8;
                break;
            case 4:
                need = consumed = 1;
                break;
            case 5:
                need = consumed = op / 8;
                break;
            case 6:
                need = 2;
                if (left >= 2) need = consumed = 2 + littleEndian(data, at, 2);
                break;
            default:
                need = 4;
                if (left >= 4) need = consumed = 4 + littleEndian(data, at, 4);
                break;
        }
        const bool fits = need <= left;
        try {
            switch (op % 8) {
                case 0:
                    FUZZ_CHECK(u.pop_uint8() == littleEndian(data, at, 1));
                    break;
                case 1:
                    FUZZ_CHECK(u.pop_uint16() == littleEndian(data, at, 2));
                    break;
                case 2:
                    FUZZ_CHECK(u.pop_uint32() == littleEndian(data, at, 4));
                    break;
                case 3:
                    FUZZ_CHECK(u.pop_uint64() == littleEndian(data, at, 8));
                    break;
                case 4:
                    FUZZ_CHECK(u.pop_bool() == (data[at] != 0));
                    break;
                case 5:
                    FUZZ_CHECK(u.pop_fetch_ptr(op / 8) == data.data() + at);
                    break;
                case 6: {
                    std::string_view s = u.pop_varstr();
                    FUZZ_CHECK(s.data() == data.data() + at + 2 && s.size() == consumed - 2);
                    break;
                }
                default: {
                    std::string_view s = u.pop_varstr32();
                    FUZZ_CHECK(s.data() == data.data() + at + 4 && s.size() == consumed - 4);
                    break;
                }
            }
            FUZZ_CHECK(fits);
            at += consumed;
        } catch (const sox::UnpackError&) {
            FUZZ_CHECK(!fits);
        }
        FUZZ_CHECK(u.remaining() == data.size() - at);
    }
}

// An independent reading of a PropSet's bytes: the entries, and how many
// bytes they took; no value when the bytes end too early.
bool referenceProps(std::string_view bytes, std::map<uint16_t, std::string>& props, std::size_t& used) {
    std::size_t at = 0;
    auto take = [&](std::size_t n) { return bytes.size() - at >= n; };
    if (!take(4)) return false;
    const uint64_t count = littleEndian(bytes, at, 4);
    at += 4;
    for (uint64_t i = 0; i < count; ++i) {
        if (!take(4)) return false;
        const auto key = static_cast<uint16_t>(littleEndian(bytes, at, 2));
        const std::size_t length = littleEndian(bytes, at + 2, 2);
        at += 4;
        if (!take(length)) return false;
        props[key] = std::string(bytes.substr(at, length));
        at += length;
    }
    used = at;
    return true;
}

uint32_t referenceNumber(std::string_view s) {
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        v = (v * 10 + static_cast<uint64_t>(c - '0')) % (uint64_t{1} << 32);
    }
    return static_cast<uint32_t>(v);
}

void propSet(fuzz::Input& in) {
    const uint16_t absent = in.u16();
    const std::string bytes = in.rest();
    std::map<uint16_t, std::string> expected;
    std::size_t used = 0;
    const bool readable = referenceProps(bytes, expected, used);

    PropSet props;
    sox::Unpack u(bytes.data(), bytes.size());
    try {
        props.unmarshal(u);
    } catch (const sox::UnpackError&) {
        FUZZ_CHECK(!readable);
        return;
    }
    FUZZ_CHECK(readable);
    FUZZ_CHECK(props.props == expected);
    FUZZ_CHECK(u.remaining() == bytes.size() - used);

    // Written back in ascending key order, one entry per key.
    const std::string again = sox::packToString(props);
    std::map<uint16_t, std::string> reread;
    std::size_t rereadUsed = 0;
    FUZZ_CHECK(referenceProps(again, reread, rereadUsed) && rereadUsed == again.size() && reread == expected);
    std::size_t at = 4;
    int previous = -1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto key = static_cast<int>(littleEndian(again, at, 2));
        FUZZ_CHECK(key > previous);
        previous = key;
        at += 4 + littleEndian(again, at + 2, 2);
    }

    std::ostringstream trace;
    props.trace(trace);
    std::string expectedTrace;
    for (const auto& [key, value] : expected) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(key));
        expectedTrace += std::string("(") + hex + "," + value + ")\n";
    }
    FUZZ_CHECK(trace.str() == expectedTrace);
    for (const auto& [key, value] : expected) {
        FUZZ_CHECK(props.has(key));
        FUZZ_CHECK(props.get(key) == value);
        FUZZ_CHECK(props.getNumber(key, 7) == referenceNumber(value));
        FUZZ_CHECK(PropSet::readNumber(value) == referenceNumber(value));
        FUZZ_CHECK(props.getText(key) == ProtoA2U::net2app(value));
    }
    if (!expected.count(absent)) {
        FUZZ_CHECK(!props.has(absent) && props.get(absent).empty() && props.getNumber(absent, 7) == 7 &&
                   props.getText(absent).empty());
    }
}

const std::vector<const LInfoMessageCatalog::Entry*>& entries(bool requests) {
    static const auto build = [](bool req) {
        const LInfoMessageCatalog& catalog = LInfoMessageCatalog::instance();
        std::vector<const LInfoMessageCatalog::Entry*> out;
        for (uint32_t uri : req ? catalog.requestUris() : catalog.responseUris()) {
            out.push_back(req ? catalog.request(uri) : catalog.response(uri));
        }
        return out;
    };
    static const std::vector<const LInfoMessageCatalog::Entry*> requestEntries = build(true);
    static const std::vector<const LInfoMessageCatalog::Entry*> responseEntries = build(false);
    return requests ? requestEntries : responseEntries;
}

void message(fuzz::Input& in) {
    const uint32_t uri = in.u32();
    const bool request = (in.u8() & 1) != 0;
    const auto& list = entries(request);
    const LInfoMessageCatalog& catalog = LInfoMessageCatalog::instance();
    const LInfoMessageCatalog::Entry* entry = request ? catalog.request(uri) : catalog.response(uri);
    if (!entry) entry = list[uri % list.size()];
    const std::string body = in.rest();

    std::unique_ptr<sox::Marshallable> m = entry->make();
    try {
        sox::unpackFromString(*m, body);
    } catch (const sox::UnpackError&) {
        return;
    }
    const sox::Value fields = m->toValue();
    const std::string written = sox::packToString(*m);

    std::unique_ptr<sox::Marshallable> reread = entry->make();
    sox::unpackFromString(*reread, written);  // throws, and so fails the run, if it cannot be read
    FUZZ_CHECK(reread->toValue() == fields);
    FUZZ_CHECK(sox::packToString(*reread) == written);

    std::unique_ptr<sox::Marshallable> rebuilt = entry->make();
    rebuilt->fromValue(fields);
    FUZZ_CHECK(rebuilt->toValue() == fields);
    (void)sox::toText(fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    switch (in.u8() % 3) {
        case 0:
            program(in);
            break;
        case 1:
            propSet(in);
            break;
        default:
            message(in);
            break;
    }
    return 0;
}
