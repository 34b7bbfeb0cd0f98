#include "store/LInfoDCHelper.h"

#include <cctype>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <string>

#include "protocol/LInfoUserMessages.h"
#include "fmbase/data/FieldSetBatch.h"
#include "fmbase/data/ITableWriter.h"
#include "fmbase/data/WriteLock.h"
#include "logininfo/LInfoPropKeys.h"
#include "protocol/LInfoGuildMessages.h"
#include "store/LInfoListGather.h"
#include "protocol/LInfoQlistMessages.h"
#include "protocol/LInfoSlistMessages.h"
#include "protocomm/ProtoHelper.h"
#include "frame/LInfoContext.h"
#include "frame/LInfoLog.h"
#include "protocol/LInfoWipe.h"
#include "fmbase/data/Database.h"
#include "frame/LInfoSession.h"
#include "protocomm/ProtoA2U.h"
#include "sox/PropSet.h"
#include "store/LInfoNames.h"
#include "store/LInfoRowBindings.h"
#include "store/LInfoSyncOrder.h"

namespace names = linfo::names;
namespace tables = logininfo::tables;
namespace uk = linfo::prop::uinfo;
namespace ck = linfo::prop::channel;

namespace {

using UInfo = tables::UInfo;
using SList = tables::SList;
using Guild = tables::Guild;
using QList = tables::QList;
using LeaveList = tables::LeaveList;
using ApplyList = tables::ApplyList;

// A container handle that is null (no login yet, or the template did not
// load): the operation logs its line and does nothing.
template <class Handle>
bool missing(const Handle& handle, const char* line) {
    if (handle) return false;
    linfo::log(line);
    return true;
}

// The dotted form of an IPv4 address whose bytes are in memory order.
std::string dotted(uint32_t ip) {
    unsigned char b[4];
    std::memcpy(b, &ip, sizeof(b));
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

}  // namespace

LInfoDCHelper::LInfoDCHelper(LInfoContext* context) : m_pContext(context) {}

LInfoDCHelper::~LInfoDCHelper() = default;

bool LInfoDCHelper::createTables(uint32_t uid) {
    // A login under another account while one is held ends the held one's
    // session first, as a logout would: its database never takes the new
    // account's data.
    if (m_pDatabase && uid != m_databaseId) dropTables();
    if (m_bCreated) {
        linfo::log<"LInfoDCHelper::createTables, createDatabase, m_bCreated=true.">();
        return true;
    }
    if (!m_pDatabase) m_pDatabase = Data::queryDatabase(uid);
    if (!m_pDatabase) m_pDatabase = Data::createDatabase(uid);
    // Another component may have registered the database between the query
    // and the create: it is then the one to use.
    if (!m_pDatabase) m_pDatabase = Data::queryDatabase(uid);
    if (!m_pDatabase) {
        linfo::log<"LInfoDCHelper::createTables, createDatabase failed, uid=">(uid);
        return false;
    }
    m_databaseId = uid;
    if (m_pDatabase->loadDataTemplateFromRes(u"LOGINTABLE") == 0) {
        linfo::log<"LInfoDCHelper::createTables, loadDataTemplateFromRes failed.">();
        return false;
    }
    m_bCreated = true;
    // Should creating or opening a container fail (memory), the store goes
    // back to holding the database only, so that the next createTables
    // loads the template again and makes every container.
    struct RollBack {
        LInfoDCHelper& store;
        bool done = false;
        ~RollBack() {
            if (done) return;
            store.m_bCreated = false;
            store.releaseContainers();
        }
    } rollBack{*this};

    m_pDatabase->openFieldSet(names::container<tables::UInfo>());
    for (NameId table :
         {names::container<tables::QList>(), names::container<tables::Guild>(), names::container<tables::SList>(),
          names::container<tables::ApplyList>(), names::container<tables::LeaveList>(),
          names::container<tables::IpList>(), names::container<tables::InsideSessList>()}) {
        m_pDatabase->createTable(table);
    }

    m_pUinfoTable = m_pDatabase->openFieldSet(names::container<tables::UInfo>());
    m_pGuildTable = m_pDatabase->openTable(names::container<tables::Guild>());
    m_pQListTable = m_pDatabase->openTable(names::container<tables::QList>());
    m_pSListTable = m_pDatabase->openTable(names::container<tables::SList>());
    m_pApplyTable = m_pDatabase->openTable(names::container<tables::ApplyList>());
    m_pLeaveTable = m_pDatabase->openTable(names::container<tables::LeaveList>());
    m_pIpListTable = m_pDatabase->openTable(names::container<tables::IpList>());
    m_pInsideSessTable = m_pDatabase->openTable(names::container<tables::InsideSessList>());
    m_pSpIpTable = m_pDatabase->openTable(names::container<tables::SpIpList>());
    m_pOptSpIpInfo = m_pDatabase->openFieldSet(names::container<tables::OptSpIpInfo>());
    rollBack.done = true;
    return true;
}

void LInfoDCHelper::releaseContainers() noexcept {
    m_pSListWriter = nullptr;
    m_sListScratch.release();
    m_pUinfoTable = nullptr;
    m_pGuildTable = nullptr;
    m_pSListTable = nullptr;
    m_pQListTable = nullptr;
    m_pApplyTable = nullptr;
    m_pLeaveTable = nullptr;
    m_pIpListTable = nullptr;
    m_pInsideSessTable = nullptr;
    m_pSpIpTable = nullptr;
    m_pOptSpIpInfo = nullptr;
}

void LInfoDCHelper::loadSessionInfo() {
    if (!m_pUinfoTable) return;
    LInfoSession& session = *m_pContext->session();
    uint32_t uid = session.uid();
    std::string udb = session.udb();
    uint32_t wanIp = session.wanIp();
    std::string cookie = session.cookie();
    std::string passwd;
    linfo::WipeOnExit wipePasswd(passwd);
    session.passwd(passwd);
    std::string clientVersion = session.clientVersion();
    std::u16string passwdText;
    linfo::WipeOnExit wipePasswdText(passwdText);
    ProtoA2U::net2app(passwd, passwdText);

    Data::FieldSetBatch batch(m_pUinfoTable);
    if (uid != 0 && uid != 0xFFFFFFFFu) m_pUinfoTable->setDword(names::id<UInfo>(UInfo::dwUid), uid);
    if (!udb.empty()) m_pUinfoTable->setString(names::id<UInfo>(UInfo::strUdb), ProtoA2U::net2app(udb));
    m_pUinfoTable->setDword(names::id<UInfo>(UInfo::dwWANIp), wanIp);
    m_pUinfoTable->setBlob(names::id<UInfo>(UInfo::blobCookie), cookie.data(), static_cast<uint32_t>(cookie.size()));
    m_pUinfoTable->setString(names::id<UInfo>(UInfo::strPasswd), passwdText);
    m_pUinfoTable->setString(names::id<UInfo>(UInfo::strClientVersion), ProtoA2U::net2app(clientVersion));
}

void LInfoDCHelper::dropTables() {
    if (!m_pDatabase) return;
    // The handles are taken out first, so that the store is empty whatever
    // the removals below do.
    comptr<Data::IDatabase> database = std::move(m_pDatabase);
    const uint32_t id = std::exchange(m_databaseId, 0);
    m_bCreated = false;
    releaseContainers();

    // The database is dropped on every way out, so that no account's data
    // outlives its session.
    struct DropOnExit {
        uint32_t id;
        ~DropOnExit() { Data::dropDatabase(id); }
    } drop{id};
    database->removeFieldSet(names::container<tables::UInfo>());
    for (NameId table : {names::container<tables::Guild>(), names::container<tables::QList>(),
                         names::container<tables::SList>(), names::container<tables::ApplyList>(),
                         names::container<tables::LeaveList>(), names::container<tables::IpList>(),
                         names::container<tables::InsideSessList>(), names::container<tables::SpIpList>()}) {
        database->removeTable(table);
    }
    database->removeFieldSet(names::container<tables::OptSpIpInfo>());
    database->closeDatabase(0);
    database = nullptr;
}

bool LInfoDCHelper::hasDatabase(uint32_t id) const {
    // The account's own database is not a channel's, even when a channel has
    // the account's number.
    if (m_pDatabase && id == m_databaseId) return false;
    return static_cast<bool>(Data::queryDatabase(id));
}

void LInfoDCHelper::setUInfo(uint32_t uid, const PropSet& props) {
    if (missing(m_pUinfoTable, "LInfoDCHelper::setUInfo, m_pUinfoTable == NULL.")) return;
    Data::IFieldSet& t = *m_pUinfoTable;
    std::string udb = m_pContext->session()->udb();

    Data::FieldSetBatch batch(m_pUinfoTable);
    t.setDword(names::id<UInfo>(UInfo::dwUid), uid);
    t.setString(names::id<UInfo>(UInfo::strUdb), ProtoA2U::net2app(udb));

    auto text = [&](uint16_t key, NameId col) {
        if (props.has(key)) t.setString(col, props.getText(key));
    };
    auto number = [&](uint16_t key, NameId col) {
        if (props.has(key)) t.setDword(col, props.getNumber(key));
    };
    text(uk::kNick, names::id<UInfo>(UInfo::strNick));
    text(uk::kSign, names::id<UInfo>(UInfo::strSign));
    number(uk::kSex, names::id<UInfo>(UInfo::dwSex));
    number(uk::kImid, names::id<UInfo>(UInfo::dwImid));
    number(uk::kBirthday, names::id<UInfo>(UInfo::dwBirthday));
    number(uk::kArea, names::id<UInfo>(UInfo::dwArea));
    number(uk::kProvince, names::id<UInfo>(UInfo::dwProvince));
    number(uk::kCity, names::id<UInfo>(UInfo::dwCity));
    // The server's flag is the inverse of the column: 0 means validated.
    if (props.has(uk::kValidate)) t.setBool(names::id<UInfo>(UInfo::bValidate), props.getNumber(uk::kValidate) == 0);
    text(uk::kResume, names::id<UInfo>(UInfo::strResume));
    number(uk::kUpdateTime, names::id<UInfo>(UInfo::dwUpdateTime));
    number(uk::kUpdateIp, names::id<UInfo>(UInfo::dwUpdateIp));
    number(uk::kPoints, names::id<UInfo>(UInfo::dwUserJF));
}

template <class Write>
void LInfoDCHelper::writeUInfo(Write&& write) {
    Data::FieldSetBatch batch(m_pUinfoTable);
    write(*m_pUinfoTable);
}

void LInfoDCHelper::setUdb(const std::string& udb) {
    linfo::log<"LInfoDCHelper::setUdb, udb=">(udb);
    if (!m_pUinfoTable || udb.empty()) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setString(names::id<UInfo>(UInfo::strUdb), ProtoA2U::net2app(udb)); });
}

