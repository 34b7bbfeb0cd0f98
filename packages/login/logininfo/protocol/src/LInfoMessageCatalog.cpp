#include "protocol/LInfoMessageCatalog.h"

#include <string>
#include <type_traits>

#include "protocol/LInfoExchanges.h"

// Requests whose message the user interface builds or packs have no entry.
template <class M>
void LInfoMessageCatalog::addRequest(uint32_t uri, const char* name) {
    if constexpr (!std::is_same_v<M, sox::Marshallable> && !std::is_same_v<M, std::string>) {
        m_requests[uri] = Entry{uri, name, []() -> std::unique_ptr<sox::Marshallable> { return std::make_unique<M>(); },
                                &sox::schema::of<M>};
    }
}

template <class M>
void LInfoMessageCatalog::addResponse(uint32_t uri, const char* name) {
    m_responses[uri] = Entry{uri, name, []() -> std::unique_ptr<sox::Marshallable> { return std::make_unique<M>(); },
                             &sox::schema::of<M>};
}

LInfoMessageCatalog::LInfoMessageCatalog() {
#define LINFO_ADD_REQUEST(uri_, service_, message_) addRequest<message_>(linfo::uri::uri_, #message_);
    LINFO_REQUESTS(LINFO_ADD_REQUEST)
#undef LINFO_ADD_REQUEST
#define LINFO_ADD_RESPONSE(uri_, message_, manager_, operation_) addResponse<message_>(linfo::uri::uri_, #message_);
    LINFO_ANSWERS(LINFO_ADD_RESPONSE)
#undef LINFO_ADD_RESPONSE
}

const LInfoMessageCatalog& LInfoMessageCatalog::instance() {
    static const LInfoMessageCatalog catalog;
    return catalog;
}

const LInfoMessageCatalog::Entry* LInfoMessageCatalog::request(uint32_t uri) const {
    auto it = m_requests.find(uri);
    return it == m_requests.end() ? nullptr : &it->second;
}

const LInfoMessageCatalog::Entry* LInfoMessageCatalog::response(uint32_t uri) const {
    auto it = m_responses.find(uri);
    return it == m_responses.end() ? nullptr : &it->second;
}

std::vector<uint32_t> LInfoMessageCatalog::requestUris() const {
    std::vector<uint32_t> out;
    for (const auto& [uri, e] : m_requests) out.push_back(uri);
    return out;
}

std::vector<uint32_t> LInfoMessageCatalog::responseUris() const {
    std::vector<uint32_t> out;
    for (const auto& [uri, e] : m_responses) out.push_back(uri);
    return out;
}
