/*
 * Sends the module a packet for each response URI it registers and judges from the log, the posted
 * events and the sent packets whether a handler ran. Messages are filled by hand, packed to bytes
 * and put in a table of rows with the outcome expected of each. The table is first matched against
 * the module's own URI list, then each row's body is sent whole, whole with a failing result code,
 * and cut at every shorter length. The log and the host's records are shared by all these sends,
 * so both are cleared before each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/LInfoUserMessages.h"
#include "protocol/LInfoGuildMessages.h"
#include "protocol/LInfoQlistMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "protocol/LInfoMiscMessages.h"
#include "module/ModuleFixture.h"
#include "protocol/LInfoPipMessages.h"
#include "sox/PacketError.h"
#include "protocol/LInfoCommonMessages.h"

// Every response URI of the module, with a valid body and with every strict
// prefix of it: the valid body reaches its handler; a prefix that misses a
// mandatory field ends in sox::UnpackError and reaches no handler; a prefix
// that ends where only optional fields follow is a valid body too.
class AllResponses : public LoggedInModuleTest {
protected:
    // A row needs a log line or an event, since expectReached checks nothing for a row with
    // neither. Lengths in "complete" count bytes from the start of the body, and every shorter
    // length not listed there is expected to throw.
    struct Row {
        uint32_t uri;
        std::string body;
        const char* line;                   // the handler's first log line begins so; null: it logs nothing
        uint32_t event;                     // the event the handler posts; 0: none
        std::vector<std::size_t> complete;  // strict prefixes that are valid bodies
    };

    // What a packet of `uri` did, apart from the dispatcher's own line.
    bool reachedNothing(uint32_t uri) const {
        // The whole log is compared, so the dispatcher's line must be there, exactly once, and any
        // additional line fails the check. For uri 515 the log must be just "[login] uri,  515",
        // with two spaces after the comma.
        return log.texts() == std::vector<std::string>{"[login] uri,  " + std::to_string(uri)} && host.events.empty() &&
               host.sent.empty();
    }
    void expectReached(const Row& r) const {
        if (r.line) {
            const auto texts = log.texts();
            // texts[0] is the dispatcher's line, so the handler's first line is texts[1]. A failed
            // ASSERT leaves only this helper, and the calling loop goes on with the next packet.
            ASSERT_GE(texts.size(), 2u);
            // rfind with position 0 can match only at the start, so this is a prefix test, and a
            // row may stop before the values that the line prints.
            EXPECT_EQ(texts[1].rfind(r.line, 0), 0u) << texts[1];
        }
        if (r.event) {
            const auto ids = eventIds();
            // The event needs only to be among those posted, so a handler may post others beside
            // it.
            EXPECT_NE(std::find(ids.begin(), ids.end(), r.event), ids.end());
        }
    }
};

namespace {

template <class M>
std::string body(const M& m) {
    return sox::packToString(m);
}

template <class Inner>
std::string compressed(const Inner& inner) {
    // The section derives from the message it compresses, so assigning through the base reference
    // fills the message's fields and leaves the wrapper's own part alone. The rows for 1449, 1962
    // and 1368 are built this way.
    sox::CompressedSection<Inner> s;
    static_cast<Inner&>(s) = inner;
    return sox::packToString(s);
}

}  // namespace

// One logged-in module takes all the rows in order, so whatever state a handler keeps from one
// packet is still there for the next, and handlers see the same body more than once.
TEST_F(AllResponses, ValidBodiesReachTheirHandlersAndTruncatedOnesNone) {
    PropSet props;
    props.set(2, "n");
    props.set(257, "5");
    PUpdateUInfoRes updated;
    // Only the PropSet part is assigned here; the message's own fields, such as text, are set
    // separately.
    static_cast<PropSet&>(updated) = props;
    updated.text = "x";
    PGetAndCheckUInfoRes profile;
    static_cast<PropSet&>(profile) = props;
    profile.uid = 1001;
    profile.text = "t";
    ApplyItem apply;
    apply.sid = "5";
    apply.name = "g";
    PApplyListRes applyList;
    applyList.items = {apply};
    PServerNotice notice;
    notice.text1 = "a";
    notice.text2 = "b";
    PString text;
    text.text = "text";
    PInviteCodeApplyRes invite;
    invite.text = "i";
    PSListItem favourite;
    favourite.sid = 5;
    favourite.name = "f";
    PSyncSListRes favourites;
    favourites.list = {favourite};
    PGuildItem guild;
    guild.sid = 6;
    guild.name = "g";
    PSyncMListRes guilds;
    guilds.list = {guild};
    PRemarkSListSidName remark;
    remark.sid = 5;
    remark.remark = "r";
    PAddSess added;
    added.sid = 5;
    added.name = "a";
    PQListItem quick;
    quick.sid = 7;
    quick.name = "q";
    PSyncQListRes quicks;
    quicks.list = {quick};
    PGuildInfoItem info;
    info.infoName = "n";
    PGetGuildInfoRes guildInfo;
    guildInfo.entries = {info};
    PLeaveItem left;
    left.name = "l";
    PSyncLeaveListRes leaveList;
    leaveList.list = {left};

    POnlineStatusNotify status;
    // The row for 14184 depends on this text being four characters long: its complete prefix of 12
    // is four bytes of earlier fields, a four-byte length and the four characters. A text of
    // another length needs another number there.
    status.appDescription = "desc";
    status.clientFrom = "web";
    PGetOnlineStRes online;
    online.texts = {"a"};
    online.numbers = {1};
    PXjopenLinkdDown down;
    down.body = "b";
    down.text = "t";
    PRoamingData roaming;
    roaming.text = "r";
    PTemplateInfo templ;
    templ.text1 = "a";
    templ.text2 = "b";
    PZipComponentInfoBig zip;
    zip.text = "z";
    zip.values = {1};
    PAirTicketBatchGetSidRes batch;
    batch.sids = {{1, 2}};
    PGetQuerySafetyLevelRes safety;
    safety.resCode = 200;
    safety.text1 = "a";
    safety.text2 = "b";
    PTextPair pushed;
    pushed.key = "k";
    pushed.data = "d";
    PCheckBeginnerRes beginner;
    beginner.text = "b";
    PUint32String code;
    code.text = "c";
    // The row for 2902 lists its size less 4 as complete, because its last value takes four bytes
    // and may be absent. Counting from the end keeps that right for a text of any length.
    PPipAllocateChannel20Resp allocated20;
    allocated20.text = "t";
    PRegisterFenmarUdbRes registered;
    registered.text = "u";

    // An update reply (515) may end right after its properties, or four bytes later, before its
    // text; a cut anywhere else must throw. The profile reply (2051) starts from the same
    // properties but lists no complete prefix, so all of it is mandatory.
    const std::size_t propsSize = body(props).size();
    const Row rows[] = {
        // own profile and applications
        {515, body(updated), "[login] LInfoUserMgr::onUpdateUInfo", 91000, {propsSize, propsSize + 4}},
        {2051, body(profile), "[login] LInfoUserMgr::onGetAndCheckUInfo", 91000, {}},
        {76803, body(applyList), "[login] LInfoUserMgr::onApplyListRes", 91004, {}},
        {77315, body(PUint32()), "[login] LInfoUserMgr::onAbandonApplyRes", 91004, {}},
        {77827, body(PUint32Pair()), "[login] LInfoUserMgr::onPreCheckApplyRes", 91002, {}},
        {78339, body(PUint32Pair()), "[login] LInfoUserMgr::onApplyRes", 91001, {}},
        {78595, body(notice), nullptr, 91013, {}},
        {78851, body(text), nullptr, 91012, {}},
        {102417, body(invite), "[login] LInfoUserMgr::onInviteCodeApplyRes", 91003, {}},
        // favourite and guild lists
        {1286, body(PRemoveSess()), "[login] LInfoSlistMgr::onRemoveSessRes", 0, {}},
        {2054, body(PEmpty()), "[login] LInfoSlistMgr::onResyncSList", 0, {}},
        {2567, body(guilds), "[login] LInfoSlistMgr::onSyncMyListRes", 0, {}},
        {4358, body(remark), "[login] LInfoSlistMgr::onRemarkSListSidNameRes", 0, {}},
        {4870, body(favourites), "[login] LInfoSlistMgr::onSyncSListRes", 0, {}},
        {5126, body(added), "[login] LInfoSlistMgr::onAddSessRes", 0, {}},
        {18183, body(props), "[login] LInfoSlistMgr::onSyncSInfoRes", 91009, {}},
        // quick list
        {2310, body(quicks), "[login] LInfoQlistMgr::onSyncQListRes", 0, {}},
        {2822, body(quick), "[login] LInfoQlistMgr::onAddQListRes", 0, {}},
        {3334, body(quick), "[login] LInfoQlistMgr::onRemoveQListRes", 0, {}},
        // guilds
        {18695, body(PLeaveGuildRes()), "[login] LInfoGuildMgr::onLeaveGuild", 91007, {}},
        {19975, body(PSettleGuildRes()), "[login] LInfoGuildMgr::onSettleGuildRes", 91008, {}},
        {20999, body(guildInfo), "[login] LInfoGuildMgr::onGetGuildInfoRes", 91006, {}},
        {62983, body(leaveList), "[login] LInfoGuildMgr::onSyncLeaveListRes", 91010, {}},
        // online status, client control, open link; state, platform and
        // client are mandatory, the three fields after them optional
        {14184, body(status), "[login] onOnlineStatusNotify, state=", 14030, {3, 4, 4 + 4 + 4}},
        {46614, body(online), "[login] LInfoMiscMgr::onGetOnlineStRes", 14023, {}},
        {47126, body(PUint32()), "[login] LInfoMiscMgr::onKickSomeClientRes", 14024, {}},
        {768210, body(down), "[login] LInfoMiscMgr::onXjopenLinkdDown", 14012, {}},
        // roaming configuration
        {528, body(roaming), "[login] LInfoMiscMgr::onSyncRoamingDataRes", 14017, {}},
        {1040, body(PSetRoamingDataRes()), "[login] LInfoMiscMgr::onSetRoamingDataRes", 14018, {}},
        {1552, body(PSetRoamingDataRes2()), "[login] LInfoMiscMgr::onSetRoamingDataRes2", 14019, {}},
        // components and templates
        {683, body(PComponentDownloadRes()), "[login] LInfoMiscMgr::onComponentDownloadRes", 14009, {}},
        {1449, compressed(templ), "[login] LInfoMiscMgr::onGetTemplateInfoRes", 14008, {}},
        {1962, compressed(zip), "[login] LInfoMiscMgr::onGetZipComponentInfoBigRes", 14007, {}},
        // account services
        {632, body(PAirTicketGetSidRes()), "[login] LInfoMiscMgr::onAirTicketGetSidRes", 14010, {}},
        {1144, body(batch), "[login] LInfoMiscMgr::onAirTicketBatchGetSidRes", 14011, {}},
        {1368, compressed(code), "[login] LInfoMiscMgr::onPushVersionInfo", 14020, {}},
        {1394, body(safety), "[login] LInfoMiscMgr::onGetQuerySafetyLevelRes", 14016, {}},
        {3027, body(pushed), "[login] LInfoMiscMgr::onPushDataToClient", 14021, {}},
        {28649, body(beginner), "[login] LInfoMiscMgr::onCheckBeginnerRes", 14022, {}},
        {33028, body(code), "[login] LInfoMiscMgr::onGetCodeRes", 14027, {}},
        // PIP; the last value of 2902 is optional
        {598, body(PPipAllocateChannelResp()), "[login] LInfoPipMgr::onPipAllocateChannelResp", 91100, {}},
        {1110, body(PPipResp()), "[login] LInfoPipMgr::onPipRefreshChannelResp", 91102, {}},
        {1622, body(PPipResp()), "[login] LInfoPipMgr::onPipReleaseChannelNameResp", 91103, {}},
        {2134, body(PPipResp()), "[login] LInfoPipMgr::onPipDestroyChannelResp", 91104, {}},
        {2902,
         body(allocated20),
         "[login] LInfoPipMgr::onPipAllocateChannel20Resp",
         91101,
         {body(allocated20).size() - 4}},
        {617, body(text), "[login] LInfoPipMgr::onAuthTokenRes", 91110, {}},
        {1129, body(text), "[login] LInfoPipMgr::onGetInfoGenericRes", 91108, {}},
        {1641, body(text), "[login] LInfoPipMgr::onSetInfoGenericRes", 91109, {}},
        {1802, body(registered), "[login] LInfoPipMgr::onRegisterFenmarUdbResp", 91107, {}},
        {9302, body(PPipResp()), "[login] LInfoPipMgr::onPipRefreshUserResp", 91105, {}},
        {9814, body(PPipResp()), "[login] LInfoPipMgr::onPipDestroyUserResp", 91106, {}},
    };

    // getResUris writes into the caller's buffer, so the vector must already have getResUriCount()
    // elements when its data pointer is passed.
    std::vector<uint32_t> registered51(module->getResUriCount());
    module->getResUris(registered51.data());
    std::vector<uint32_t> covered;
    for (const Row& r : rows) covered.push_back(r.uri);
    // Rows are grouped by subject, so their URIs are sorted for the comparison. The module's list
    // is compared as it comes and therefore has to be in ascending order.
    std::sort(covered.begin(), covered.end());
    // A URI without a row, a row for an unregistered URI and a doubled row all fail here. The
    // ASSERT ends the test before any packet is sent.
    ASSERT_EQ(covered, registered51) << "every registered URI has one row";

    for (const Row& r : rows) {
        // The URI with its handler's line, or the event when it logs none.
        SCOPED_TRACE("uri " + std::to_string(r.uri) + ": " +
                     (r.line ? std::string(r.line) : "event " + std::to_string(r.event)));
        {
            SCOPED_TRACE("the whole body");
            host.clearRecords();
            log.clear();
            EXPECT_NO_THROW(respondBytes(r.uri, r.body));
            expectReached(r);
        }
        {
            SCOPED_TRACE("the whole body with result code 404");
            host.clearRecords();
            log.clear();
            // The body is valid, so only the result code can keep it from the handler. The packet
            // is dropped without an exception, leaving just the dispatcher's line.
            EXPECT_NO_THROW(respondBytes(r.uri, r.body, 404));
            EXPECT_TRUE(reachedNothing(r.uri));
        }

        // The cuts run from the empty body to one byte short of the whole. For 14184, lengths 3, 4
        // and 12 must succeed, while 0, 5 and 11 must throw. A message that packs to no bytes has
        // no shorter prefix, so this loop does nothing for it.
        for (std::size_t n = 0; n < r.body.size(); ++n) {
            SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
            host.clearRecords();
            log.clear();
            const bool complete = std::find(r.complete.begin(), r.complete.end(), n) != r.complete.end();
            if (complete) {
                EXPECT_NO_THROW(respondBytes(r.uri, r.body.substr(0, n)));
                // A complete prefix is held to the same line and event as the whole body, so
                // leaving out optional fields must not keep the handler from running.
                expectReached(r);
            } else {
                // The unpack error passes out through respondBytes to the test. Together with the
                // next check this means a body is unpacked before its handler logs, posts or sends
                // anything, so a truncated packet leaves no partial result in those records.
                EXPECT_THROW(respondBytes(r.uri, r.body.substr(0, n)), sox::UnpackError);
                EXPECT_TRUE(reachedNothing(r.uri));
            }
        }
    }
}
