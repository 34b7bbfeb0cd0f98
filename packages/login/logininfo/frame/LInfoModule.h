#pragma once

#include <cstdint>
#include <exception>

#include "logininfo/ILoginProtoMod.h"

class ILoginProtoHost;
class LInfoContext;

// The module object: each operation is a one-line forward into the context.
class LInfoModule : public protocol::ILoginProtoMod {
public:
    explicit LInfoModule(ILoginProtoHost* host);
    ~LInfoModule() override;
    LInfoModule(const LInfoModule&) = delete;
    LInfoModule& operator=(const LInfoModule&) = delete;

    uint32_t getResUriCount() override;
    void getResUris(uint32_t* out) override;
    uint32_t getReqIdCount() override;
    void getReqIds(uint32_t* out) override;
    uint32_t getReservedValue() override;
    void onResponse(IProtoPacket* packet) override;
    void onRequest(const void* record) override;

    ILoginProtoHost* host() const { return m_host; }
    LInfoContext* context() const { return m_pContext; }

    // releaseModule: destroys the module now, or, when called from inside a
    // call into the module, when the outermost call returns. From then on
    // the module sends and posts nothing.
    void release();
    bool released() const { return m_released; }

    // ---- calls in progress (LInfoCallScope) ----
    void enterCall() noexcept { ++m_depth; }
    // Leaves a call; the outermost call of a released module deletes it.
    // Inline up to the outermost call's end with something to do.
    void leaveCall() noexcept {
        if (--m_depth == 0 && (m_released || m_hostException)) leaveOutermostCall();
    }
    // Keeps the first exception that a host callback threw during the
    // current call; the outermost call rethrows it.
    void holdHostException(std::exception_ptr e) noexcept;
    // Whether the current call is the outermost and an exception is held.
    bool hostExceptionToRethrow() const noexcept { return m_depth == 1 && m_hostException; }
    // The held exception, taken, when the current call is the outermost.
    std::exception_ptr takeHostExceptionIfOutermost() noexcept;

private:
    // The end of the outermost call: the held exception dropped, a released
    // module deleted.
    void leaveOutermostCall() noexcept;

    ILoginProtoHost* m_host;
    LInfoContext* m_pContext;
    unsigned m_depth = 0;
    bool m_released = false;
    std::exception_ptr m_hostException;
};
