/*
 * Stores the session properties in two maps by property key, one for numbers and one for texts,
 * with kProperties linking each JSON name to its key and kind. apply first turns the whole object
 * into a list of changes and then writes them, so an error leaves the maps as they were.
 */
#include "JsonSession.h"

#include <vector>

#include "JsonError.h"
#include "JsonValueCodec.h"
#include "protocol/LInfoWipe.h"
#include "logininfo/LInfoIds.h"

namespace linfojson {

namespace {

struct Property {
    const char* name;
    int key;
    bool text;
};

constexpr Property kProperties[] = {
    {"uid", linfo::kPropUid, false},
    {"cookie", linfo::kPropCookie, true},
    {"publicIp", linfo::kPropWanIp, false},
    {"value106", linfo::kPropValue106, false},
    {"accountName", linfo::kPropUdb, true},
    {"credential", linfo::kPropPasswd, true},
    {"clientVersion", linfo::kPropClientVersion, true},
};

}  // namespace

JsonSession::JsonSession() {
    // Gives each property a slot from the start, zero or empty, so that property finds it and the
    // at calls behind uid and credential do not throw before the first apply.
    for (const Property& p : kProperties) {
        if (p.text)
            m_texts[p.key];
        else
            m_numbers[p.key] = 0;
    }
}

JsonSession::~JsonSession() {
    for (auto& [key, text] : m_texts) linfo::wipe(text);
}

void JsonSession::apply(const Json& session) {
    if (!session.is_object()) throw JsonError("field 'session': expected an object");
    // Everything is checked before anything changes.
    struct Change {
        const Property* property = nullptr;
        uint32_t number = 0;
        std::string text;
        // Declaring a destructor leaves the struct without an implicit move, so push_back copies,
        // and each copy wipes its own text.
        ~Change() { linfo::wipe(text); }
    };
    std::vector<Change> changes;
    for (auto it = session.begin(); it != session.end(); ++it) {
        std::string name(it.key().data(), it.key().size());
        if (name == "@type" || name == "@extra") continue;
        const Property* found = nullptr;
        for (const Property& p : kProperties) {
            if (name == p.name) found = &p;
        }
        if (!found) throw JsonError("field '" + shown(name) + "': the session has no such property");
        Change c;
        c.property = found;
        if (found->text) {
            if (!it->is_string()) throw JsonError("field '" + shown(name) + "': expected a string");
            const JsonString& s = it->get_ref<const JsonString&>();
            c.text.assign(s.data(), s.size());
        } else {
            c.number = uint32Of(session, name);
        }
        changes.push_back(std::move(c));
    }
    for (Change& c : changes) {
        if (c.property->text) {
            std::string& slot = m_texts[c.property->key];
            // Wiped before the assignment, because a longer text may make the string free its old
            // buffer.
            linfo::wipe(slot);
            slot.assign(c.text);
            linfo::wipe(c.text);
        } else {
            m_numbers[c.property->key] = c.number;
        }
    }
}

// The key decides what the pointer leads to, a uint32_t or a std::string, and the caller must cast
// accordingly; an unknown key gives null.
const void* JsonSession::property(int key) const {
    if (auto it = m_numbers.find(key); it != m_numbers.end()) return &it->second;
    if (auto it = m_texts.find(key); it != m_texts.end()) return &it->second;
    return nullptr;
}

}  // namespace linfojson
