#pragma once

// Builds the user-interface request records of LInfoRequests.h from the
// bytes of a fuzz input, as response_fuzzer's request step reads them:
//
//   which u8        the request: the id kIds[which % kCount] (every id the
//                   module registers); 0xFE an id the module does not know
//                   (u32, taken as it is unless it is a known one); 0xFF a
//                   null record
//   the fields      in record order: a number as u32 (u16 and u8 fields
//                   take the low bits), a UTF-16 text as u8 count of code
//                   units and the units (u16 each, surrogates unpaired or
//                   not as they come), a byte string as u8 length and bytes;
//                   a pointer field first reads a u8 whose low bit set makes
//                   it null, else it points at what follows (a byte string;
//                   a list: u8 count and its entries; the update message of
//                   91012: a property set of u8 count entries of u16 key and
//                   byte string)
//
// The record and everything its pointers address live in the builder until
// the next build.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "FuzzSupport.h"
#include "logininfo/LInfoRecords.h"
#include "sox/PropSet.h"

namespace fuzz {

class RequestBuilder {
public:
    // Every request id the module registers (the rows of the request table,
    // logininfo/LInfoRecords.h), in the order of the `which` byte.
    static constexpr uint32_t kIds[] = {
#define FUZZ_REQUEST_ID(id_, ...) linfo::req::id_,
        LINFO_UI_REQUESTS(FUZZ_REQUEST_ID)
#undef FUZZ_REQUEST_ID
    };
    // Also the modulus for the selector byte, so the table's size is part of the input format.
    // With 46 entries, selector 46 wraps to 91000; with a 47th appended it would choose the new id
    // instead. Inserting in the middle shifts the meaning of the smaller selectors as well.
    static constexpr std::size_t kCount = sizeof(kIds) / sizeof(kIds[0]);
    // This value and kNull are tested before the modulo, which leaves 0 to 253 as table selectors.
    // The table can therefore hold at most 254 ids before the last ones become unreachable.
    static constexpr uint8_t kUnknown = 0xFE;
    static constexpr uint8_t kNull = 0xFF;

    // Keeps the unknown-id path from labelling a bare LInfoRequest with an id whose handler
    // expects a larger record.
    static bool known(uint32_t id) {
        for (uint32_t k : kIds) {
            if (k == id) return true;
        }
        return false;
    }

    // The record the input describes; null for a null record. `id` is set to
    // the record's id (0 for a null record).
    const void* build(Input& in, uint32_t& id) {
        // Runs before any byte is read, so even a null record releases what the previous build
        // returned.
        clear();
        const uint8_t which = in.u8();
        if (which == kNull) {
            // An id of 0 does not by itself mean a null record, because the unknown-id path can
            // also produce 0 with a real record. The returned pointer tells them apart.
            id = 0;
            return nullptr;
        }
        if (which == kUnknown) {
            id = in.u32();
            // 0 is not in kIds, so the replacement is itself an unknown id. An input that ends
            // right after the selector gets 0 too.
            if (known(id)) id = 0;  // a record that short would be read past its end
            auto& r = make<LInfoRequest>();
            r.id = id;
            return &r;
        }
        // Selectors above the table wrap round: 253 % 46 is 23, which picks 91023.
        id = kIds[which % kCount];
        return fill(id, in);
    }

private:
    // Creates the record as its concrete type and makes it the current one, destroying any record
    // held before. A second call within one build would therefore invalidate the reference from
    // the first.
    template <class R>
    R& make() {
        auto p = std::make_shared<R>();
        R& r = *p;
        // Moving the pointer hands over ownership without moving the object, so r stays valid. The
        // shared_ptr<void> keeps the deleter made for R, so the right destructor runs although the
        // type is erased.
        m_record = std::move(p);
        return r;
    }
    // The record goes first because its fields may point into the containers emptied after it.
    void clear() {
        m_record.reset();
        m_strings.clear();
        m_numbers.clear();
        m_items.clear();
        m_messages.clear();
    }