void LInfoDCHelper::setWlanI(uint32_t ip) {
    linfo::log<"LInfoDCHelper::setWlanI, ip = ">(dotted(ip));
    if (!m_pUinfoTable || ip == 0) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setDword(names::id<UInfo>(UInfo::dwWANIp), ip); });
}

void LInfoDCHelper::setImid(uint32_t imid) {
    if (missing(m_pUinfoTable, "LInfoDCHelper::setImid, m_pUinfoTable == NULL.")) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setDword(names::id<UInfo>(UInfo::dwImid), imid); });
}

void LInfoDCHelper::setMLinkdIp(uint32_t ip) {
    linfo::log<"LInfoDCHelper::setMLinkdIp, ip = ">(ip);
    if (!m_pUinfoTable || ip == 0) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setDword(names::id<UInfo>(UInfo::dwMLinkdIp), ip); });
}

void LInfoDCHelper::setIspType(uint32_t isp) {
    linfo::log<"LInfoDCHelper::setIspType, isp=">(isp);
    if (!m_pUinfoTable) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setDword(names::id<UInfo>(UInfo::dwIspType), isp); });
}

void LInfoDCHelper::setAreaType(uint32_t areaType) {
    if (!m_pUinfoTable) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setDword(names::id<UInfo>(UInfo::dwAreaType), areaType); });
}

