#include "RecordCodec.h"

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <type_traits>

#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoRequests.h"
#include "protocomm/ProtoA2U.h"
#include "sox/PropSet.h"

namespace {

using sox::Value;

// ---- how one member shows and is set ------------------------------------

Value show(const LInfoApplyEntry& e) {
    Value v = Value::record();
    v.add("sid", Value::ofBytes(e.sid));
    v.add("asid", Value::ofBytes(e.asid));
    v.add("name", Value::ofBytes(e.name));
    v.add("reason", Value::ofBytes(e.reason));
    return v;
}

Value show(const LInfoGuildInfoEntry& e) {
    Value v = Value::record();
    v.add("infoId", Value::ofNumber(e.infoId));
    v.add("infoName", Value::ofBytes(e.infoName));
    v.add("infoCode", Value::ofNumber(e.infoCode));
    v.add("infoFlag", Value::ofBool(e.infoFlag));
    v.add("infoValue1", Value::ofNumber(e.infoValue1));
    v.add("infoValue2", Value::ofNumber(e.infoValue2));
    return v;
}

Value show(const LInfoLeaveEntry& e) {
    Value v = Value::record();
    v.add("name", Value::ofBytes(e.name));
    v.add("sid", Value::ofNumber(e.sid));
    v.add("asid", Value::ofNumber(e.asid));
    v.add("roler", Value::ofNumber(e.roler));
    v.add("jifen", Value::ofNumber(e.jifen));
    v.add("leaveTime", Value::ofNumber(e.leaveTime));
    v.add("clearJifenTime", Value::ofNumber(e.clearJifenTime));
    v.add("adminName", Value::ofBytes(e.adminName));
    v.add("byOwnOp", Value::ofBool(e.byOwnOp));
    return v;
}

[[maybe_unused]] Value show(const LInfoComponentItem& e) {
    Value v = Value::record();
    v.add("number", Value::ofNumber(e.number));
    v.add("text", Value::ofBytes(e.text));
    return v;
}

template <class K, class V>
Value show(const std::pair<const K, V>& e);

template <class T>
Value show(const T& v) {
    if constexpr (std::is_same_v<T, bool>) return Value::ofBool(v);
    else if constexpr (std::is_integral_v<T>) return Value::ofNumber(static_cast<uint64_t>(v));
    else if constexpr (std::is_same_v<T, std::string>) return Value::ofBytes(v);
    else if constexpr (std::is_same_v<T, std::u16string>) return Value::ofBytes(ProtoA2U::app2net(v));
    else if constexpr (std::is_pointer_v<T> &&
                       std::is_base_of_v<sox::Marshallable, std::remove_cvref_t<std::remove_pointer_t<T>>>)
        // A decoded message (a property set, a user-info answer): its fields
        // by the names it declares.
        return v ? v->toValue() : Value::record();
    else if constexpr (std::is_pointer_v<T>) return v ? show(*v) : Value::record();
    else {
        Value list = Value::list();
        for (const auto& e : v) list.items.push_back(show(e));
        return list;
    }
}

template <class K, class V>
Value show(const std::pair<const K, V>& e) {
    Value v = Value::record();
    v.add("key", show(e.first));
    v.add("value", show(e.second));
    return v;
}

// Storage for what a request's pointer fields point at.
struct Arena {
    // Each object has its own allocation, so the address stored in a record stays valid when these
    // vectors grow.
    std::vector<std::unique_ptr<std::string>> strings;
    std::vector<std::unique_ptr<std::vector<uint32_t>>> numbers;
    std::vector<std::unique_ptr<std::vector<LInfoComponentItem>>> items;
    std::vector<std::unique_ptr<PropSet>> messages;
};

// A flag is accepted where a number is expected, true as 1 and false as 0; set also uses this the
// other way round, taking any non-zero number as true.
uint64_t numberOf(const Value& v) {
    if (v.type == Value::Type::Bool) return v.flag ? 1 : 0;
    if (v.type != Value::Type::Number) throw std::invalid_argument("expected a number");
    return v.number;
}

template <class T>
void set(T& member, const Value& v, Arena& arena) {
    if constexpr (std::is_same_v<T, bool>) {
        member = numberOf(v) != 0;
    } else if constexpr (std::is_integral_v<T>) {
        uint64_t n = numberOf(v);
        if (n > std::numeric_limits<T>::max()) throw std::invalid_argument("number too large for the field");
        member = static_cast<T>(n);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (v.type != Value::Type::Bytes) throw std::invalid_argument("expected a string");
        member = v.bytes;
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        if (v.type != Value::Type::Bytes) throw std::invalid_argument("expected a string");
        member = ProtoA2U::net2app(v.bytes);
    } else if constexpr (std::is_same_v<T, const std::string*>) {
        if (v.type != Value::Type::Bytes) throw std::invalid_argument("expected a string");
        arena.strings.push_back(std::make_unique<std::string>(v.bytes));
        member = arena.strings.back().get();
    } else if constexpr (std::is_same_v<T, const std::vector<uint32_t>*>) {
        if (v.type != Value::Type::List) throw std::invalid_argument("expected a list of numbers");
        auto list = std::make_unique<std::vector<uint32_t>>();
        for (const Value& e : v.items) list->push_back(static_cast<uint32_t>(numberOf(e)));
        arena.numbers.push_back(std::move(list));
        member = arena.numbers.back().get();
    } else if constexpr (std::is_same_v<T, const std::vector<LInfoComponentItem>*>) {
        if (v.type != Value::Type::List) throw std::invalid_argument("expected a list of {number, text}");
        auto list = std::make_unique<std::vector<LInfoComponentItem>>();
        for (const Value& e : v.items) {
            LInfoComponentItem item;
            if (const Value* n = e.find("number")) item.number = static_cast<uint32_t>(numberOf(*n));
            if (const Value* t = e.find("text")) item.text = t->bytes;
            list->push_back(std::move(item));
        }
        arena.items.push_back(std::move(list));
        member = arena.items.back().get();
    } else if constexpr (std::is_same_v<T, const sox::Marshallable*>) {
        // The update message that a user interface builds: a property set of
        // the changed keys, written as {props=[{key=2, value="nick"}]}.
        auto message = std::make_unique<PropSet>();
        message->fromValue(v);
        arena.messages.push_back(std::move(message));
        member = arena.messages.back().get();
    } else {
        throw std::invalid_argument("this field cannot be set from a scenario");
    }
}

// ---- a record type: its name and named members --------------------------

struct RecordType {
    std::string name;
    // Takes an untyped pointer, which must point at a record of exactly this type; nothing checks
    // it here, the id used for the lookup is the only guarantee.
    std::function<Value(const void*)> show;
    std::function<std::unique_ptr<RecordCodec::Request>(const Value&)> build;
};

// Keeps the record and its arena in one object, so that the pointers inside `value` live as long
// as the request. The pointer from record() refers into this object and dies with it.
template <class R>
class RequestOf : public RecordCodec::Request {
public:
    const void* record() const override { return &value; }
    R value;
    Arena arena;
};

template <class R, class... M>
RecordType recordType(const char* name, std::pair<const char*, M R::*>... members) {
    RecordType t;
    t.name = name;
    t.show = [=](const void* p) {
        const R& r = *static_cast<const R*>(p);
        Value v = Value::record();
        (v.add(members.first, show(r.*(members.second))), ...);
        return v;
    };
    t.build = [=](const Value& fields) {
        auto req = std::make_unique<RequestOf<R>>();
        for (const auto& field : fields.fields) {
            // Named references rather than a structured binding, which clang
            // 14 does not let a lambda capture.
            const std::string& fname = field.first;
            const Value& fvalue = field.second;
            bool found = false;
            auto one = [&](auto member) {
                if (found || fname != member.first) return;
                found = true;
                // A pointer field given as the word null stays a null pointer.
                if constexpr (std::is_pointer_v<std::remove_reference_t<decltype(req->value.*(member.second))>>) {
                    if (fvalue.type == Value::Type::Record && fvalue.fields.empty()) return;
                }
                set(req->value.*(member.second), fvalue, req->arena);
            };
            (one(members), ...);
            (void)one;
            if (!found) throw std::invalid_argument(std::string(name) + " has no field " + fname);
        }
        return std::unique_ptr<RecordCodec::Request>(std::move(req));
    };
    return t;
}

template <class R, class M>
std::pair<const char*, M R::*> f(const char* name, M R::*member) {
    return {name, member};
}

}  // namespace

