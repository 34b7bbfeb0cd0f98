#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "JsonTypes.h"

namespace linfojson {

// The objects waiting for logininfo_json_receive, as text, oldest first.
// Any thread puts; one thread at a time takes.
//
// The text it holds is bounded by a byte budget (the configuration's
// "maxOutboxBytes"): an object that would take it past the budget is
// dropped, and in its place the caller receives one
// {"@type":"overflow","dropped":N,"droppedBytes":B} for the whole run of
// objects dropped in a row (B counts their text), in the place where the
// first of them would have been. Markers are not counted against the budget;
// there is at most one for each object held, and one more.
class JsonOutbox {
public:
    static constexpr std::size_t kDefaultMaxBytes = std::size_t{64} << 20;

    explicit JsonOutbox(std::size_t maxBytes = kDefaultMaxBytes) : m_maxBytes(maxBytes) {}
    // The objects never taken are wiped: a request may hold the credential.
    ~JsonOutbox();
    JsonOutbox(const JsonOutbox&) = delete;
    JsonOutbox& operator=(const JsonOutbox&) = delete;
    void setMaxBytes(std::size_t maxBytes);

    // Adds the object, with "@extra" set to `extra` unless that is null.
    void put(Json object, const Json& extra);
    // The oldest object, waiting at most `timeoutSeconds`; none in that time,
    // or once closed and empty.
    std::optional<std::string> take(double timeoutSeconds);
    // Wakes a take that waits, and every later take returns at once.
    void close();
    // Objects waiting, overflow markers included.
    std::size_t size() const;
    // The text bytes of the objects waiting (markers aside).
    std::size_t bytes() const;
    // The objects dropped since the outbox was made.
    uint64_t droppedInAll() const;

private:
    struct Item {
        std::string text;  // empty for an overflow marker
        uint64_t dropped = 0;
        uint64_t droppedBytes = 0;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Item> m_objects;
    std::size_t m_bytes = 0;
    uint64_t m_droppedInAll = 0;
    std::size_t m_maxBytes;
    bool m_closed = false;
};

}  // namespace linfojson
