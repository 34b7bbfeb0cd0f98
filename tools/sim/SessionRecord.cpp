/*
 * Collects entries, tables and totals into the last run begun; what arrives before any begin()
 * opens a run titled "session".
 */
#include "SessionRecord.h"

#include <algorithm>

void SessionRecord::begin(const std::string& title) {
    m_runs.emplace_back();
    m_runs.back().title = title;
}

SessionRun& SessionRecord::current() {
    if (m_runs.empty()) begin("session");
    return m_runs.back();
}

void SessionRecord::add(SessionEntry entry) { current().entries.push_back(std::move(entry)); }

void SessionRecord::table(SessionTable table) {
    auto& tables = current().tables;
    auto it = std::find_if(tables.begin(), tables.end(), [&](const SessionTable& t) { return t.name == table.name; });
    // Replacing in place keeps the order of first appearance, and a table that comes back after
    // its removal loses the removed mark with it.
    if (it == tables.end())
        tables.push_back(std::move(table));
    else
        *it = std::move(table);
}

void SessionRecord::removed(const std::string& name, uint64_t time) {
    auto& tables = current().tables;
    auto it = std::find_if(tables.begin(), tables.end(), [&](const SessionTable& t) { return t.name == name; });
    // A repeated removal keeps the first time; an unknown name adds nothing.
    if (it == tables.end() || it->removed) return;
    it->removed = true;
    it->removedAt = time;
}

void SessionRecord::totals(int passed, int failed) {
    current().passed = passed;
    current().failed = failed;
}