void LInfoDCHelper::setCookie(const std::string& cookie) {
    if (!m_pUinfoTable) return;
    writeUInfo([&](Data::IFieldSet& t) {
        t.setBlob(names::id<UInfo>(UInfo::blobCookie), cookie.data(), static_cast<uint32_t>(cookie.size()));
    });
}

void LInfoDCHelper::setTicket(const std::string& ticket) {
    if (!m_pUinfoTable) return;
    writeUInfo([&](Data::IFieldSet& t) {
        t.setBlob(names::id<UInfo>(UInfo::blobTicket), ticket.data(), static_cast<uint32_t>(ticket.size()));
    });
}

void LInfoDCHelper::setClientVersion(const std::string& version) {
    if (!m_pUinfoTable) return;
    writeUInfo([&](Data::IFieldSet& t) {
        t.setString(names::id<UInfo>(UInfo::strClientVersion), ProtoA2U::net2app(version));
    });
}

void LInfoDCHelper::setPasswd(const std::string& passwd) {
    if (!m_pUinfoTable) return;
    std::u16string text;
    linfo::WipeOnExit wipeText(text);
    ProtoA2U::net2app(passwd, text);
    writeUInfo([&](Data::IFieldSet& t) { t.setString(names::id<UInfo>(UInfo::strPasswd), text); });
}

