#pragma once

#include <cstdint>
#include <string>

class LInfoContext;

// Reads the session properties from the host. It caches nothing: every
// accessor asks the host again and returns a copy. A property the host does
// not write reads as 0 or as the empty string.
class LInfoSession {
public:
    explicit LInfoSession(LInfoContext* context) : m_pContext(context) {}

    uint32_t uid() const;        // 102
    std::string cookie() const;  // 103
    uint32_t wanIp() const;      // 104
    uint32_t value106() const;   // 106, forwarded uninterpreted
    std::string udb() const;     // 108, the account name
    // 112, the credential string, copied into `out` with no temporary in
    // between: the caller holds the only copy and wipes it (LInfoWipe.h).
    void passwd(std::string& out) const;
    std::string clientVersion() const;  // 113

private:
    uint32_t number(int key) const;
    std::string text(int key) const;
    void text(int key, std::string& out) const;

    LInfoContext* m_pContext;
};
