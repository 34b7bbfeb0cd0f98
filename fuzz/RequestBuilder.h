/*
 * Turns a stretch of fuzz input into one typed request record at a time, by value or by pointer
 * into storage the builder owns. A build drops the previous record, picks an id from the first
 * byte, then hands the input to a switch that allocates the record type for that id and reads its
 * fields in a fixed order. Small helpers read one field shape each and park whatever a record
 * field points at in per-type containers. Reads past the end give zeros or empty strings, so a
 * truncated input still yields a complete record. Since all state is replaced on the next build, a
 * record must be used before build is called again.
 */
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
#include <vector>

#include "FuzzSupport.h"
#include "logininfo/LInfoRequests.h"
#include "sox/PropSet.h"

namespace fuzz {

// One builder holds one live record. The pointer returned by build and those inside the record are
// borrowed: callers must not free them, and they dangle after the next build or once the builder
// is destroyed.
class RequestBuilder {
public:
    // Every request id the module registers, in the order of the `which` byte.
    static constexpr uint32_t kIds[] = {
        91000, 91001, 91002, 91003, 91004, 91005, 91006, 91007, 91008, 91009, 91010, 91011, 91012, 91013, 91014, 91015,
        91016, 91017, 91018, 91019, 91020, 91021, 91022, 91023, 91024, 91025, 91026, 91027, 91028, 91029, 91030, 91031,
        91032, 91033, 91034, 91035, 91036, 91037, 91038, 91039, 91042, 91043, 91060, 91061, 91062, 91063,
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

    // The count byte fixes the length, up to 255 units, even when the input runs out: the units
    // that are missing stay in the text as zeros.
    static std::u16string u16text(Input& in) {
        std::u16string out(in.u8(), u'\0');
        for (char16_t& c : out) c = in.u16();
        return out;
    }
    // Unlike u16text, this shortens the result to what is left: a length byte of 5 with 2 bytes
    // remaining gives a 2-byte string.
    static std::string bytes(Input& in) { return in.bytes(in.u8()); }
    // Only the low bit counts: 0x03 means null, 0x02 does not. Exhausted input reads 0, so a
    // pointer field past the end is non-null and points at an empty value.
    bool null(Input& in) { return (in.u8() & 1) != 0; }
    // A null field consumes just its flag byte. Otherwise the string is stored first and the
    // address taken from the stored element, never from a temporary.
    const std::string* text(Input& in) {
        if (null(in)) return nullptr;
        m_strings.push_back(bytes(in));
        return &m_strings.back();
    }
    const std::vector<uint32_t>* numbers(Input& in) {
        if (null(in)) return nullptr;
        // Parentheses make the byte a count of elements; braces would make a one-element list
        // holding it. Entries past the end of the input are 0.
        std::vector<uint32_t> v(in.u8());
        for (uint32_t& n : v) n = in.u32();
        m_numbers.push_back(std::move(v));
        return &m_numbers.back();
    }
    const std::vector<LInfoComponentItem>* items(Input& in) {
        if (null(in)) return nullptr;
        std::vector<LInfoComponentItem> v(in.u8());
        // Number and text are read in separate statements, which fixes their order in the input.
        // The vector already has its full size, so a short input leaves trailing items with number
        // 0 and empty text.
        for (LInfoComponentItem& item : v) {
            item.number = in.u32();
            item.text = bytes(in);
        }
        m_items.push_back(std::move(v));
        return &m_items.back();
    }
    const sox::Marshallable* message(Input& in) {
        if (null(in)) return nullptr;
        auto props = std::make_unique<PropSet>();
        // The count is honoured past the end of input: a count of 3 with data for one entry makes
        // two more set calls with key 0 and an empty string.
        for (unsigned n = in.u8(); n > 0; --n) {
            // Read into a local because the evaluation order of function arguments is unspecified;
            // with both reads inside the call, the string could be taken before the key.
            const uint16_t key = in.u16();
            props->set(key, bytes(in));
        }
        m_messages.push_back(std::move(props));
        // props is empty after the move, so the address has to come from the stored pointer.
        return m_messages.back().get();
    }

    // The order of reads in each case is the input format: swapping two fields or adding one in
    // the middle makes saved inputs decode to different records. Each case calls make once and
    // returns the address of that record. Every id in kIds needs a case here.
    const void* fill(uint32_t id, Input& in) {
        namespace q = linfo::req;
        switch (id) {
            case q::kPrepareCheck: {
                auto& r = make<LInfoReqPrepareCheck>();
                r.sid = in.u32();
                return &r;
            }
            case q::kApplyGuild: {
                auto& r = make<LInfoReqApplyGuild>();
                r.sid = in.u32();
                r.reason = u16text(in);
                return &r;
            }
            case q::kInviteCodeApply: {
                auto& r = make<LInfoReqInviteCodeApply>();
                r.sid = in.u32();
                r.code = u16text(in);
                return &r;
            }
            case q::kApplyList:
                // A record without fields to read leaves the rest of the input untouched.
                return &make<LInfoReqApplyList>();
            case q::kAbandon: {
                auto& r = make<LInfoReqAbandon>();
                r.sid = in.u32();
                return &r;
            }
            case q::kSyncLeaveList:
                return &make<LInfoReqSyncLeaveList>();
            case q::kAddQList: {
                auto& r = make<LInfoReqAddQList>();
                r.sid = in.u32();
                r.tid = in.u32();
                return &r;
            }
            case q::kRemoveQList: {
                auto& r = make<LInfoReqRemoveQList>();
                r.sid = in.u32();
                r.tid = in.u32();
                return &r;
            }
            case q::kAddFavor: {
                auto& r = make<LInfoReqAddFavor>();
                r.sid = in.u32();
                r.value = in.u32();
                return &r;
            }
            case q::kRemoveFavor: {
                auto& r = make<LInfoReqRemoveFavor>();
                r.sid = in.u32();
                return &r;
            }
            case q::kChangeSidRemarkName: {
                auto& r = make<LInfoReqChangeSidRemarkName>();
                r.first = in.u32();
                r.sid = in.u32();
                r.remark = u16text(in);
                return &r;
            }
            case q::kSyncUInfo: {
                auto& r = make<LInfoReqSyncUInfo>();
                r.uid = in.u32();
                return &r;
            }
            case q::kUpdateUInfo: {
                auto& r = make<LInfoReqUpdateUInfo>();
                r.uid = in.u32();
                // May be null, so the request is also tried without a message.
                r.message = message(in);
                return &r;
            }
            case q::kPipRefreshUser: {
                auto& r = make<LInfoReqPipRefreshUser>();
                r.user = in.u32();
                return &r;
            }
            case q::kPipDestroyUser: {
                auto& r = make<LInfoReqPipDestroyUser>();
                r.user = in.u32();
                return &r;
            }
            case q::kPipAllocateChannel: {
                auto& r = make<LInfoReqPipAllocateChannel>();
                r.name = u16text(in);
                return &r;
            }
            case q::kPipAllocateChannel2: {
                auto& r = make<LInfoReqPipAllocateChannel2>();
                r.text1 = u16text(in);
                r.text2 = u16text(in);
                r.text3 = u16text(in);
                return &r;
            }
            case q::kPipRefreshChannel: {
                auto& r = make<LInfoReqPipRefreshChannel>();
                r.channel = in.u32();
                return &r;
            }
            case q::kPipReleaseChannelName: {
                auto& r = make<LInfoReqPipReleaseChannelName>();
                r.number = in.u32();
                r.name = u16text(in);
                return &r;
            }
            case q::kPipDestroyChannel: {
                auto& r = make<LInfoReqPipDestroyChannel>();
                r.channel = in.u32();
                return &r;
            }
            case q::kPipAuthToken: {
                auto& r = make<LInfoReqPipAuthToken>();
                r.bytes = bytes(in);
                return &r;
            }
            case q::kPipGetInfoGeneric: {
                auto& r = make<LInfoReqPipGetInfoGeneric>();
                r.bytes = bytes(in);
                return &r;
            }
            case q::kPipSetInfoGeneric: {
                auto& r = make<LInfoReqPipSetInfoGeneric>();
                r.bytes = bytes(in);
                return &r;
            }
            case q::kPipRegisterUser: {
                auto& r = make<LInfoReqPipRegisterUser>();
                r.text1 = u16text(in);
                r.text2 = u16text(in);
                return &r;
            }
            case q::kGetComponentInfo: {
                auto& r = make<LInfoReqGetComponentInfo>();
                // The list comes before the two numbers, so their position in the input depends on
                // its length.
                r.items = items(in);
                r.unused1 = in.u32();
                r.unused2 = in.u32();
                return &r;
            }
            case q::kGetTemplateInfo: {
                auto& r = make<LInfoReqGetTemplateInfo>();
                r.first = in.u32();
                r.second = in.u32();
                // The text sits between numbers and shifts what follows. Counting from the byte
                // after the selector, third starts at offset 9 when the text is null, and at 13
                // when it has 3 bytes: flag, length, then the bytes.
                r.text = text(in);
                r.third = in.u32();
                return &r;
            }
            case q::kComponentDownload: {
                auto& r = make<LInfoReqComponentDownload>();
                r.first = in.u32();
                r.second = in.u32();
                // Four bytes are consumed although two are kept: 0x00012345 is stored as 0x2345.
                r.third = static_cast<uint16_t>(in.u32());
                r.fourth = in.u32();
                return &r;
            }
            case q::kComponentDownload2: {
                auto& r = make<LInfoReqComponentDownload2>();
                r.first = in.u32();
                r.second = in.u32();
                // Narrower than in the request above, but still four bytes of input: 0x1FF is
                // stored as 0xFF.
                r.third = static_cast<uint8_t>(in.u32());
                r.fourth = in.u32();
                return &r;
            }
            case q::kAirTicketGetSid: {
                auto& r = make<LInfoReqAirTicketGetSid>();
                r.value = in.u32();
                return &r;
            }
            case q::kAirTicketBatchGetSid: {
                auto& r = make<LInfoReqAirTicketBatchGetSid>();
                r.values = numbers(in);
                return &r;
            }
            case q::kPushDataToServer: {
                auto& r = make<LInfoReqPushDataToServer>();
                r.key = text(in);
                r.data = text(in);
                // The low byte alone is stored, so a nonzero input number such as 0x100 gives a
                // flag of 0.
                r.flag = static_cast<uint8_t>(in.u32());
                return &r;
            }
            case q::kSendXJOpenLinkMsg: {
                auto& r = make<LInfoReqSendXJOpenLinkMsg>();
                r.packet = text(in);
                return &r;
            }
            case q::kCheckBeginner:
                return &make<LInfoReqCheckBeginner>();
            case q::kSendServiceText: {
                auto& r = make<LInfoReqSendServiceText>();
                r.text = text(in);
                return &r;
            }
            case q::kGetOnlineStatus: {
                auto& r = make<LInfoReqGetOnlineStatus>();
                r.text = text(in);
                return &r;
            }
            case q::kKickSomeClient: {
                auto& r = make<LInfoReqKickSomeClient>();
                // Two strings are stored for one record, so the first must stay put while the
                // second is added.
                r.first = text(in);
                r.second = text(in);
                return &r;
            }
            case q::kGetQuerySafetyLevel: {
                auto& r = make<LInfoReqGetQuerySafetyLevel>();
                r.value = in.u32();
                return &r;
            }
            case q::kSyncRoamConfig: {
                auto& r = make<LInfoReqSyncRoamConfig>();
                r.item = in.u32();
                return &r;
            }
            case q::kSetRoamConfig: {
                auto& r = make<LInfoReqSetRoamConfig>();
                r.item = in.u32();
                r.text = text(in);
                return &r;
            }
            case q::kSetRoamConfig2: {
                auto& r = make<LInfoReqSetRoamConfig2>();
                r.first = in.u32();
                r.second = in.u32();
                // Takes eight bytes, so the text's null flag is the 17th byte after the selector.
                r.value = in.u64();
                r.text = text(in);
                return &r;
            }
            case q::kSetImid: {
                auto& r = make<LInfoReqSetImid>();
                r.imid = in.u32();
                return &r;
            }
            case q::kSyncMList:
                return &make<LInfoReqSyncMList>();
            case q::kGetGuildInfo: {
                auto& r = make<LInfoReqGetGuildInfo>();
                r.uid = in.u32();
                return &r;
            }
            case q::kLeaveGuild: {
                auto& r = make<LInfoReqLeaveGuild>();
                r.sid = in.u32();
                return &r;
            }
            case q::kSettleGuild: {
                auto& r = make<LInfoReqSettleGuild>();
                r.value = in.u32();
                r.sid = in.u32();
                return &r;
            }
            case q::kGetSessionInfo: {
                auto& r = make<LInfoReqGetSessionInfo>();
                r.sid = in.u32();
                return &r;
            }
        }
        // Reached when an id is in kIds but has no case above. It aborts, so the gap shows up as a
        // crash, and being noreturn it lets the function end without a return value.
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