namespace {

Data::RowKey key(uint32_t sid) { return Data::RowKey{sid, 1}; }

// Drops, in one pass, the rows of a table whose sid is not in the list.
template <class Item>
void dropRowsNotIn(Data::ITable& table, const std::vector<Item>& list) {
    const LInfoSyncOrder::KeyOrder fresh = LInfoSyncOrder::bySid(list);
    Data::WriteLock writer(table.getWriter());
    if (writer) writer->removeRowsNotIn(fresh.keys, fresh.size);
}

// A number read from decimal text as a signed 64-bit value: leading blanks
// and one sign allowed, reading stops at the first non-digit, no digits
// gives 0. The low 32 bits are kept.
uint32_t readInt64Low32(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (negative) value = ~value + 1;
    return static_cast<uint32_t>(value);
}

// ---- the lists' rows, bound to their entries --------------------------------
//
// Each list's row is a table of bindings: a column of the table template
// (logininfo/Tables.h) and the entry's member it takes, in the template's
// order. The index column is the row's key and is not bound.

namespace rows = linfo::rows;

// A decimal text as the low 32 bits of its number (readInt64Low32).
struct Low32OfDecimal {
    uint32_t operator()(const std::string& text) const { return readInt64Low32(text); }
};

// The columns of a channel's own facts (PChannelFields), in a favourite's
// row and a guild's alike: the head, and later the logo.
template <class C>
constexpr auto kChannelHead =
    std::make_tuple(rows::bind(C::dwAsid, &PChannelFields::asid), rows::bind(C::dwPid, &PChannelFields::pid),
                    rows::bind(C::dwUsers, &PChannelFields::users), rows::bind(C::strName, &PChannelFields::name),
                    rows::bind(C::dwOwner, &PChannelFields::owner), rows::bind(C::dwType, &PChannelFields::type),
                    rows::bind(C::bLimit, &PChannelFields::limit), rows::bind(C::bPublic, &PChannelFields::isPublic));
template <class C>
constexpr auto kChannelLogo = std::make_tuple(rows::bind(C::dwLogoIndex, &PChannelFields::logoIndex),
                                              rows::bind(C::strCustLogoUrl, &PChannelFields::custLogoUrl));

// tblLoginSList, from a favourite.
constexpr auto kFavouriteRow =
    std::tuple_cat(kChannelHead<SList>, kChannelLogo<SList>,
                   std::make_tuple(rows::bind(SList::strRemark, &PSListItem::remark),
                                   rows::bind(SList::dwCollectedType, &PSListItem::collectedType)));
using FavouriteRow = rows::BoundRow<SList, kFavouriteRow>;

// tblLoginSList, from one added favourite: the columns it carries.
constexpr auto kAddedFavouriteRow = std::make_tuple(
    rows::bind(SList::dwAsid, &PAddSess::asid), rows::bind(SList::dwPid, &PAddSess::pid),
    rows::bind(SList::strName, &PAddSess::name), rows::bind(SList::dwOwner, &PAddSess::owner),
    rows::bind(SList::bLimit, &PAddSess::limit), rows::bind(SList::dwCollectedType, &PAddSess::collectedType));
using AddedFavouriteRow = rows::BoundRow<SList, kAddedFavouriteRow>;

// tblLoginGuild, from a guild.
constexpr auto kGuildRow = std::tuple_cat(
    kChannelHead<Guild>,
    std::make_tuple(rows::bind(Guild::bSettle, &PGuildItem::settle), rows::bind(Guild::dwSex, &PGuildItem::sex),
                    rows::bind(Guild::dwRoler, &PGuildItem::roler)),
    kChannelLogo<Guild>);
using GuildRow = rows::BoundRow<Guild, kGuildRow>;

// tblLoginQList, from a quick-list entry.
constexpr auto kQuickRow =
    std::make_tuple(rows::bind(QList::dwAsid, &PQListItem::asid), rows::bind(QList::dwTid, &PQListItem::tid),
                    rows::bind(QList::strName, &PQListItem::name));
using QuickRow = rows::BoundRow<QList, kQuickRow>;

// tblLoginLeaveList, from a guild left.
constexpr auto kLeaveRow = std::make_tuple(
    rows::bind(LeaveList::dwAsid, &PLeaveItem::asid), rows::bind(LeaveList::strName, &PLeaveItem::name),
    rows::bind(LeaveList::dwRoler, &PLeaveItem::roler), rows::bind(LeaveList::dwJifen, &PLeaveItem::jifen),
    rows::bind(LeaveList::dwLeaveTime, &PLeaveItem::leaveTime),
    rows::bind(LeaveList::dwClearJifenTime, &PLeaveItem::clearJifenTime),
    rows::bind(LeaveList::strAdminName, &PLeaveItem::adminName),
    rows::bind(LeaveList::dwLeaveOpUid, &PLeaveItem::leaveOpUid));
using LeaveRow = rows::BoundRow<LeaveList, kLeaveRow>;

// tblLoginApplyList, from an open application (its numbers are texts).
constexpr auto kApplyRow = std::make_tuple(rows::bind(ApplyList::dwAsid, &ApplyItem::asid, Low32OfDecimal{}),
                                           rows::bind(ApplyList::strName, &ApplyItem::name),
                                           rows::bind(ApplyList::strReason, &ApplyItem::reason));
using ApplyRow = rows::BoundRow<ApplyList, kApplyRow>;

// A list's row stands for its whole entry: a column of the template that
// none binds does not compile.
static_assert(FavouriteRow::bindsEveryColumnButTheIndex() && GuildRow::bindsEveryColumnButTheIndex() &&
              QuickRow::bindsEveryColumnButTheIndex() && LeaveRow::bindsEveryColumnButTheIndex() &&
              ApplyRow::bindsEveryColumnButTheIndex());

// A list's rows for ITableWriter::writeRows in a given order: `values(i)`
// fills the values of row i and returns them.
template <class Values>
class OrderedRows final : public Data::IRowSource {
public:
    OrderedRows(const LInfoSyncOrder::KeyOrder& order, std::size_t columns, Values values)
        : m_order(order), m_columns(columns), m_values(std::move(values)) {}
    std::size_t rowCount() const override { return m_order.size; }
    uint32_t rowKey(std::size_t i) const override { return m_order.keys[i]; }
    std::size_t rowValues(std::size_t i, const Data::CellValue** values) override {
        *values = m_values(i);
        return m_columns;
    }

private:
    const LInfoSyncOrder::KeyOrder& m_order;
    std::size_t m_columns;
    Values m_values;
};

}  // namespace