#define LINFO_F(R, m) f(#m, &R::m)

namespace {

const std::map<uint32_t, RecordType>& requestTypes() {
    static const std::map<uint32_t, RecordType> table = [] {
        std::map<uint32_t, RecordType> t;
        auto add = [&](uint32_t id, RecordType type) { t.emplace(id, std::move(type)); };
        using namespace linfo::req;
        add(kPrepareCheck, recordType<LInfoReqPrepareCheck>("prepareCheck", LINFO_F(LInfoReqPrepareCheck, sid)));
        add(kApplyGuild, recordType<LInfoReqApplyGuild>("applyGuild", LINFO_F(LInfoReqApplyGuild, sid),
                                                        LINFO_F(LInfoReqApplyGuild, reason)));
        add(kInviteCodeApply, recordType<LInfoReqInviteCodeApply>("inviteCodeApply", LINFO_F(LInfoReqInviteCodeApply, sid),
                                                                  LINFO_F(LInfoReqInviteCodeApply, code)));
        add(kApplyList, recordType<LInfoReqApplyList>("applyList"));
        add(kAbandon, recordType<LInfoReqAbandon>("abandon", LINFO_F(LInfoReqAbandon, sid)));
        add(kSyncLeaveList, recordType<LInfoReqSyncLeaveList>("syncLeaveList"));
        add(kAddQList, recordType<LInfoReqAddQList>("addQList", LINFO_F(LInfoReqAddQList, sid), LINFO_F(LInfoReqAddQList, tid)));
        add(kRemoveQList, recordType<LInfoReqRemoveQList>("removeQList", LINFO_F(LInfoReqRemoveQList, sid),
                                                          LINFO_F(LInfoReqRemoveQList, tid)));
        add(kAddFavor, recordType<LInfoReqAddFavor>("addFavor", LINFO_F(LInfoReqAddFavor, sid), LINFO_F(LInfoReqAddFavor, value)));
        add(kRemoveFavor, recordType<LInfoReqRemoveFavor>("removeFavor", LINFO_F(LInfoReqRemoveFavor, sid)));
        add(kChangeSidRemarkName,
            recordType<LInfoReqChangeSidRemarkName>("changeSidRemarkName", LINFO_F(LInfoReqChangeSidRemarkName, first),
                                                    LINFO_F(LInfoReqChangeSidRemarkName, sid),
                                                    LINFO_F(LInfoReqChangeSidRemarkName, remark)));
        add(kSyncUInfo, recordType<LInfoReqSyncUInfo>("syncUInfo", LINFO_F(LInfoReqSyncUInfo, uid)));
        add(kUpdateUInfo, recordType<LInfoReqUpdateUInfo>("updateUInfo", LINFO_F(LInfoReqUpdateUInfo, uid),
                                                          LINFO_F(LInfoReqUpdateUInfo, message)));
        add(kSetImid, recordType<LInfoReqSetImid>("setImid", LINFO_F(LInfoReqSetImid, imid)));
        add(kSyncMList, recordType<LInfoReqSyncMList>("syncMList"));
        add(kGetGuildInfo, recordType<LInfoReqGetGuildInfo>("getGuildInfo", LINFO_F(LInfoReqGetGuildInfo, uid)));
        add(kLeaveGuild, recordType<LInfoReqLeaveGuild>("leaveGuild", LINFO_F(LInfoReqLeaveGuild, sid)));
        add(kSettleGuild, recordType<LInfoReqSettleGuild>("settleGuild", LINFO_F(LInfoReqSettleGuild, value),
                                                          LINFO_F(LInfoReqSettleGuild, sid)));
        add(kGetSessionInfo, recordType<LInfoReqGetSessionInfo>("getSessionInfo", LINFO_F(LInfoReqGetSessionInfo, sid)));
        // PIP services
        add(kPipRefreshUser, recordType<LInfoReqPipRefreshUser>("refreshUser", LINFO_F(LInfoReqPipRefreshUser, user)));
        add(kPipDestroyUser, recordType<LInfoReqPipDestroyUser>("destroyUser", LINFO_F(LInfoReqPipDestroyUser, user)));
        add(kPipAllocateChannel, recordType<LInfoReqPipAllocateChannel>("allocateChannel", LINFO_F(LInfoReqPipAllocateChannel, name)));
        add(kPipAllocateChannel2, recordType<LInfoReqPipAllocateChannel2>("allocateChannel2", LINFO_F(LInfoReqPipAllocateChannel2, text1),
                                                                          LINFO_F(LInfoReqPipAllocateChannel2, text2),
                                                                          LINFO_F(LInfoReqPipAllocateChannel2, text3)));
        add(kPipRefreshChannel, recordType<LInfoReqPipRefreshChannel>("refreshChannel", LINFO_F(LInfoReqPipRefreshChannel, channel)));
        add(kPipReleaseChannelName, recordType<LInfoReqPipReleaseChannelName>("releaseChannelName",
                                                                              LINFO_F(LInfoReqPipReleaseChannelName, number),
                                                                              LINFO_F(LInfoReqPipReleaseChannelName, name)));
        add(kPipDestroyChannel, recordType<LInfoReqPipDestroyChannel>("destroyChannel", LINFO_F(LInfoReqPipDestroyChannel, channel)));
        add(kPipAuthToken, recordType<LInfoReqPipAuthToken>("sendAuthTokenReq", LINFO_F(LInfoReqPipAuthToken, bytes)));
        add(kPipGetInfoGeneric, recordType<LInfoReqPipGetInfoGeneric>("getInfoGeneric", LINFO_F(LInfoReqPipGetInfoGeneric, bytes)));
        add(kPipSetInfoGeneric, recordType<LInfoReqPipSetInfoGeneric>("setInfoGeneric", LINFO_F(LInfoReqPipSetInfoGeneric, bytes)));
        add(kPipRegisterUser, recordType<LInfoReqPipRegisterUser>("registerUser", LINFO_F(LInfoReqPipRegisterUser, text1),
                                                                  LINFO_F(LInfoReqPipRegisterUser, text2)));
        // components, templates and account services
        add(kGetComponentInfo, recordType<LInfoReqGetComponentInfo>("getComponentInfo", LINFO_F(LInfoReqGetComponentInfo, items),
                                                                    LINFO_F(LInfoReqGetComponentInfo, unused1),
                                                                    LINFO_F(LInfoReqGetComponentInfo, unused2)));
        add(kGetTemplateInfo, recordType<LInfoReqGetTemplateInfo>("getTemplateInfo", LINFO_F(LInfoReqGetTemplateInfo, first),
                                                                  LINFO_F(LInfoReqGetTemplateInfo, second),
                                                                  LINFO_F(LInfoReqGetTemplateInfo, text),
                                                                  LINFO_F(LInfoReqGetTemplateInfo, third)));
        add(kComponentDownload, recordType<LInfoReqComponentDownload>("componentDownload", LINFO_F(LInfoReqComponentDownload, first),
                                                                      LINFO_F(LInfoReqComponentDownload, second),
                                                                      LINFO_F(LInfoReqComponentDownload, third),
                                                                      LINFO_F(LInfoReqComponentDownload, fourth)));
        add(kComponentDownload2, recordType<LInfoReqComponentDownload2>("componentDownload2", LINFO_F(LInfoReqComponentDownload2, first),
                                                                        LINFO_F(LInfoReqComponentDownload2, second),
                                                                        LINFO_F(LInfoReqComponentDownload2, third),
                                                                        LINFO_F(LInfoReqComponentDownload2, fourth)));
        add(kAirTicketGetSid, recordType<LInfoReqAirTicketGetSid>("airTicketGetSid", LINFO_F(LInfoReqAirTicketGetSid, value)));
        add(kAirTicketBatchGetSid, recordType<LInfoReqAirTicketBatchGetSid>("airTicketBatchGetSid",
                                                                            LINFO_F(LInfoReqAirTicketBatchGetSid, values)));
        add(kPushDataToServer, recordType<LInfoReqPushDataToServer>("pushDataToServer", LINFO_F(LInfoReqPushDataToServer, key),
                                                                    LINFO_F(LInfoReqPushDataToServer, data),
                                                                    LINFO_F(LInfoReqPushDataToServer, flag)));
        add(kSendXJOpenLinkMsg, recordType<LInfoReqSendXJOpenLinkMsg>("sendXJOpenLinkMsg", LINFO_F(LInfoReqSendXJOpenLinkMsg, packet)));
        add(kCheckBeginner, recordType<LInfoReqCheckBeginner>("checkBeginner"));
        add(kSendServiceText, recordType<LInfoReqSendServiceText>("sendServiceText", LINFO_F(LInfoReqSendServiceText, text)));
        add(kGetOnlineStatus, recordType<LInfoReqGetOnlineStatus>("getOnlineStatus", LINFO_F(LInfoReqGetOnlineStatus, text)));
        add(kKickSomeClient, recordType<LInfoReqKickSomeClient>("kickSomeClient", LINFO_F(LInfoReqKickSomeClient, first),
                                                                LINFO_F(LInfoReqKickSomeClient, second)));
        add(kGetQuerySafetyLevel, recordType<LInfoReqGetQuerySafetyLevel>("getQuerySafetyLevel",
                                                                          LINFO_F(LInfoReqGetQuerySafetyLevel, value)));
        add(kSyncRoamConfig, recordType<LInfoReqSyncRoamConfig>("syncRoamConfig", LINFO_F(LInfoReqSyncRoamConfig, item)));
        add(kSetRoamConfig, recordType<LInfoReqSetRoamConfig>("setRoamConfig", LINFO_F(LInfoReqSetRoamConfig, item),
                                                              LINFO_F(LInfoReqSetRoamConfig, text)));
        add(kSetRoamConfig2, recordType<LInfoReqSetRoamConfig2>("setRoamConfig2", LINFO_F(LInfoReqSetRoamConfig2, first),
                                                                LINFO_F(LInfoReqSetRoamConfig2, second),
                                                                LINFO_F(LInfoReqSetRoamConfig2, value),
                                                                LINFO_F(LInfoReqSetRoamConfig2, text)));
        return t;
    }();
    return table;
}

const std::map<uint32_t, RecordType>& eventTypes() {
    static const std::map<uint32_t, RecordType> table = [] {
        std::map<uint32_t, RecordType> t;
        auto add = [&](uint32_t id, RecordType type) { t.emplace(id, std::move(type)); };
        using namespace linfo::evt;
        add(kUInfo, recordType<LInfoEvtUInfo>("uinfo", LINFO_F(LInfoEvtUInfo, answer), LINFO_F(LInfoEvtUInfo, result),
                                              LINFO_F(LInfoEvtUInfo, uid)));
        add(kApplyRes, recordType<LInfoEvtApplyRes>("applyRes", LINFO_F(LInfoEvtApplyRes, first), LINFO_F(LInfoEvtApplyRes, second)));
        add(kPreCheckApplyRes, recordType<LInfoEvtPreCheckApplyRes>("preCheckApplyRes", LINFO_F(LInfoEvtPreCheckApplyRes, first),
                                                                    LINFO_F(LInfoEvtPreCheckApplyRes, second)));
        add(kInviteCodeApplyRes,
            recordType<LInfoEvtInviteCodeApplyRes>("inviteCodeApplyRes", LINFO_F(LInfoEvtInviteCodeApplyRes, first),
                                                   LINFO_F(LInfoEvtInviteCodeApplyRes, second),
                                                   LINFO_F(LInfoEvtInviteCodeApplyRes, code),
                                                   LINFO_F(LInfoEvtInviteCodeApplyRes, text)));
        add(kApplyList, recordType<LInfoEvtApplyList>("applyList", LINFO_F(LInfoEvtApplyList, entries)));
        add(kApplyGuild, recordType<LInfoEvtApplyGuild>("applyGuild", LINFO_F(LInfoEvtApplyGuild, sid)));
        add(kGuildInfo, recordType<LInfoEvtGuildInfo>("guildInfo", LINFO_F(LInfoEvtGuildInfo, uid), LINFO_F(LInfoEvtGuildInfo, entries),
                                                      LINFO_F(LInfoEvtGuildInfo, tailValue), LINFO_F(LInfoEvtGuildInfo, tailFlag)));
        add(kLeaveGuild, recordType<LInfoEvtLeaveGuild>("leaveGuild", LINFO_F(LInfoEvtLeaveGuild, value)));
        add(kSettleGuild, recordType<LInfoEvtSettleGuild>("settleGuild", LINFO_F(LInfoEvtSettleGuild, value1),
                                                          LINFO_F(LInfoEvtSettleGuild, value2), LINFO_F(LInfoEvtSettleGuild, value3)));
        add(kSessionInfo, recordType<LInfoEvtSessionInfo>("sessionInfo", LINFO_F(LInfoEvtSessionInfo, props),
                                                          LINFO_F(LInfoEvtSessionInfo, sid), LINFO_F(LInfoEvtSessionInfo, asid)));
        add(kLeaveList, recordType<LInfoEvtLeaveList>("leaveList", LINFO_F(LInfoEvtLeaveList, entries)));
        add(kUpdateUInfoFailed, recordType<LInfoEvtUpdateUInfoFailed>("updateUInfoFailed", LINFO_F(LInfoEvtUpdateUInfoFailed, errorCode),
                                                                      LINFO_F(LInfoEvtUpdateUInfoFailed, text)));
        add(kServerText, recordType<LInfoEvtServerText>("serverText", LINFO_F(LInfoEvtServerText, text)));
        add(kServerNotice, recordType<LInfoEvtServerNotice>("serverNotice", LINFO_F(LInfoEvtServerNotice, value1),
                                                            LINFO_F(LInfoEvtServerNotice, value2), LINFO_F(LInfoEvtServerNotice, text1),
                                                            LINFO_F(LInfoEvtServerNotice, value3), LINFO_F(LInfoEvtServerNotice, text2),
                                                            LINFO_F(LInfoEvtServerNotice, value4), LINFO_F(LInfoEvtServerNotice, flag)));
        add(kChannelHasDatabase, recordType<LInfoEvtChannelHasDatabase>("channelHasDatabase", LINFO_F(LInfoEvtChannelHasDatabase, sid),
                                                                        LINFO_F(LInfoEvtChannelHasDatabase, kind)));
        // PIP services
        add(kPipAllocateChannel, recordType<LInfoEvtPipAllocateChannel>("pipAllocateChannel", LINFO_F(LInfoEvtPipAllocateChannel, value),
                                                                        LINFO_F(LInfoEvtPipAllocateChannel, value2),
                                                                        LINFO_F(LInfoEvtPipAllocateChannel, value3)));
        add(kPipAllocateChannel20, recordType<LInfoEvtPipAllocateChannel20>("pipAllocateChannel20", LINFO_F(LInfoEvtPipAllocateChannel20, text),
                                                                            LINFO_F(LInfoEvtPipAllocateChannel20, value1),
                                                                            LINFO_F(LInfoEvtPipAllocateChannel20, value2),
                                                                            LINFO_F(LInfoEvtPipAllocateChannel20, value3),
                                                                            LINFO_F(LInfoEvtPipAllocateChannel20, value4)));
        add(kPipRefreshChannel, recordType<LInfoEvtPipRefreshChannel>("pipRefreshChannel", LINFO_F(LInfoEvtPipRefreshChannel, result)));
        add(kPipReleaseChannelName, recordType<LInfoEvtPipReleaseChannelName>("pipReleaseChannelName",
                                                                              LINFO_F(LInfoEvtPipReleaseChannelName, result)));
        add(kPipDestroyChannel, recordType<LInfoEvtPipDestroyChannel>("pipDestroyChannel", LINFO_F(LInfoEvtPipDestroyChannel, result)));
        add(kPipRefreshUser, recordType<LInfoEvtPipRefreshUser>("pipRefreshUser", LINFO_F(LInfoEvtPipRefreshUser, result)));
        add(kPipDestroyUser, recordType<LInfoEvtPipDestroyUser>("pipDestroyUser", LINFO_F(LInfoEvtPipDestroyUser, result)));
        add(kRegisterFenmarUdb, recordType<LInfoEvtRegisterFenmarUdb>("registerFenmarUdb", LINFO_F(LInfoEvtRegisterFenmarUdb, text),
                                                                      LINFO_F(LInfoEvtRegisterFenmarUdb, value)));
        add(kGetInfoGeneric, recordType<LInfoEvtGetInfoGeneric>("getInfoGeneric", LINFO_F(LInfoEvtGetInfoGeneric, text)));
        add(kSetInfoGeneric, recordType<LInfoEvtSetInfoGeneric>("setInfoGeneric", LINFO_F(LInfoEvtSetInfoGeneric, text)));
        add(kAuthToken, recordType<LInfoEvtAuthToken>("authToken", LINFO_F(LInfoEvtAuthToken, text)));
        // miscellaneous services
        add(kZipComponentInfo, recordType<LInfoEvtZipComponentInfo>("zipComponentInfo", LINFO_F(LInfoEvtZipComponentInfo, text),
                                                                    LINFO_F(LInfoEvtZipComponentInfo, values)));
        add(kTemplateInfo, recordType<LInfoEvtTemplateInfo>("templateInfo", LINFO_F(LInfoEvtTemplateInfo, text1),
                                                            LINFO_F(LInfoEvtTemplateInfo, text2), LINFO_F(LInfoEvtTemplateInfo, last),
                                                            LINFO_F(LInfoEvtTemplateInfo, first), LINFO_F(LInfoEvtTemplateInfo, second)));
        add(kComponentDownload, recordType<LInfoEvtComponentDownload>("componentDownload", LINFO_F(LInfoEvtComponentDownload, value2),
                                                                      LINFO_F(LInfoEvtComponentDownload, value3),
                                                                      LINFO_F(LInfoEvtComponentDownload, value5),
                                                                      LINFO_F(LInfoEvtComponentDownload, value1),
                                                                      LINFO_F(LInfoEvtComponentDownload, value4)));
        add(kAirTicketGetSid, recordType<LInfoEvtAirTicketGetSid>("airTicketGetSid", LINFO_F(LInfoEvtAirTicketGetSid, second),
                                                                  LINFO_F(LInfoEvtAirTicketGetSid, first)));
        add(kAirTicketBatchGetSid, recordType<LInfoEvtAirTicketBatchGetSid>("airTicketBatchGetSid",
                                                                            LINFO_F(LInfoEvtAirTicketBatchGetSid, result),
                                                                            LINFO_F(LInfoEvtAirTicketBatchGetSid, sids)));
        add(kXjopenLinkdDown, recordType<LInfoEvtXjopenLinkdDown>("xjopenLinkdDown", LINFO_F(LInfoEvtXjopenLinkdDown, packed)));
        add(kQuerySafetyLevel, recordType<LInfoEvtQuerySafetyLevel>("querySafetyLevel", LINFO_F(LInfoEvtQuerySafetyLevel, text1),
                                                                    LINFO_F(LInfoEvtQuerySafetyLevel, text2),
                                                                    LINFO_F(LInfoEvtQuerySafetyLevel, value),
                                                                    LINFO_F(LInfoEvtQuerySafetyLevel, value2)));
        add(kSyncRoamingData, recordType<LInfoEvtSyncRoamingData>("syncRoamingData", LINFO_F(LInfoEvtSyncRoamingData, second),
                                                                  LINFO_F(LInfoEvtSyncRoamingData, text)));
        add(kSetRoamingData, recordType<LInfoEvtSetRoamingData>("setRoamingData", LINFO_F(LInfoEvtSetRoamingData, second),
                                                                LINFO_F(LInfoEvtSetRoamingData, flag)));
        add(kSetRoamingData2, recordType<LInfoEvtSetRoamingData2>("setRoamingData2", LINFO_F(LInfoEvtSetRoamingData2, value3),
                                                                  LINFO_F(LInfoEvtSetRoamingData2, value4),
                                                                  LINFO_F(LInfoEvtSetRoamingData2, value5)));
        add(kPushVersionInfo, recordType<LInfoEvtPushVersionInfo>("pushVersionInfo", LINFO_F(LInfoEvtPushVersionInfo, version)));
        add(kPushDataToClient, recordType<LInfoEvtPushDataToClient>("pushDataToClient", LINFO_F(LInfoEvtPushDataToClient, key),
                                                                    LINFO_F(LInfoEvtPushDataToClient, data)));
        add(kCheckBeginner, recordType<LInfoEvtCheckBeginner>("checkBeginner", LINFO_F(LInfoEvtCheckBeginner, flag)));
        add(kGetOnlineSt, recordType<LInfoEvtGetOnlineSt>("getOnlineSt", LINFO_F(LInfoEvtGetOnlineSt, texts),
                                                          LINFO_F(LInfoEvtGetOnlineSt, numbers)));
        add(kKickSomeClient, recordType<LInfoEvtKickSomeClient>("kickSomeClient", LINFO_F(LInfoEvtKickSomeClient, result)));
        add(kGetCode, recordType<LInfoEvtGetCode>("getCode", LINFO_F(LInfoEvtGetCode, value), LINFO_F(LInfoEvtGetCode, code)));
        add(kOnlineStatusNotify, recordType<LInfoEvtOnlineStatusNotify>("onlineStatusNotify", LINFO_F(LInfoEvtOnlineStatusNotify, state),
                                                                        LINFO_F(LInfoEvtOnlineStatusNotify, platform),
                                                                        LINFO_F(LInfoEvtOnlineStatusNotify, client),
                                                                        LINFO_F(LInfoEvtOnlineStatusNotify, appId),
                                                                        LINFO_F(LInfoEvtOnlineStatusNotify, appDescription),
                                                                        LINFO_F(LInfoEvtOnlineStatusNotify, clientFrom)));
        return t;
    }();
    return table;
}

}  // namespace

