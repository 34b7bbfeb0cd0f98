#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

// The objects waiting for one WebSocket of `logininfo-sim serve`, bounded in
// bytes: a page that reads more slowly than the client gives objects must
// not grow the server. The front object is the one being written; it counts
// until it is popped.
class ServeOutbox {
public:
    explicit ServeOutbox(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

    // Adds a text; false, keeping nothing of it, when the bytes waiting would
    // then exceed the budget.
    bool push(std::shared_ptr<const std::string> text);
    bool empty() const { return m_queue.empty(); }
    std::size_t size() const { return m_queue.size(); }
    std::size_t bytes() const { return m_bytes; }
    const std::shared_ptr<const std::string>& front() const { return m_queue.front(); }
    void pop();
    // Drops every object but the front one (being written).
    void dropWaiting();

private:
    std::size_t m_maxBytes;
    std::size_t m_bytes = 0;
    std::deque<std::shared_ptr<const std::string>> m_queue;
};
