#pragma once

// What the robustness tests share: a test host whose requests the back-end
// emulator answers, memory figures of the process, and a reading of the
// account database as text, to compare what it held at two moments.

#include <malloc.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fmbase/NameId.h"
#include "fmbase/comptr.h"
#include "fmbase/data/Database.h"
#include "fmbase/data/IDatabase.h"
#include "fmbase/data/IFieldSet.h"
#include "fmbase/data/IRowSet.h"
#include "fmbase/data/ITable.h"
#include "logininfo/ILoginProtoMod.h"
#include "logininfo/emulator.h"
#include "sox/BytesPacket.h"
#include "sox/PacketError.h"
#include "support/TestHost.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LINFO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LINFO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define LINFO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LINFO_THREAD_SANITIZER 1
#endif
#endif

#if defined(LINFO_SANITIZED)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace robust {

// Bytes of heap in use now: the sanitizer's count under a sanitizer, else
// the C library's.
inline std::size_t heapInUse() {
#if defined(LINFO_SANITIZED)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// The most memory the process has held at once so far, in bytes.
inline std::size_t peakResident() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<std::size_t>(u.ru_maxrss) * 1024;
}

// The least-squares slope of a series, in its unit per step.
inline double trendPerStep(const std::vector<std::size_t>& series) {
    const double n = static_cast<double>(series.size());
    if (series.size() < 2) return 0.0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < series.size(); ++i) {
        const double x = static_cast<double>(i);
        const double y = static_cast<double>(series[i]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

inline std::string seriesText(const std::vector<std::size_t>& series) {
    std::string out;
    for (std::size_t v : series) out += std::to_string(v) + " ";
    return out;
}

// A test host whose requests go to the back-end emulator; the answers wait
// in a queue until pump() delivers them, in order, to the module.
class EmulatedHost : public TestHost {
public:
    EmulatedHost() {
        uid = emulator.uid();
        udb = "demo";
        passwd = emulator.credential();
        cookie = "cookie";
        clientVersion = "robustness";
        onSend = [this](const SentRequest& r) {
            for (linfo::emulator::Packet& p : emulator.onRequest(r.uri, r.service, r.body))
                answers.push_back(std::move(p));
            emulator.takeDiagnostics();
        };
    }

    // Delivers the waiting answers, and those they bring about.
    void pump(protocol::ILoginProtoMod& module) {
        while (!answers.empty()) {
            linfo::emulator::Packet p = std::move(answers.front());
            answers.pop_front();
            sox::BytesPacket packet(p.uri, p.code, std::move(p.body));
            module.onResponse(&packet);
        }
    }
    // Forgets what was sent and posted so far (the answers stay queued).
    void forget() {
        sent.clear();
        events.clear();
        packErrors.clear();
    }

    linfo::emulator::Emulator emulator;
    std::deque<linfo::emulator::Packet> answers;
};

// Every column of a row under each of the six types.
inline std::string rowText(const Data::IRow& row, const std::vector<NameId>& columns) {
    std::string out;
    for (NameId c : columns) {
        std::u16string s = row.getString(c);
        out += std::to_string(c) + "=" + std::to_string(row.getDword(c)) + "/" + std::to_string(row.getDword64(c)) +
               "/" + std::to_string(row.getByte(c)) + "/" + (row.getBool(c) ? "1" : "0") + "/" +
               std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t)) + "/" +
               row.getBlob(c) + ";";
    }
    return out;
}

inline std::string rowSetText(const Data::IRowSet& rows, const std::vector<NameId>& columns) {
    std::string out;
    for (uint32_t i = 0; i < rows.count(); ++i) {
        comptr<Data::IRow> row = rows.getRow(i);
        out += row ? rowText(*row, columns) : std::string("<null row>");
        out += "\n";
    }
    return out;
}

inline std::string fieldSetText(Data::IFieldSet& set, const std::vector<NameId>& columns) {
    std::string out;
    for (NameId c : columns) {
        std::u16string s = set.getString(c);
        out += std::to_string(c) + "=" + std::to_string(set.getDword(c)) + "/" + std::to_string(set.getDword64(c)) +
               "/" + std::to_string(set.getByte(c)) + "/" + (set.getBool(c) ? "1" : "0") + "/" +
               std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t)) + "/" +
               set.getBlob(c) + ";";
    }
    return out;
}

// Everything the account database of `uid` holds, as text; empty when there
// is no such database.
inline std::string storeText(uint32_t uid) {
    comptr<Data::IDatabase> db = Data::queryDatabase(uid);
    if (!db) return std::string();
    std::string out;
    for (NameId t : db->tables()) {
        comptr<Data::ITable> table = db->openTable(t);
        if (!table) continue;
        out += "table " + std::to_string(t) + "\n" + rowSetText(*table->getRows(), db->columns(t));
    }
    for (NameId f : db->fieldSets()) {
        comptr<Data::IFieldSet> set = db->openFieldSet(f);
        if (!set) continue;
        out += "fieldset " + std::to_string(f) + "\n" + fieldSetText(*set, db->columns(f)) + "\n";
    }
    return out;
}

// Counts the change notices of one database while alive.
class NoticeCounter {
public:
    explicit NoticeCounter(uint32_t uid) : m_db(Data::queryDatabase(uid)) {
        if (m_db) m_sub = m_db->subscribe([this](const Data::ChangeNotice&) { ++m_count; });
    }
    ~NoticeCounter() {
        if (m_db) m_db->unsubscribe(m_sub);
    }
    NoticeCounter(const NoticeCounter&) = delete;
    NoticeCounter& operator=(const NoticeCounter&) = delete;
    std::size_t count() const { return m_count; }

private:
    comptr<Data::IDatabase> m_db;
    Data::SubscriptionId m_sub = 0;
    std::size_t m_count = 0;
};

}  // namespace robust
