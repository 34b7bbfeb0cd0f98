#include "JsonOutbox.h"

#include <chrono>
#include <cmath>

#include "JsonValueCodec.h"
#include "LInfoWipe.h"

namespace linfojson {

JsonOutbox::~JsonOutbox() {
    for (std::string& text : m_objects) linfo::wipe(text);
}

void JsonOutbox::put(Json object, const Json& extra) {
    if (!extra.is_null()) object["@extra"] = extra;
    std::string text = JsonValueCodec::dump(object);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects.push_back(std::move(text));
    }
    m_ready.notify_one();
}

std::optional<std::string> JsonOutbox::take(double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_objects.empty() && timeoutSeconds > 0) {
        // A timeout beyond a day, or not a number, waits a day at a time.
        double seconds = std::isfinite(timeoutSeconds) ? std::min(timeoutSeconds, 86400.0) : 86400.0;
        auto deadline =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        m_ready.wait_until(lock, deadline, [&] { return !m_objects.empty(); });
    }
    if (m_objects.empty()) return std::nullopt;
    std::string text = std::move(m_objects.front());
    m_objects.pop_front();
    return text;
}

std::size_t JsonOutbox::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_objects.size();
}

}  // namespace linfojson
