/*
 * Maps user-interface request names to ids and turns a JSON request object into the record
 * RecordCodec builds. buildRequest tries each field alone against the codec, which lets it put the
 * field's name into the error, and collects the accepted values for one final build. The name map
 * and any scanned event id list are made once and then only read.
 */
#include "JsonRecords.h"

#include <map>
#include <stdexcept>

#include "JsonError.h"
#include "JsonValueCodec.h"

namespace linfojson {

namespace {

const std::map<std::string, uint32_t>& requestsByName() {
    static const std::map<std::string, uint32_t> names = [] {
        std::map<std::string, uint32_t> m;
        // emplace keeps the first id should two requests share a name.
        for (uint32_t id : RecordCodec::requestIds()) m.emplace(RecordCodec::requestName(id), id);
        return m;
    }();
    return names;
}

}  // namespace

std::optional<uint32_t> JsonRecords::requestId(const std::string& name) {
    const auto& names = requestsByName();
    auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

std::vector<uint32_t> JsonRecords::requestIds() { return RecordCodec::requestIds(); }

namespace {

// RecordCodec's own list when it has one; otherwise every id that has an
// event name (the module's event ids are below 100000: 14xxx and 91xxx).
template <class Codec>
std::vector<uint32_t> eventIdsOf() {
    // Decided at compile time. The test and both branches depend on the template parameter, so a
    // codec without eventIds still compiles: its branch is discarded.
    if constexpr (requires { Codec::eventIds(); }) {
        return Codec::eventIds();
    } else {
        static const std::vector<uint32_t> ids = [] {
            std::vector<uint32_t> v;
            for (uint32_t id = 0; id < 100000; ++id) {
                if (!Codec::eventName(id).empty()) v.push_back(id);
            }
            return v;
        }();
        return ids;
    }
}

}  // namespace

std::vector<uint32_t> JsonRecords::eventIds() { return eventIdsOf<RecordCodec>(); }

std::unique_ptr<RecordCodec::Request> JsonRecords::buildRequest(uint32_t id, const Json& object) {
    sox::Value fields = sox::Value::record();
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::string name(it.key().data(), it.key().size());
        if (name == "@type" || name == "@extra") continue;
        // Each field alone first, so that an error names it; a list is
        // tried empty first, so that a huge array given for a number is
        // refused before it is converted.
        if (it->is_array()) {
            sox::Value empty = sox::Value::record();
            empty.add(name, sox::Value::list());
            try {
                (void)RecordCodec::buildRequest(id, empty);
            } catch (const std::invalid_argument& e) {
                throw JsonError("field '" + shown(name) + "': " + shown(e.what(), kMaxShownMessage));
            }
        }
        sox::Value v = JsonValueCodec::fromJson(*it, name);
        sox::Value one = sox::Value::record();
        one.add(name, v);
        try {
            (void)RecordCodec::buildRequest(id, one);
        } catch (const std::invalid_argument& e) {
            // Only a string gets a second try as a number. "42" for a numeric field fails as text
            // and is then accepted as 42; for a text field it passes the first try and stays text.
            std::optional<uint64_t> n = it->is_string() ? JsonValueCodec::wholeNumber(*it) : std::nullopt;
            bool asNumber = false;
            if (n) {
                one.fields.back().second = sox::Value::ofNumber(*n);
                try {
                    (void)RecordCodec::buildRequest(id, one);
                    asNumber = true;
                } catch (const std::invalid_argument&) {
                }
            }
            // Reports the error of the value as it was given, not that of the second try.
            if (!asNumber) throw JsonError("field '" + shown(name) + "': " + shown(e.what(), kMaxShownMessage));
            v = sox::Value::ofNumber(*n);
        }
        fields.add(name, std::move(v));
    }
    // Each field has passed alone by now, so a failure here concerns the record as a whole and is
    // reported without a field name.
    try {
        return RecordCodec::buildRequest(id, fields);
    } catch (const std::invalid_argument& e) {
        throw JsonError(shown(e.what(), kMaxShownMessage));
    }
}

}  // namespace linfojson