// ---- the favourite list ----------------------------------------------------

void LInfoDCHelper::syncSList(const std::vector<PSListItem>& list) {
    linfo::log<"LInfoDCHelper::syncSList, count = ">(static_cast<uint32_t>(list.size()));
    if (missing(m_pSListTable, "LInfoDCHelper::syncSList, m_pSListTable == NULL.")) return;
    dropRowsNotIn(*m_pSListTable, list);
}

void LInfoDCHelper::addSList(const std::vector<PSListItem>& list) {
    if (missing(m_pSListTable, "LInfoDCHelper::addSList, m_pSListTable == NULL.")) return;
    Data::WriteLock writer(m_pSListTable->getWriter());
    if (!writer) return;
    // All rows in one pass over the table, in ascending sid order, the texts
    // converted into buffers kept from row to row.
    const LInfoSyncOrder::KeyOrder order = LInfoSyncOrder::bySid(list);
    FavouriteRow row(m_sListTexts);
    OrderedRows rows(order, row.size(),
                     [&](std::size_t i) -> const Data::CellValue* { return row.cells(list[order.position(i)]); });
    writer->writeRows(rows);
}

void LInfoDCHelper::syncSList(const PSyncSListView& answer) {
    linfo::log<"LInfoDCHelper::syncSList, count = ">(static_cast<uint32_t>(answer.size()));
    if (missing(m_pSListTable, "LInfoDCHelper::syncSList, m_pSListTable == NULL.")) {
        linfo::log<"LInfoDCHelper::addSList, m_pSListTable == NULL.">();
        return;
    }
    // One order for both scopes: the listed sids ascending, each with the
    // entry that a decoded list would leave in its row (the last). An
    // answer whose sids ascend is its own order; another is sorted in
    // vectors kept from sync to sync.
    const std::span<const uint32_t> listed = answer.keys();
    const bool identity =
        std::adjacent_find(listed.begin(), listed.end(), [](uint32_t a, uint32_t b) { return a >= b; }) == listed.end();
    LInfoSyncOrder::Scratch& scratch = m_sListScratch;
    if (identity) scratch.release();
    if (!identity) LInfoSyncOrder::lastByKeyInto(listed, scratch);
    const uint32_t* const keys = identity ? listed.data() : scratch.keys.data();
    const std::size_t count = identity ? listed.size() : scratch.keys.size();
    // The writer is kept from sync to sync.
    if (!m_pSListWriter) m_pSListWriter = m_pSListTable->getWriter();
    {
        Data::WriteLock writer(m_pSListWriter);
        if (writer) writer->removeRowsNotIn(keys, count);
    }
    Data::WriteLock writer(m_pSListWriter);
    if (!writer) return;
    const LInfoSyncOrder::KeyOrder order = LInfoSyncOrder::KeyOrder::over(keys, count);
    // The rows written with `readEntry(i, read)` reading entry i of the
    // order: its numbers into `item`, its texts into read[0..kTexts), which
    // the row converts into the buffers kept from sync to sync.
    FavouriteRow row(m_sListTexts);
    PSListItem item;
    const auto writeWith = [&](auto readEntry) {
        OrderedRows rows(order, row.size(), [&, readEntry](std::size_t i) -> const Data::CellValue* {
            std::string_view read[PSyncSListView::kTexts];
            readEntry(i, read);
            return row.cells(item, rows::ViewTexts<PSyncSListView>{read});
        });
        writer->writeRows(rows);
    };
    // A large answer in no order: its entries asked for a block at a time.
    using Gather = LInfoListGather<PSyncSListView, PSListItem>;
    if (!identity && Gather::pays(answer.listBytes())) {
        Gather gather(answer, scratch.positions.data(), count);
        writeWith([&](std::size_t i, std::string_view* read) { gather.entry(i, item, read); });
        return;
    }
    // The entries' places in the order they are written: gathered in one
    // loop (whose loads the processor overlaps) rather than one by one as
    // the rows are written.
    if (!identity) {
        LInfoSyncOrder::Scratch::fit(scratch.places, count);
        scratch.places.resize(count);
        for (std::size_t i = 0; i < count; ++i) scratch.places[i] = answer.place(scratch.positions[i]);
    }
    const auto placeOf = [&](std::size_t i) { return identity ? answer.place(i) : scratch.places[i]; };
    writeWith([&](std::size_t i, std::string_view* read) {
        // The entries a few rows on, either way (the table may ask for the
        // rows from the last), are asked for early: in no particular order
        // they lie anywhere in a large body.
        constexpr std::size_t kAhead = 8;
        if (i >= kAhead) answer.prefetchAt(placeOf(i - kAhead));
        if (i + kAhead < count) answer.prefetchAt(placeOf(i + kAhead));
        answer.entryAt(placeOf(i), item, read);
    });
}

