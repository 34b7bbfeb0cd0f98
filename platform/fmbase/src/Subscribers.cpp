#include "Subscribers.h"

#include <exception>
#include <string>

#include "fmbase/Log.h"
#include "fmbase/NameId.h"

namespace fmbase {

namespace {

// Ids are unique in the process, so an id of one object never removes a
// subscription of another.
std::atomic<Data::SubscriptionId> g_nextId{1};

constexpr int kLogLevel = 1;
constexpr const char* kLogModule = "fmbase";
constexpr const char* kLogFile = "platform\\fmbase\\Subscribers";
constexpr const char* kLogMacro = "FMBASE_LOG";
constexpr int kLogLineSubscriberThrew = 1;

std::u16string decimal(uint32_t value) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

}  // namespace

Data::SubscriptionId Subscribers::subscribe(Data::ChangeCallback callback) {
    auto entry = std::make_shared<Entry>();
    entry->id = g_nextId.fetch_add(1, std::memory_order_relaxed);
    entry->callback = std::move(callback);
    Guard<Mutex> lock(m_mutex);
    auto next = std::make_shared<List>();
    next->reserve((m_entries ? m_entries->size() : 0) + 1);
    if (m_entries) {
        for (const auto& e : *m_entries) {
            if (e->active.load(std::memory_order_relaxed)) next->push_back(e);
        }
    }
    next->push_back(entry);
    m_entries = std::move(next);
    m_any.store(true, std::memory_order_release);
    return entry->id;
}

void Subscribers::unsubscribe(Data::SubscriptionId id) noexcept {
    std::shared_ptr<Entry> removed;
    {
        Guard<Mutex> lock(m_mutex);
        if (!m_entries) return;
        for (const auto& e : *m_entries) {
            if (e->id == id) {
                removed = e;
                break;
            }
        }
        if (!removed) return;
        // From here on no notice calls it, whether or not a list without it
        // can be made.
        removed->active.store(false, std::memory_order_release);
        try {
            auto next = std::make_shared<List>();
            next->reserve(m_entries->size() - 1);
            for (const auto& e : *m_entries) {
                if (e->active.load(std::memory_order_relaxed)) next->push_back(e);
            }
            m_any.store(!next->empty(), std::memory_order_release);
            m_entries = std::move(next);
        } catch (...) {
            // Out of memory: the entry stays in the list, inactive, until
            // the next subscribe or unsubscribe drops it.
        }
    }
    // A call that began before `active` was cleared ends before this returns.
    Guard<NestingMutex> wait(removed->calling);
}

void Subscribers::notify(const Data::ChangeNotice& notice) const noexcept {
    // No subscriber (a subscription made on another thread meanwhile may
    // miss this notice, as it may whenever the two race).
    if (!m_any.load(std::memory_order_acquire)) return;
    std::shared_ptr<const List> entries;
    {
        Guard<Mutex> lock(m_mutex);
        entries = m_entries;
    }
    if (!entries) return;
    for (const auto& e : *entries) {
        Guard<NestingMutex> call(e->calling);
        if (!e->active.load(std::memory_order_acquire) || !e->callback) continue;
        try {
            e->callback(notice);
        } catch (const std::exception&) {
            logThrown(notice, true);
        } catch (...) {
            logThrown(notice, false);
        }
    }
}

void Subscribers::logThrown(const Data::ChangeNotice& notice, bool standard) const noexcept {
    // The line names the container and the kind of exception only: its
    // message may carry values of the rows the callback was handling. As
    // every line of the program, a disabled one still reaches DoLog, with
    // an empty text.
    try {
        std::u16string text;
        if (IsLogLevelEnabled(kLogLevel)) {
            const std::u16string kind = standard ? u"a std::exception" : u"an exception that is not a std::exception";
            if (m_ofDatabase) {
                text = u"[fmbase] subscriber of database " + decimal(m_databaseId) + u" threw " + kind +
                       u" on a notice of " + name_of_id(notice.container);
            } else {
                text = u"[fmbase] subscriber of " + name_of_id(notice.container) + u" threw " + kind;
            }
            text += u"; the other subscribers are still told";
        }
        DoLog(kLogLevel, kLogModule, kLogFile, kLogLineSubscriberThrew, kLogMacro, text.c_str());
    } catch (...) {
        // No memory for the line: the exception goes unlogged.
    }
}

}  // namespace fmbase
