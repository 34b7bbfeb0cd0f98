#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sox/Marshallable.h"
#include "sox/Schema.h"

// Every message the module sends or receives, by URI and direction, so that
// tools can show and build them by their declared fields: a transcript of
// captured traffic, a decoder, a scenario that names fields.
class LInfoMessageCatalog {
public:
    using Factory = std::unique_ptr<sox::Marshallable> (*)();
    struct Entry {
        uint32_t uri = 0;
        const char* name = "";  // the message class
        Factory make = nullptr;
        // Its layout: every field in wire order, with its kind and meaning.
        const sox::schema::Message& (*describe)() = nullptr;
    };

    static const LInfoMessageCatalog& instance();

    // What the module sends under `uri`, or null. Requests whose bytes the
    // user interface packs (the open link, the update message) are absent.
    const Entry* request(uint32_t uri) const;
    // What the module decodes under `uri`, or null.
    const Entry* response(uint32_t uri) const;
    std::vector<uint32_t> requestUris() const;
    std::vector<uint32_t> responseUris() const;

private:
    LInfoMessageCatalog();
    template <class M>
    void addRequest(uint32_t uri, const char* name);
    template <class M>
    void addResponse(uint32_t uri, const char* name);

    std::map<uint32_t, Entry> m_requests;
    std::map<uint32_t, Entry> m_responses;
};
