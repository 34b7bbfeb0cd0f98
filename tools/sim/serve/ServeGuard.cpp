/*
 * Judges one request at a time, with no state beyond the token and the two Host spellings fixed at
 * construction. check() tests the Host, then the token, then the Origin, and the first failure
 * becomes the verdict. The order matters: the expected origin is built from the Host value, which
 * by then equals one of the two accepted spellings.
 */
#include "ServeGuard.h"

ServeGuard::ServeGuard(std::string token, uint16_t port)
    : m_token(std::move(token)),
      m_hostByAddress("127.0.0.1:" + std::to_string(port)),
      m_hostByName("localhost:" + std::to_string(port)) {}

bool ServeGuard::ownHost(std::string_view host) const { return host == m_hostByAddress || host == m_hostByName; }

ServeGuard::Verdict ServeGuard::check(const Request& r) const {
    if (!ownHost(r.host)) return Verdict::ForeignHost;
    std::string_view given;
    // A token parameter in the query wins over the header even when its value is empty: "/?token="
    // with a good Bearer header still ends as BadToken.
    if (auto q = queryValue(r.target, "token")) {
        given = *q;
    } else if (r.authorization.substr(0, 7) == "Bearer ") {
        given = r.authorization.substr(7);
    }
    if (given.empty() || !equalInConstantTime(given, m_token)) return Verdict::BadToken;
    if (r.origin) {
        // Host and Origin must use the same spelling, so a page opened as localhost cannot call
        // the server by its numeric address.
        if (*r.origin != originOf(r.host)) return Verdict::ForeignOrigin;
    } else if (r.needsOrigin) {
        return Verdict::ForeignOrigin;
    }
    return Verdict::Allow;
}

const char* ServeGuard::reason(Verdict verdict) {
    switch (verdict) {
        case Verdict::Allow:
            return "allowed";
        case Verdict::ForeignHost:
            return "the Host header does not name this server (127.0.0.1:PORT or localhost:PORT)";
        case Verdict::BadToken:
            return "the access token is missing or wrong";
        case Verdict::ForeignOrigin:
            return "the request does not come from this server's own page (Origin)";
    }
    return "refused";
}

// For "/?token=ab&x=1" the first pair ends at amp 8 and has its '=' at 5, which gives "ab". The
// first match wins, nothing is percent-decoded, and a bare name gives an empty value, not nullopt.
// The result points into target.
std::optional<std::string_view> ServeGuard::queryValue(std::string_view target, std::string_view name) {
    std::size_t q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(q + 1);
    std::size_t hash = query.find('#');
    if (hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        }
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return std::nullopt;
}

bool ServeGuard::equalInConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Every byte is looked at whatever the first difference: the time tells
    // nothing of how much of a guess was right.
    volatile unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differ =
            static_cast<unsigned char>(differ | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
    return differ == 0;
}