    static std::u16string u16text(Input& in) {
        std::u16string out(in.u8(), u'\0');
        for (char16_t& c : out) c = in.u16();
        return out;
    }
    static std::string bytes(Input& in) { return in.bytes(in.u8()); }
    bool null(Input& in) { return (in.u8() & 1) != 0; }
    const std::string* text(Input& in) {
        if (null(in)) return nullptr;
        m_strings.push_back(bytes(in));
        return &m_strings.back();
    }
    const std::vector<uint32_t>* numbers(Input& in) {
        if (null(in)) return nullptr;
        std::vector<uint32_t> v(in.u8());
        for (uint32_t& n : v) n = in.u32();
        m_numbers.push_back(std::move(v));
        return &m_numbers.back();
    }
    const std::vector<LInfoComponentItem>* items(Input& in) {
        if (null(in)) return nullptr;
        std::vector<LInfoComponentItem> v(in.u8());
        for (LInfoComponentItem& item : v) readFields(item, in);
        m_items.push_back(std::move(v));
        return &m_items.back();
    }
    const sox::Marshallable* message(Input& in) {
        if (null(in)) return nullptr;
        auto props = std::make_unique<PropSet>();
        for (unsigned n = in.u8(); n > 0; --n) {
            const uint16_t key = in.u16();
            props->set(key, bytes(in));
        }
        m_messages.push_back(std::move(props));
        return m_messages.back().get();
    }

    // A field of a record or list entry, by its type.
    template <class Member>
    void read(Member& out, Input& in) {
        if constexpr (std::is_same_v<Member, uint64_t>) {
            out = in.u64();
        } else if constexpr (std::is_same_v<Member, uint32_t> || std::is_same_v<Member, uint16_t> ||
                             std::is_same_v<Member, uint8_t>) {
            out = static_cast<Member>(in.u32());
        } else if constexpr (std::is_same_v<Member, std::u16string>) {
            out = u16text(in);
        } else if constexpr (std::is_same_v<Member, std::string>) {
            out = bytes(in);
        } else if constexpr (std::is_same_v<Member, const std::string*>) {
            out = text(in);
        } else if constexpr (std::is_same_v<Member, const std::vector<uint32_t>*>) {
            out = numbers(in);
        } else if constexpr (std::is_same_v<Member, const std::vector<LInfoComponentItem>*>) {
            out = items(in);
        } else if constexpr (std::is_same_v<Member, const sox::Marshallable*>) {
            out = message(in);
        } else {
            static_assert(sizeof(Member) == 0, "the fuzzer builds no field of this type");
        }
    }
    template <class R>
    void readFields(R& r, Input& in) {
        std::apply([&](auto... field) { (read(r.*field.member, in), ...); }, R::fields());
    }

    template <class R>
    const void* fillRecord(Input& in) {
        R& r = make<R>();
        readFields(r, in);
        return &r;
    }
    template <class... R>
    const void* fillOneOf(uint32_t id, Input& in, std::tuple<R...>*) {
        const void* built = nullptr;
        (void)((id == R::kId && (built = fillRecord<R>(in), true)) || ...);
        return built;
    }

    const void* fill(uint32_t id, Input& in) {
        if (const void* built = fillOneOf(id, in, static_cast<linfo::RequestRecords*>(nullptr))) return built;
        fail("a request id without a builder", __FILE__, __LINE__);
    }

    std::shared_ptr<void> m_record;
    // Deques rather than vectors: push_back on a deque leaves references to existing elements
    // valid, while a growing vector could move its elements and leave a pointer already stored in
    // the record dangling.
    std::deque<std::string> m_strings;
    std::deque<std::vector<uint32_t>> m_numbers;
    std::deque<std::vector<LInfoComponentItem>> m_items;
    // The sets are held by pointer, so each has its own fixed address whatever the container does.
    std::deque<std::unique_ptr<PropSet>> m_messages;
};

}  // namespace fuzz