void LInfoDCHelper::addSList(const PAddSess& entry) {
    if (missing(m_pSListTable, "LInfoDCHelper::addSList, m_pSListTable == NULL.")) return;
    Data::WriteLock writer(m_pSListTable->getWriter());
    if (!writer) return;
    comptr<Data::IRow> row = writer->addRow(key(entry.sid));
    if (!row) return;
    AddedFavouriteRow().setInto(*row, entry);
}

void LInfoDCHelper::removeSList(uint32_t sid) {
    if (missing(m_pSListTable, "LInfoDCHelper::removeSList, m_pSListTable == NULL.")) return;
    Data::WriteLock writer(m_pSListTable->getWriter());
    if (writer) writer->removeRow(key(sid));
}

void LInfoDCHelper::setSListRemark(uint32_t sid, const std::string& remark) {
    if (missing(m_pSListTable, "LInfoDCHelper::setSListRemark, m_pSListTable == NULL.")) return;
    Data::WriteLock writer(m_pSListTable->getWriter());
    if (!writer) return;
    if (comptr<Data::IRow> row = writer->findRow(key(sid))) {
        row->setString(names::id<SList>(SList::strRemark), ProtoA2U::net2app(remark));
    }
}

void LInfoDCHelper::setSList(const PropSet& props) {
    if (missing(m_pSListTable, "LInfoDCHelper::setSList, m_pSListTable == NULL.")) return;
    Data::WriteLock writer(m_pSListTable->getWriter());
    if (!writer) return;
    uint32_t sid = props.getNumber(ck::kSid);
    if (sid == 0) return;
    comptr<Data::IRow> row = writer->addRow(key(sid));
    if (!row) {
        linfo::log<"LInfoDCHelper::setSList, insert row failed, sid=">(sid);
        return;
    }
    auto number = [&](uint16_t k, NameId col) {
        if (props.has(k)) row->setDword(col, props.getNumber(k));
    };
    auto flag = [&](uint16_t k, NameId col) {
        if (props.has(k)) row->setBool(col, props.getNumber(k) != 0);
    };
    auto text = [&](uint16_t k, NameId col) {
        if (props.has(k)) row->setString(col, props.getText(k));
    };
    number(ck::kAsid, names::id<SList>(SList::dwAsid));
    number(ck::kPid, names::id<SList>(SList::dwPid));
    text(ck::kName, names::id<SList>(SList::strName));
    number(ck::kOwner, names::id<SList>(SList::dwOwner));
    number(ck::kType, names::id<SList>(SList::dwType));
    flag(ck::kLimit, names::id<SList>(SList::bLimit));
    flag(ck::kPublic, names::id<SList>(SList::bPublic));
    number(ck::kLogoIndex, names::id<SList>(SList::dwLogoIndex));
    text(ck::kCustLogoUrl, names::id<SList>(SList::strCustLogoUrl));
    text(ck::kRemark, names::id<SList>(SList::strRemark));
}

