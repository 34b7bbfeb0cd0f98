/*
 * Stands in for the login host with fixed values and plain counters, doing its work inside the
 * calling thread. A module attaches itself through addObserver, after which loginState can reach
 * it; requests and events coming back only raise the public totals. Properties are handed out as
 * pointers into this object, so it must outlive their use.
 */
#pragma once

// The host the module benchmarks drive LInfoModule through: it answers the
// session properties, marshals every request during the call as a real host
// must, counts what it sends and posts, and keeps the observer the module
// registers so that a benchmark can deliver host events.

#include <cstdint>
#include <string>

#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoSendRecord.h"
#include "protocomm/ILoginHostObserver.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/ProtoManualTaskThread.h"
#include "sox/Marshallable.h"

namespace bench {

class BenchHost final : public ILoginProtoHost {
public:
    void sendRequest(const void* record) override {
        // The record's id decides what the payload points to: a Marshallable for kSendMessage, a
        // std::string for the rest.
        const auto& r = *static_cast<const LInfoSendRecord*>(record);
        if (r.id == linfo::kSendMessage) {
            sentBytes += sox::packToString(*static_cast<const sox::Marshallable*>(r.payload)).size();
        } else {
            sentBytes += static_cast<const std::string*>(r.payload)->size();
        }
        ++sent;
    }
    int postEvent(const void*) override {
        ++posted;
        return 0;
    }
    // The type behind the returned pointer depends on the key: std::string for 103, 108, 112 and
    // 113, uint32_t for the others. Keys not listed get the uid.
    void getProperty(int key, const void** value) override {
        switch (key) {
            case 103:
                *value = &m_cookie;
                break;
            case 108:
                *value = &m_account;
                break;
            case 112:
                *value = &m_passwd;
                break;
            case 113:
                *value = &m_version;
                break;
            case 104:
                *value = &m_wanIp;
                break;
            case 106:
                *value = &m_value106;
                break;
            default:
                *value = &m_uid;
                break;
        }
    }
    ProtoTaskThread* getTaskThread() override { return &m_thread; }
    void addObserver(ILoginHostObserver* o) override { m_observer = o; }
    // There is a single observer slot, so the argument is not compared.
    void removeObserver(ILoginHostObserver*) override { m_observer = nullptr; }

    void loginState(uint32_t state) {
        LInfoHostLoginState e;
        e.state = state;
        // The event lives on the stack, so its pointer is good only during this call. Without an
        // observer nothing happens.
        if (m_observer) m_observer->onHostEvent(&e);
    }

    // Also the key under which the store benchmarks look up the account database to check its row
    // count.
    static constexpr uint32_t kUid = 424242;

    uint64_t sent = 0;
    uint64_t sentBytes = 0;
    uint64_t posted = 0;

private:
    ILoginHostObserver* m_observer = nullptr;
    uint32_t m_uid = kUid;
    uint32_t m_wanIp = 0x0100007F;
    uint32_t m_value106 = 3;
    std::string m_cookie = std::string(32, '\x5A');
    std::string m_account = "bench-account";
    std::string m_passwd = "0123456789abcdef0123456789abcdef01234567";
    std::string m_version = "7.0.1.2";
    ProtoManualTaskThread m_thread;
};

}  // namespace bench
