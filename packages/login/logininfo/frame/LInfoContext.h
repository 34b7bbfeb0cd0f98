#pragma once

class ILoginProtoHost;
class LInfoModule;
class LInfoResHandler;
class LInfoReqHandler;
class LInfoHostObserver;
class LInfoNotifier;
class LInfoSession;
class LInfoSender;
class LInfoDCHelper;
class LInfoMiscMgr;
class LInfoGuildMgr;
class LInfoQlistMgr;
class LInfoSlistMgr;
class LInfoPipMgr;
class LInfoUserMgr;

// The owner of every component of the module and the way they find each
// other: each component keeps a plain pointer to the context and reaches its
// peers through these accessors, never through pointers of its own.
class LInfoContext {
public:
    LInfoContext(LInfoModule* module, ILoginProtoHost* host);
    ~LInfoContext();
    LInfoContext(const LInfoContext&) = delete;
    LInfoContext& operator=(const LInfoContext&) = delete;

    LInfoModule* module() const { return m_module; }
    ILoginProtoHost* host() const { return m_host; }
    LInfoResHandler* resHandler() const { return m_resHandler; }
    LInfoReqHandler* reqHandler() const { return m_reqHandler; }
    LInfoHostObserver* observer() const { return m_observer; }
    LInfoNotifier* notifier() const { return m_notifier; }
    LInfoSession* session() const { return m_session; }
    LInfoSender* sender() const { return m_sender; }
    LInfoMiscMgr* miscMgr() const { return m_miscMgr; }
    LInfoGuildMgr* guildMgr() const { return m_guildMgr; }
    LInfoQlistMgr* qlistMgr() const { return m_qlistMgr; }
    LInfoSlistMgr* slistMgr() const { return m_slistMgr; }
    LInfoPipMgr* pipMgr() const { return m_pipMgr; }
    LInfoUserMgr* userMgr() const { return m_userMgr; }
    LInfoDCHelper* store() const { return m_store; }

private:
    void destroyMembers();

    // Declaration order is destruction order (see the destructor).
    LInfoModule* m_module;
    ILoginProtoHost* m_host;
    LInfoResHandler* m_resHandler = nullptr;
    LInfoReqHandler* m_reqHandler = nullptr;
    LInfoHostObserver* m_observer = nullptr;
    LInfoNotifier* m_notifier = nullptr;
    LInfoSession* m_session = nullptr;
    LInfoSender* m_sender = nullptr;
    LInfoMiscMgr* m_miscMgr = nullptr;
    LInfoGuildMgr* m_guildMgr = nullptr;
    LInfoQlistMgr* m_qlistMgr = nullptr;
    LInfoSlistMgr* m_slistMgr = nullptr;
    LInfoPipMgr* m_pipMgr = nullptr;
    LInfoUserMgr* m_userMgr = nullptr;
    LInfoDCHelper* m_store = nullptr;
};
