#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sox/Fields.h"
#include "sox/Unpack.h"

namespace linfo::detail {

// Whether a field of a message's fields() is a text (read as a view).
template <class F>
constexpr bool isTextField() {
    return std::is_same_v<typename F::Wire, sox::Str> || std::is_same_v<typename F::Wire, sox::Str32>;
}

// The number of text fields of a message.
template <class Item>
constexpr std::size_t textFieldCount() {
    std::size_t n = 0;
    sox::forEachField<Item>([&]<class F>(const F&) {
        if constexpr (isTextField<F>()) ++n;
    });
    return n;
}

}  // namespace linfo::detail

// A list answer read in place from its body: the answer message's fields are
// read as its decode reads them, with the same checks (so a short body
// throws the same sox::UnpackError at the same field), but the entries of
// its list are not made into messages: each entry's place in the body and
// its key are kept, and entry(i) reads the entry's numbers into an Item and
// its texts as views of the body's bytes. It is valid while the body is, for
// the call that the frame makes with it (LInfoResHandler), and serves an
// answer whose list goes straight into a table: no entry's texts are copied
// before the table converts them into its rows.
//
// `Answer` is the message (its fields() declares one std::vector<Item> field
// of kind sox::Vec<sox::Msg>); `Key` names the Item's key member. An Item's
// fields must be numbers, flags or texts (sox::UInt, sox::Bool, sox::Str,
// sox::Str32).
template <class Answer, class Item, auto Key>
class LInfoListAnswer {
    // The key may be a member of a part the Item shares with other entries.
    static_assert(std::is_same_v<decltype(std::declval<Item&>().*Key), uint32_t&>, "the key is a uint32_t member");

public:
    // The message it reads (what the frame's answer row names).
    using Message = Answer;

    // The number of text fields of an entry, and the place of a text
    // member among them (the order of the declaration).
    static constexpr std::size_t kTexts = linfo::detail::textFieldCount<Item>();
    static constexpr std::size_t textIndex(std::string Item::*member) {
        std::size_t index = 0;
        std::size_t found = kTexts;
        sox::forEachField<Item>([&]<class F>(const F& f) {
            if constexpr (linfo::detail::isTextField<F>()) {
                if (f.member == member) found = index;
                ++index;
            }
        });
        return found;
    }

    // Reads the whole answer from `u`: throws sox::UnpackError where its
    // decode would.
    explicit LInfoListAnswer(sox::Unpack& u) {
        Answer rest;  // the answer's other fields, read and set aside
        sox::forEachField<Answer>([&](const auto& f) { readAnswerField(u, rest, f); });
    }
    LInfoListAnswer(const LInfoListAnswer&) = delete;
    LInfoListAnswer& operator=(const LInfoListAnswer&) = delete;

    // The entries in the order of the list.
    std::size_t size() const { return m_count; }
    std::span<const uint32_t> keys() const { return std::span<const uint32_t>(m_keyData, m_count); }
    // Where entry i lies in the list's bytes.
    std::size_t place(std::size_t i) const { return m_placeData[i]; }
    // The entry at `place`: its numbers and flags into `item` (its texts are
    // left as they are), its texts into texts[0..kTexts).
    void entryAt(std::size_t place, Item& item, std::string_view* texts) const {
        sox::Unpack u(m_list + place, m_listBytes - place);
        readItem(u, item, texts);
    }
    // Asks for the bytes of the entry at `place` ahead of their use: the
    // three cache lines that an entry of up to 129 bytes touches.
    [[gnu::always_inline]] void prefetchAt(std::size_t place) const {
        const char* p = m_list + place;
        __builtin_prefetch(p);
        __builtin_prefetch(p + 64);
        __builtin_prefetch(p + 128);
    }
    // Where entry i ends in the list's bytes (where entry i + 1 begins).
    std::size_t end(std::size_t i) const { return i + 1 < m_count ? m_placeData[i + 1] : m_listEnd; }
    // The bytes the entries take.
    std::size_t listBytes() const { return m_listEnd; }
    // Asks for the bytes [begin, end) ahead of their use: the cache lines
    // they touch, at most four (the processor's own prefetch follows a
    // longer entry as it is read). Always inlined, as prefetchAt: g++ takes
    // a function that only prefetches for one without effects and drops
    // calls to it (it dropped this one's from the block loop).
    [[gnu::always_inline]] void prefetch(std::size_t begin, std::size_t end) const {
        if (end <= begin) return;
        constexpr std::uintptr_t kLine = 64;
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(m_list + begin) & ~(kLine - 1);
        const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(m_list + end - 1) & ~(kLine - 1);
        const std::uintptr_t lines = (last - first) / kLine + 1;
        const char* p = reinterpret_cast<const char*>(first);
        __builtin_prefetch(p);
        if (lines > 1) __builtin_prefetch(p + kLine);
        if (lines > 2) __builtin_prefetch(p + 2 * kLine);
        if (lines > 3) __builtin_prefetch(p + 3 * kLine);
    }

private:
    template <class F>
    static constexpr bool isText() {
        return linfo::detail::isTextField<F>();
    }

