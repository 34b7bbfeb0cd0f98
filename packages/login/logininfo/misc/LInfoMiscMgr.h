#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LInfoContext;
struct LInfoReqGetComponentInfo;
struct LInfoReqGetTemplateInfo;
struct LInfoReqComponentDownload;
struct LInfoReqComponentDownload2;
struct LInfoReqAirTicketGetSid;
struct LInfoReqAirTicketBatchGetSid;
struct LInfoReqPushDataToServer;
struct LInfoReqSendXJOpenLinkMsg;
struct LInfoReqCheckBeginner;
struct LInfoReqSendServiceText;
struct LInfoReqGetOnlineStatus;
struct LInfoReqKickSomeClient;
struct LInfoReqGetQuerySafetyLevel;
struct LInfoReqSyncRoamConfig;
struct LInfoReqSetRoamConfig;
struct LInfoReqSetRoamConfig2;
struct LInfoComponentItem;
struct PAirTicketBatchGetSidRes;
struct PAirTicketGetSidRes;
struct PCheckBeginnerRes;
struct PComponentDownloadRes;
struct PGetOnlineStRes;
struct PGetQuerySafetyLevelRes;
struct POnlineStatusNotify;
struct PRoamingData;
struct PSetRoamingDataRes;
struct PSetRoamingDataRes2;
struct PTextPair;
struct PUint32;
struct PUint32String;
struct PXjopenLinkdDown;
struct PZipComponentInfoBig;
struct PTemplateInfo;
namespace sox {
template <class Inner>
class CompressedSection;
}

// The account's miscellaneous services: online status and client control,
// the open link, roaming configuration, component and template information,
// air tickets, beginner check, safety level, pushed codes, version
// information and keyed data pushes. Keeps no state: each operation sends
// one message, each answer becomes one event record that the manager posts
// to the host itself, whether or not a matching request was sent.
class LInfoMiscMgr {
public:
    explicit LInfoMiscMgr(LInfoContext* context) : m_pContext(context) {}

    // ---- online status and client control ----
    void getOnlineStatus(const std::string& text);
    void kickSomeClient(const std::string& first, const std::string& second);
    // Sends the packet bytes as they are.
    void sendXJOpenLinkMsg(const std::string& packet);
    void onGetOnlineStRes(const PGetOnlineStRes& res);
    void onOnlineStatusNotify(const POnlineStatusNotify& res);
    void onKickSomeClientRes(const PUint32& res);
    void onXjopenLinkdDown(const PXjopenLinkdDown& res);

    // ---- roaming configuration ----
    void syncRoamConfig(uint32_t item);
    void setRoamConfig(uint32_t item, const std::string& text);
    void setRoamConfig2(uint32_t first, uint32_t second, uint64_t value, const std::string& text);
    void onSyncRoamingDataRes(const PRoamingData& res);
    void onSetRoamingDataRes(const PSetRoamingDataRes& res);
    void onSetRoamingDataRes2(const PSetRoamingDataRes2& res);

    // ---- components and templates ----
    void getComponentInfo(const std::vector<LInfoComponentItem>& items);
    void getTemplateInfo(uint32_t first, uint32_t second, const std::string& text, uint32_t third);
    void componentDownload(uint32_t first, uint32_t second, uint16_t third, uint32_t fourth);
    void componentDownload2(uint32_t first, uint32_t second, uint8_t third, uint32_t fourth);
    void onGetZipComponentInfoBigRes(const sox::CompressedSection<PZipComponentInfoBig>& res);
    void onGetTemplateInfoRes(const sox::CompressedSection<PTemplateInfo>& res);
    void onComponentDownloadRes(const PComponentDownloadRes& res);

    // ---- account services ----
    void airTicketGetSid(uint32_t value);
    void airTicketBatchGetSid(const std::vector<uint32_t>& values);
    void getQuerySafetyLevel(uint32_t value);
    void checkBeginner();
    void sendServiceText(const std::string& text);
    // With `viaAntiService` set the bytes go through sendRaw to the anti
    // service that the key names; otherwise through the routing table.
    void pushDataToServer(const std::string& key, const std::string& data, bool viaAntiService);
    void onAirTicketGetSidRes(const PAirTicketGetSidRes& res);
    void onAirTicketBatchGetSidRes(const PAirTicketBatchGetSidRes& res);
    void onGetQuerySafetyLevelRes(const PGetQuerySafetyLevelRes& res);
    void onCheckBeginnerRes(const PCheckBeginnerRes& res);
    void onGetCodeRes(const PUint32String& res);
    void onPushVersionInfo(const sox::CompressedSection<PUint32String>& res);
    void onPushDataToClient(const PTextPair& res);

    // The anti service of a data-push key: the name of the table row whose
    // key equals `key` exactly, or empty.
    static std::string antiService(const std::string& key);

    // ---- user-interface requests: the operations of the request table
    // (logininfo/LInfoRecords.h), each taking its record ----
    void onReqGetComponentInfo(const LInfoReqGetComponentInfo& r);
    void onReqGetTemplateInfo(const LInfoReqGetTemplateInfo& r);
    void onReqComponentDownload(const LInfoReqComponentDownload& r);
    void onReqComponentDownload2(const LInfoReqComponentDownload2& r);
    void onReqAirTicketGetSid(const LInfoReqAirTicketGetSid& r);
    void onReqAirTicketBatchGetSid(const LInfoReqAirTicketBatchGetSid& r);
    void onReqPushDataToServer(const LInfoReqPushDataToServer& r);
    void onReqSendXJOpenLinkMsg(const LInfoReqSendXJOpenLinkMsg& r);
    void onReqCheckBeginner(const LInfoReqCheckBeginner&);
    void onReqSendServiceText(const LInfoReqSendServiceText& r);
    void onReqGetOnlineStatus(const LInfoReqGetOnlineStatus& r);
    void onReqKickSomeClient(const LInfoReqKickSomeClient& r);
    void onReqGetQuerySafetyLevel(const LInfoReqGetQuerySafetyLevel& r);
    void onReqSyncRoamConfig(const LInfoReqSyncRoamConfig& r);
    void onReqSetRoamConfig(const LInfoReqSetRoamConfig& r);
    void onReqSetRoamConfig2(const LInfoReqSetRoamConfig2& r);

private:
    void post(const void* record);

    LInfoContext* m_pContext;
};
