#pragma once

#include <cstdint>
#include <string>

class LInfoContext;
struct LInfoReqPipRefreshUser;
struct LInfoReqPipDestroyUser;
struct LInfoReqPipAllocateChannel;
struct LInfoReqPipAllocateChannel2;
struct LInfoReqPipRefreshChannel;
struct LInfoReqPipReleaseChannelName;
struct LInfoReqPipDestroyChannel;
struct LInfoReqPipAuthToken;
struct LInfoReqPipGetInfoGeneric;
struct LInfoReqPipSetInfoGeneric;
struct LInfoReqPipRegisterUser;
struct PPipAllocateChannel20Resp;
struct PPipAllocateChannelResp;
struct PPipResp;
struct PRegisterFenmarUdbRes;
struct PString;

// The PIP services: channels that the PIP server allocates and the client
// refreshes, releases by name or destroys; PIP users; and the auth-token and
// generic-information texts of the authentication service. Every channel and
// user request carries the machine id, fetched once per request. Keeps no
// state: each answer becomes one event through the notifier, whether or not
// a matching request was sent.
class LInfoPipMgr {
public:
    explicit LInfoPipMgr(LInfoContext* context) : m_pContext(context) {}

    // ---- channels ----
    void allocateChannel(const std::u16string& name);
    // The second form: the third text goes first on the wire.
    void allocateChannel(const std::u16string& second, const std::u16string& third);
    void refreshChannel(uint32_t channel);
    void releaseChannelName(const std::u16string& name, uint32_t number);
    void destroyChannel(uint32_t channel);
    void onPipAllocateChannelResp(const PPipAllocateChannelResp& res);
    void onPipAllocateChannel20Resp(const PPipAllocateChannel20Resp& res);
    void onPipRefreshChannelResp(const PPipResp& res);
    void onPipReleaseChannelNameResp(const PPipResp& res);
    void onPipDestroyChannelResp(const PPipResp& res);

    // ---- users and generic information ----
    void registerUser(const std::u16string& first, const std::u16string& second);
    void refreshUser(uint32_t user);
    void destroyUser(uint32_t user);
    void sendAuthTokenReq(const std::string& text);
    void getInfoGeneric(const std::string& text);
    void setInfoGeneric(const std::string& text);
    void onRegisterFenmarUdbResp(const PRegisterFenmarUdbRes& res);
    void onPipRefreshUserResp(const PPipResp& res);
    void onPipDestroyUserResp(const PPipResp& res);
    void onAuthTokenRes(const PString& res);
    void onGetInfoGenericRes(const PString& res);
    void onSetInfoGenericRes(const PString& res);

    // ---- user-interface requests: the operations of the request table
    // (logininfo/LInfoRecords.h), each taking its record ----
    void onReqPipRefreshUser(const LInfoReqPipRefreshUser& r);
    void onReqPipDestroyUser(const LInfoReqPipDestroyUser& r);
    void onReqPipAllocateChannel(const LInfoReqPipAllocateChannel& r);
    void onReqPipAllocateChannel2(const LInfoReqPipAllocateChannel2& r);
    void onReqPipRefreshChannel(const LInfoReqPipRefreshChannel& r);
    void onReqPipReleaseChannelName(const LInfoReqPipReleaseChannelName& r);
    void onReqPipDestroyChannel(const LInfoReqPipDestroyChannel& r);
    void onReqPipAuthToken(const LInfoReqPipAuthToken& r);
    void onReqPipGetInfoGeneric(const LInfoReqPipGetInfoGeneric& r);
    void onReqPipSetInfoGeneric(const LInfoReqPipSetInfoGeneric& r);
    void onReqPipRegisterUser(const LInfoReqPipRegisterUser& r);

private:
    LInfoContext* m_pContext;
};