    // One entry's fields, as Msg::get of an Item reads them, walked by the
    // field visitor over the Item's own declaration; inlined whole into one
    // straight run of loads and checks.
    [[gnu::flatten]] static void readItem(sox::Unpack& u, Item& item, std::string_view* texts) {
        std::size_t text = 0;
        sox::forEachField<Item>([&]<class F>(const F& f) {
            using W = typename F::Wire;
            if ((f.flags & sox::kOptional) && u.remaining() == 0) {
                if constexpr (isText<F>()) {
                    texts[text++] = std::string_view();
                } else {
                    f.of(item) = typename F::MemberType{};
                }
                return;
            }
            if constexpr (std::is_same_v<W, sox::Str>) {
                texts[text++] = u.pop_varstr();
            } else if constexpr (std::is_same_v<W, sox::Str32>) {
                texts[text++] = u.pop_varstr32();
            } else {
                static_assert(std::is_same_v<W, sox::Bool> || std::is_arithmetic_v<typename F::MemberType>,
                              "an entry's fields are numbers, flags or texts");
                W::get(u, f.of(item));
            }
        });
    }

    template <class F>
    void readAnswerField(sox::Unpack& u, Answer& rest, const F& f) {
        using W = typename F::Wire;
        if ((f.flags & sox::kOptional) && u.remaining() == 0) return;
        if constexpr (std::is_same_v<typename F::MemberType, std::vector<Item>>) {
            static_assert(std::is_same_v<W, sox::Vec<sox::Msg>>, "the list is a counted run of entries");
            readList(u);
        } else {
            W::get(u, f.of(rest));
        }
    }

    // As Vec<Msg>::get: the count, then each entry; room for the places is
    // made only for a count the remaining bytes can hold.
    [[gnu::flatten]] void readList(sox::Unpack& u) {
        const uint32_t n = u.pop_uint32();
        m_list = u.data();
        const std::size_t start = u.remaining();
        constexpr std::size_t least = Item::minWireSize();
        static_assert(least > 0, "a list entry must take at least one byte on the wire");
        // A short list is kept in the object itself, a longer one in
        // vectors.
        const bool inPlace = n <= kInPlace;
        if (!inPlace && n <= u.remaining() / least) {
            m_keys.reserve(n);
            m_places.reserve(n);
        }
        Item item;
        std::string_view texts[kTexts > 0 ? kTexts : 1];
        for (uint32_t i = 0; i < n; ++i) {
            const std::size_t place = start - u.remaining();
            readItem(u, item, texts);
            if (inPlace) {
                m_inPlaceKeys[i] = item.*Key;
                m_inPlacePlaces[i] = place;
            } else {
                m_keys.push_back(item.*Key);
                m_places.push_back(place);
            }
            ++m_count;
        }
        m_keyData = inPlace ? m_inPlaceKeys : m_keys.data();
        m_placeData = inPlace ? m_inPlacePlaces : m_places.data();
        m_listBytes = start;
        m_listEnd = start - u.remaining();
    }

    const char* m_list = nullptr;
    std::size_t m_listBytes = 0;
    std::size_t m_listEnd = 0;  // the bytes the entries take
    static constexpr std::size_t kInPlace = 16;
    std::size_t m_count = 0;
    const uint32_t* m_keyData = nullptr;
    const std::size_t* m_placeData = nullptr;
    uint32_t m_inPlaceKeys[kInPlace];
    std::size_t m_inPlacePlaces[kInPlace];
    std::vector<uint32_t> m_keys;
    std::vector<std::size_t> m_places;
};