#undef LINFO_F

std::unique_ptr<RecordCodec::Request> RecordCodec::buildRequest(uint32_t id, const sox::Value& fields) {
    const auto& table = requestTypes();
    auto it = table.find(id);
    if (it == table.end()) {
        // An id outside the user-interface range: a bare record, so that the
        // host can show what the module does with an id it does not know.
        // Inside the range every id the module takes has its layout here.
        if (id >= 91000 && id <= 91063) {
            throw std::invalid_argument("request " + std::to_string(id) + " is not one the module takes");
        }
        auto req = std::make_unique<RequestOf<LInfoRequest>>();
        req->value.id = id;
        // A bare record has no layout to put named fields into, so naming one is an error. Id
        // 91064 without fields passes; 91063 is inside the range and throws above if the table
        // lacks it.
        if (!fields.fields.empty()) throw std::invalid_argument("request " + std::to_string(id) + " has no fields");
        return req;
    }
    return it->second.build(fields);
}

std::string RecordCodec::requestName(uint32_t id) {
    const auto& table = requestTypes();
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second.name;
}

std::string RecordCodec::eventName(uint32_t id) {
    const auto& table = eventTypes();
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second.name;
}

sox::Value RecordCodec::eventValue(const void* record) {
    uint32_t id = 0;
    // Requires that every event record begins with its 32-bit id, since the type is not known
    // until the id has been read. `record` must not be null.
    std::memcpy(&id, record, sizeof id);
    const auto& table = eventTypes();
    auto it = table.find(id);
    // For an unknown id nothing beyond the id is read, and the result is an empty record, not an
    // exception.
    return it == table.end() ? Value::record() : it->second.show(record);
}

std::vector<uint32_t> RecordCodec::requestIds() {
    std::vector<uint32_t> ids;
    // The table is a std::map, so the ids come out in ascending order whatever the order of the
    // type list.
    for (const auto& [id, t] : requestTypes()) ids.push_back(id);
    return ids;
}