// ---- the guild list --------------------------------------------------------

void LInfoDCHelper::syncGuild(const std::vector<PGuildItem>& list) {
    linfo::log<"LInfoDCHelper::syncGuild, guild count = ">(static_cast<uint32_t>(list.size()));
    if (missing(m_pGuildTable, "LInfoDCHelper::syncGuild, m_pGuildTable == NULL.")) return;
    dropRowsNotIn(*m_pGuildTable, list);
}

void LInfoDCHelper::setGuildList(const std::vector<PGuildItem>& list) {
    if (missing(m_pGuildTable, "LInfoDCHelper::setGuildList, m_pGuildTable == NULL.")) return;
    Data::WriteLock writer(m_pGuildTable->getWriter());
    if (!writer) return;
    // All rows in one pass over the table, in ascending sid order, the last
    // entry of a sid (which overwrites the others) only.
    const LInfoSyncOrder::KeyOrder order = LInfoSyncOrder::bySid(list);
    GuildRow row;
    OrderedRows guilds(order, row.size(),
                       [&](std::size_t i) -> const Data::CellValue* { return row.cells(list[order.position(i)]); });
    writer->writeRows(guilds);
    comptr<Data::IRowSet> rows = m_pGuildTable->getRows();
    linfo::log<"LInfoDCHelper::setGuildList done, rows=">(rows ? rows->count() : 0u);
}

// ---- the quick list --------------------------------------------------------

void LInfoDCHelper::syncQList(const std::vector<PQListItem>& list) {
    if (missing(m_pQListTable, "LInfoDCHelper::syncQList, m_pQListTable == NULL.")) return;
    // One scope, so that a reader sees the old list or the new one, never
    // an empty one between them, and a notice counts only real changes: the
    // rows no longer listed go, a listed row is written only when it differs.
    // The last entry of each sid, in ascending sid order: its sids are the
    // listed ones, the others' rows go; of the entries, the ones that differ
    // from their row are written in one pass over the table.
    const LInfoSyncOrder::KeyOrder order = LInfoSyncOrder::bySid(list);
    Data::WriteLock writer(m_pQListTable->getWriter());
    if (!writer) return;
    writer->removeRowsNotIn(order.keys, order.size);
    QuickRow row;
    LInfoSyncOrder::KeyOrder changed;
    changed.identity = false;
    for (std::size_t i = 0; i < order.size; ++i) {
        const PQListItem& item = list[order.position(i)];
        if (comptr<Data::IRow> found = writer->findRow(key(item.sid))) {
            if (row.holds(*found, item)) continue;
        }
        changed.ownKeys.push_back(item.sid);
        changed.positions.push_back(order.position(i));
    }
    changed.keys = changed.ownKeys.data();
    changed.size = changed.ownKeys.size();
    OrderedRows rows(changed, row.size(),
                     [&](std::size_t i) -> const Data::CellValue* { return row.cells(list[changed.position(i)]); });
    if (changed.size > 0) writer->writeRows(rows);
}

