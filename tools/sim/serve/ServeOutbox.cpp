#include "ServeOutbox.h"

bool ServeOutbox::push(std::shared_ptr<const std::string> text) {
    if (text->size() > m_maxBytes - m_bytes) return false;
    m_bytes += text->size();
    m_queue.push_back(std::move(text));
    return true;
}

void ServeOutbox::pop() {
    m_bytes -= m_queue.front()->size();
    m_queue.pop_front();
}

void ServeOutbox::dropWaiting() {
    while (m_queue.size() > 1) {
        m_bytes -= m_queue.back()->size();
        m_queue.pop_back();
    }
}
