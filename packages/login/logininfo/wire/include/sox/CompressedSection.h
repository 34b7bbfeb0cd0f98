#pragma once

/// \file
/// A message whose fields travel zlib-compressed. CompressedSection<Inner> is
/// an Inner (the decoded fields are simply Inner's fields, and dumps show
/// them), whose wire form is
///
/// \code{.unparsed}
///   uint32    plainLength  the length of Inner's encoding before compression
///   varstr32  compressed   the zlib stream of that encoding (header, deflate
///                          data, Adler-32 trailer, as compress2 writes it)
/// \endcode
///
/// and nothing else.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sox/Export.h"
#include "sox/Fields.h"
#include "sox/Inflater.h"
#include "sox/Marshallable.h"
#include "sox/PackBuffer.h"
#include "sox/PacketError.h"

namespace sox {
namespace zip {

/// compress2 at level 1 of `plain` into an area of compressBound bytes. On
/// success `out` becomes the stream and true is returned; on failure `out`
/// keeps its content and false is returned.
LINFOWIRE_API bool deflateBytes(std::string_view plain, std::string& out);

namespace detail {

// Inner's fields are read straight from the inflater, each into the member
// that keeps it: a text is inflated into its string, a list of numbers into
// its vector's elements, so that no inflated area is copied again. A kind
// that cannot be read so (a nested message, a map, an optional field) ends
// the straight reading: what is left of the stream is inflated into one
// area and the remaining fields are read from it as usual.
//
// Each read fails as the pop of an Unpack over the same bytes would, with
// the same text: the reading gives the same fields and errors as decoding
// the whole inflated area.

/// Whether kind W reads member type M straight from the inflater.
template <class W, class M>
struct Straight : std::false_type {};
template <class T, class M>
struct Straight<UInt<T>, M> : std::true_type {};
template <class M>
struct Straight<Bool, M> : std::true_type {};
template <>
struct Straight<Str, std::string> : std::true_type {};
template <>
struct Straight<Str32, std::string> : std::true_type {};
/// The elements' bytes are the wire's when the host is little-endian (and
/// the elements are integers of the wire's width, not bool, whose bytes
/// must be 0 or 1).
template <class T, class E, class A>
struct Straight<Vec<UInt<T>>, std::vector<E, A>>
    : std::bool_constant<std::endian::native == std::endian::little && std::is_integral_v<E> &&
                         !std::is_same_v<E, bool> && sizeof(E) == sizeof(T)> {};

/// Fails as a pop over no bytes does.
template <class T>
[[noreturn]] void failUint() {
    Unpack none(nullptr, 0);
    (void)sox::detail::popUint<T>(none);
    throwUnpackError("unreachable");
}
[[noreturn]] inline void failBytes(std::size_t n) {
    Unpack none(nullptr, 0);
    (void)none.pop_fetch_ptr(n);
    throwUnpackError("unreachable");
}

/// A count or number of sizeof(T) bytes; fails as its pop when fewer come.
template <class T>
T readUint(Inflater& in) {
    unsigned char bytes[sizeof(T)];
    Unpack u(bytes, in.read(bytes, sizeof bytes));
    return sox::detail::popUint<T>(u);
}

/// A text of a Count-wide length straight into its string. The length is
/// checked against what the stream may still inflate to before the string
/// grows, so the string never grows past the budget.
template <class Count>
void readText(Inflater& in, std::string& m) {
    const std::size_t n = readUint<Count>(in);
    if (n > in.left()) failBytes(n);
    m.resize(n);
    if (in.read(m.data(), n) != n) {
        m.clear();
        failBytes(n);
    }
}

/// How kind W reads straight from the inflater (where Straight says so).
template <class W>
struct StraightRead;
template <class T>
struct StraightRead<UInt<T>> {
    template <class M>
    static void read(Inflater& in, M& m) {
        m = static_cast<M>(readUint<T>(in));
    }
};
template <>
struct StraightRead<Bool> {
    template <class M>
    static void read(Inflater& in, M& m) {
        m = static_cast<M>(readUint<uint8_t>(in) != 0);
    }
};
template <>
struct StraightRead<Str> {
    static void read(Inflater& in, std::string& m) { readText<uint16_t>(in, m); }
};
template <>
struct StraightRead<Str32> {
    static void read(Inflater& in, std::string& m) { readText<uint32_t>(in, m); }
};
/// A count, then the elements' bytes straight into the vector, sized first
/// to the count once the stream may still inflate to that many.
template <class T>
struct StraightRead<Vec<UInt<T>>> {
    template <class V>
    static void read(Inflater& in, V& m) {
        const uint64_t n = readUint<uint32_t>(in);
        const uint64_t bytes = n * sizeof(T);
        if (bytes > in.left()) failUint<T>();
        m.resize(static_cast<std::size_t>(n));
        if (in.read(m.data(), static_cast<std::size_t>(bytes)) != bytes) {
            m.clear();
            failUint<T>();
        }
    }
};

/// Whether Inner's own fields can be walked here: a message of the field
/// machinery with nothing before its fields.
template <class M>
concept Walkable = sox::detail::PlainMessage<M> && std::is_same_v<typename M::SoxMessageBase, Marshallable>;

/// `readWhole` reads Inner's own fields (not the section's override) from an
/// area; the section passes it from its own scope, where the name of its
/// template parameter cannot be taken for a base class of Inner that has the
/// same name (a member access `m.Inner::` would look Inner up in the
/// message's scope too).
template <class Inner, class ReadWhole>
void inflateFields(Inner& m, Inflater& in, ReadWhole&& readWhole) {
    std::unique_ptr<unsigned char[]> area;
    std::optional<Unpack> rest;
    const auto toArea = [&] {
        area = std::make_unique_for_overwrite<unsigned char[]>(in.left());
        const std::size_t n = in.read(area.get(), in.left());
        rest.emplace(area.get(), n);
    };
    if constexpr (Walkable<Inner>) {
        // One copy of this walk per message type, whose fields' flags are
        // constants: its branches are left out of the coverage report as
        // those of Message's own walks are. GCOVR_EXCL_BR_START
        sox::detail::forEachField<Inner>(sox::detail::kFields<Inner>, [&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            using W = typename F::Wire;
            auto& member = m.*(f.member);
            if (!rest) {
                if constexpr (Straight<W, typename F::MemberType>::value) {
                    if (!(f.flags & kOptional)) {
                        StraightRead<W>::read(in, member);
                        return;
                    }
                }
                toArea();
            }
            if ((f.flags & kOptional) && rest->remaining() == 0) return;
            W::get(*rest, member);
        });
        // GCOVR_EXCL_BR_STOP
    } else {
        toArea();
        readWhole(*rest);
    }
}

}  // namespace detail
}  // namespace zip

/// A message of Inner's fields that travel zlib-compressed (see the file's
/// description for the wire form).
template <class Inner>
class CompressedSection : public Inner {
public:
    /// As last read from the wire.
    uint32_t plainLength = 0;
    /// The zlib stream last read from the wire (marshal writes it again should
    /// compression fail).
    std::string compressed;

