/*
 * Passes JSON texts from the threads that put to the one that takes, with one mutex guarding the
 * queue, its byte count and the closed flag. put turns the object into text before it locks, then
 * appends it or counts it as dropped; take waits on m_ready and removes from the front; close ends
 * the waiting but leaves queued texts to be taken.
 */
#include "JsonOutbox.h"

#include <chrono>
#include <cmath>

#include "JsonValueCodec.h"
#include "protocol/LInfoWipe.h"

namespace linfojson {

JsonOutbox::~JsonOutbox() {
    for (Item& item : m_objects) linfo::wipe(item.text);
}

void JsonOutbox::setMaxBytes(std::size_t maxBytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maxBytes = maxBytes;
}

void JsonOutbox::put(Json object, const Json& extra) {
    if (!extra.is_null()) object["@extra"] = extra;
    std::string text = JsonValueCodec::dump(object);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The min keeps the unsigned subtraction from wrapping when setMaxBytes has gone below
        // what is already held. With a budget of 100 and 80 bytes held, a text of 20 fits and one
        // of 21 is dropped.
        if (text.size() > m_maxBytes - std::min(m_bytes, m_maxBytes)) {
            // An empty text at the back is a marker still open, so a run shares it: three drops of
            // 50 bytes give dropped 3 and droppedBytes 150.
            if (m_objects.empty() || !m_objects.back().text.empty()) m_objects.push_back(Item{});
            Item& marker = m_objects.back();
            ++marker.dropped;
            ++m_droppedInAll;
            marker.droppedBytes += text.size();
        } else {
            m_bytes += text.size();
            m_objects.push_back(Item{std::move(text), 0, 0});
        }
    }
    m_ready.notify_one();
}

std::optional<std::string> JsonOutbox::take(double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_objects.empty() && timeoutSeconds > 0 && !m_closed) {
        // A timeout beyond a day, or not a number, waits a day at a time.
        double seconds = std::isfinite(timeoutSeconds) ? std::min(timeoutSeconds, 86400.0) : 86400.0;
        auto deadline =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        m_ready.wait_until(lock, deadline, [&] { return !m_objects.empty() || m_closed; });
    }
    if (m_objects.empty()) return std::nullopt;
    Item item = std::move(m_objects.front());
    m_objects.pop_front();
    if (!item.text.empty()) {
        m_bytes -= item.text.size();
        return std::move(item.text);
    }
    return "{\"@type\":\"overflow\",\"dropped\":" + std::to_string(item.dropped) +
           ",\"droppedBytes\":" + std::to_string(item.droppedBytes) + "}";
}

void JsonOutbox::close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_ready.notify_all();
}

std::size_t JsonOutbox::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_objects.size();
}

std::size_t JsonOutbox::bytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

}  // namespace linfojson

namespace linfojson {

uint64_t JsonOutbox::droppedInAll() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_droppedInAll;
}

}  // namespace linfojson
