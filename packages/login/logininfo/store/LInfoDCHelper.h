#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fmbase/comptr.h"
#include "fmbase/data/IDatabase.h"
#include "fmbase/data/IFieldSet.h"
#include "fmbase/data/ITable.h"
#include "fmbase/data/ITableWriter.h"
#include "protocol/LInfoSlistMessages.h"
#include "store/LInfoSyncOrder.h"

class LInfoContext;
class PropSet;
struct PSListItem;
struct PGuildItem;
struct PAddSess;
struct PQListItem;
struct PLeaveItem;
struct ApplyItem;

// The only writer of the account database. It holds the handles of the
// database and of its ten containers, creates them at login, removes them
// and drops the database at logout, and offers one operation per item of
// account data that the rest of the module stores.
class LInfoDCHelper {
public:
    explicit LInfoDCHelper(LInfoContext* context);
    // Releases the handles; neither removes containers nor drops the database.
    ~LInfoDCHelper();
    LInfoDCHelper(const LInfoDCHelper&) = delete;
    LInfoDCHelper& operator=(const LInfoDCHelper&) = delete;

    // ---- lifecycle ----
    // Finds or creates the database of `uid`, loads the template and opens
    // the containers. True on success or when already created for `uid`.
    // Holding another account's database, it drops that one first.
    bool createTables(uint32_t uid);
    // Copies the session's facts into the user-info record.
    void loadSessionInfo();
    // Removes every container, releases every handle and drops the database
    // that createTables found or created, whatever the session's uid reads
    // now. Nothing when no database is held.
    void dropTables();
    // Whether a channel's database with that id exists; creates nothing. The
    // account's own database does not count.
    bool hasDatabase(uint32_t id) const;

    // ---- the user-info record ----
    void setUInfo(uint32_t uid, const PropSet& props);
    void setUdb(const std::string& udb);
    void setWlanI(uint32_t ip);
    void setImid(uint32_t imid);
    void setMLinkdIp(uint32_t ip);
    void setIspType(uint32_t isp);
    void setAreaType(uint32_t areaType);
    void setCookie(const std::string& cookie);
    void setTicket(const std::string& ticket);
    void setClientVersion(const std::string& version);
    void setPasswd(const std::string& passwd);

    // ---- the favourite list, tblLoginSList ----
    // Drops the rows whose sid is not in the list.
    void syncSList(const std::vector<PSListItem>& list);
    // The answer's list, read in place: drops the rows whose sid is not in
    // it (one write scope, as syncSList of the decoded list), then writes
    // each entry into the row of its sid, all columns (a second scope, as
    // addSList), the texts converted once, from the body's bytes.
    void syncSList(const PSyncSListView& answer);
    // Writes each entry into the row of its sid, all columns.
    void addSList(const std::vector<PSListItem>& list);
    // Writes one added favourite; the columns it does not carry keep theirs.
    void addSList(const PAddSess& entry);
    void removeSList(uint32_t sid);
    // Rewrites the remark of an existing row; creates none.
    void setSListRemark(uint32_t sid, const std::string& remark);
    // Writes the columns present in the set into the row of property 257.
    void setSList(const PropSet& props);

    // ---- the guild list, tblLoginGuild ----
    void syncGuild(const std::vector<PGuildItem>& list);
    void setGuildList(const std::vector<PGuildItem>& list);

    // ---- the quick list, tblLoginQList ----
    // Leaves exactly the channels of the server's list, each row holding its
    // entry, in one lock scope; unchanged rows are not rewritten.
    void syncQList(const std::vector<PQListItem>& list);
    void addQList(const PQListItem& entry);
    void removeQList(uint32_t sid);

    // ---- the leave list, tblLoginLeaveList ----
    void setLeaveList(const std::vector<PLeaveItem>& list);

    // ---- the open applications, tblLoginApplyList ----
    void setApplyList(const std::vector<ApplyItem>& items);
    void removeApplyList(uint32_t sid);
    // Appends every row as an ApplyItem.
    void getApplyList(std::vector<ApplyItem>& out) const;

    bool created() const { return m_bCreated; }
    // The id of the database held, 0 when none is.
    uint32_t databaseId() const { return m_pDatabase ? m_databaseId : 0; }

private:
    // Releases the handles of the containers (not the database's).
    void releaseContainers() noexcept;
    // Writes one column of the user-info record inside its own batch.
    template <class Write>
    void writeUInfo(Write&& write);

    comptr<Data::IDatabase> m_pDatabase;
    comptr<Data::IFieldSet> m_pUinfoTable;
    comptr<Data::ITable> m_pGuildTable;
    comptr<Data::ITable> m_pSListTable;
    comptr<Data::ITable> m_pQListTable;
    comptr<Data::ITable> m_pApplyTable;
    comptr<Data::ITable> m_pLeaveTable;
    comptr<Data::ITable> m_pIpListTable;
    comptr<Data::ITable> m_pInsideSessTable;
    comptr<Data::ITable> m_pSpIpTable;
    comptr<Data::IFieldSet> m_pOptSpIpInfo;
    // The favourite list's writer and the buffers its texts are converted
    // into (one for each text of an entry), kept from sync to sync.
    comptr<Data::ITableWriter> m_pSListWriter;
    std::u16string m_sListTexts[PSyncSListView::kTexts];
    // The vectors a favourite list in no order is sorted with, kept from
    // sync to sync (LInfoSyncOrder::Scratch: shrunk when far larger than a
    // list needs).
    LInfoSyncOrder::Scratch m_sListScratch;
    bool m_bCreated = false;
    // The id of the database m_pDatabase holds.
    uint32_t m_databaseId = 0;
    LInfoContext* m_pContext;
};