    /// Encodes Inner's fields, compresses them at level 1 and writes the
    /// section. Should compression fail, the stream last read is written.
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

    /// The least number of bytes a section takes on the wire: the two lengths.
    static constexpr std::size_t minWireSize() { return 8; }

    /// Reads the section and decodes Inner's fields as the stream inflates,
    /// from the bytes actually inflated, which may be fewer than plainLength;
    /// a text is inflated straight into its member. Bytes that Inner does not
    /// read are inflated and dropped: the stream must still end whole within
    /// plainLength, and a damaged stream reports "unzip error" before any
    /// error of the fields. A plainLength above the inflate budget is refused
    /// (zip::kOverBudget) before anything is allocated.
    void unmarshal(Unpack& unpack) override {
        plainLength = unpack.pop_uint32();
        std::string_view stream = unpack.pop_varstr32();
        zip::Inflater inflater(stream, plainLength);
        compressed.assign(stream.data(), stream.size());
        if (compressed.empty()) throw UnpackError("zip data is zero");
        try {
            zip::detail::inflateFields(static_cast<Inner&>(*this), inflater,
                                       [this](Unpack& rest) { Inner::unmarshal(rest); });
        } catch (const UnpackError&) {
            inflater.finish();
            throw;
        }
        inflater.finish();
    }
};

}  // namespace sox
