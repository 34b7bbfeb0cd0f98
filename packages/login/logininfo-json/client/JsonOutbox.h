#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "JsonTypes.h"

namespace linfojson {

// The objects waiting for logininfo_json_receive, as text, oldest first.
// Any thread puts; one thread at a time takes.
class JsonOutbox {
public:
    JsonOutbox() = default;
    // The objects never taken are wiped: a request may hold the credential.
    ~JsonOutbox();
    JsonOutbox(const JsonOutbox&) = delete;
    JsonOutbox& operator=(const JsonOutbox&) = delete;
    // Adds the object, with "@extra" set to `extra` unless that is null.
    void put(Json object, const Json& extra);
    // The oldest object, waiting at most `timeoutSeconds`; none in that time.
    std::optional<std::string> take(double timeoutSeconds);
    std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_objects;
};

}  // namespace linfojson
