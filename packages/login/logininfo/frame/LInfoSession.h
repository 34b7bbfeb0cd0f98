#pragma once

#include <cstdint>
#include <string>

class LInfoContext;

// Reads the session properties from the host. It caches nothing: every
// accessor asks the host again and returns a copy.
class LInfoSession {
public:
    explicit LInfoSession(LInfoContext* context) : m_context(context) {}

    uint32_t uid() const;                // 102
    std::string cookie() const;          // 103
    uint32_t wanIp() const;              // 104
    uint32_t value106() const;           // 106, forwarded uninterpreted
    std::string udb() const;             // 108, the account name
    std::string passwd() const;          // 112, the credential string
    std::string clientVersion() const;   // 113

private:
    uint32_t number(int key) const;
    std::string text(int key) const;

    LInfoContext* m_context;
};