void LInfoDCHelper::addQList(const PQListItem& entry) {
    if (missing(m_pQListTable, "LInfoDCHelper::addQList, m_pQListTable == NULL.")) return;
    Data::WriteLock writer(m_pQListTable->getWriter());
    if (!writer) return;
    comptr<Data::IRow> row = writer->addRow(key(entry.sid));
    if (!row) return;
    QuickRow().setInto(*row, entry);
}

void LInfoDCHelper::removeQList(uint32_t sid) {
    if (missing(m_pQListTable, "LInfoDCHelper::removeQList, m_pQListTable == NULL.")) return;
    Data::WriteLock writer(m_pQListTable->getWriter());
    if (writer) writer->removeRow(key(sid));
}

// ---- the leave list --------------------------------------------------------

void LInfoDCHelper::setLeaveList(const std::vector<PLeaveItem>& list) {
    linfo::log<"LInfoDCHelper::setLeaveList, size=">(static_cast<uint32_t>(list.size()));
    if (missing(m_pLeaveTable, "LInfoDCHelper::setLeaveList, m_pLeaveTable == NULL.")) return;
    Data::WriteLock writer(m_pLeaveTable->getWriter());
    if (!writer) return;
    // One pass over the table in ascending sid order, the last entry of a
    // sid (which overwrites the others) only.
    const LInfoSyncOrder::KeyOrder order = LInfoSyncOrder::bySid(list);
    LeaveRow row;
    OrderedRows rows(order, row.size(),
                     [&](std::size_t i) -> const Data::CellValue* { return row.cells(list[order.position(i)]); });
    writer->writeRows(rows);
}

// ---- the open applications -------------------------------------------------

void LInfoDCHelper::setApplyList(const std::vector<ApplyItem>& items) {
    if (missing(m_pApplyTable, "LInfoDCHelper::setApplyList, m_pApplyTable == NULL.")) return;
    Data::WriteLock writer(m_pApplyTable->getWriter());
    if (!writer) return;
    // The entries with a sid, written in one pass over the table in
    // ascending sid order, the last entry of a sid only.
    std::vector<uint32_t> sids;
    std::vector<std::size_t> entries;
    sids.reserve(items.size());
    entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const uint32_t sid = readInt64Low32(items[i].sid);
        if (sid == 0 || sid == 0xFFFFFFFFu) continue;
        sids.push_back(sid);
        entries.push_back(i);
    }
    const LInfoSyncOrder::KeyOrder order = LInfoSyncOrder::lastByKey(sids);
    ApplyRow row;
    OrderedRows rows(order, row.size(), [&](std::size_t i) -> const Data::CellValue* {
        return row.cells(items[entries[order.position(i)]]);
    });
    writer->writeRows(rows);
}

void LInfoDCHelper::removeApplyList(uint32_t sid) {
    if (missing(m_pApplyTable, "LInfoDCHelper::removeApplyList, m_pApplyTable == NULL.")) return;
    Data::WriteLock writer(m_pApplyTable->getWriter());
    if (writer) writer->removeRow(key(sid));
}

void LInfoDCHelper::getApplyList(std::vector<ApplyItem>& out) const {
    if (missing(m_pApplyTable, "LInfoDCHelper::getApplyList, m_pApplyTable == NULL.")) return;
    comptr<Data::IRowSet> rows = m_pApplyTable->getRows();
    for (uint32_t i = 0; rows && i < rows->count(); ++i) {
        comptr<Data::IRow> row = rows->getRow(i);
        if (!row) continue;
        ApplyItem item;
        item.sid = ProtoHelper::toString(row->getDword(names::id<ApplyList>(ApplyList::dwSid)));
        item.asid = ProtoHelper::toString(row->getDword(names::id<ApplyList>(ApplyList::dwAsid)));
        item.name = ProtoA2U::app2net(row->getString(names::id<ApplyList>(ApplyList::strName)));
        item.reason = ProtoA2U::app2net(row->getString(names::id<ApplyList>(ApplyList::strReason)));
        out.push_back(std::move(item));
    }
}
