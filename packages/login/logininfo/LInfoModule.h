#pragma once

#include <cstdint>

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
    LInfoContext* context() const { return m_context; }

private:
    ILoginProtoHost* m_host;
    LInfoContext* m_context;
};
