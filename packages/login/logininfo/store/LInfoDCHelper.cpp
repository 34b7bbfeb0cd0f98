#include "store/LInfoDCHelper.h"

#include <string.h>  // explicit_bzero

#include <cstring>

#include "LInfoContext.h"
#include "LInfoLog.h"
#include "fmbase/data/Database.h"
#include "frame/LInfoSession.h"
#include "protocomm/ProtoA2U.h"
#include "sox/PropSet.h"
#include "store/LInfoNames.h"

namespace names = linfo::names;

namespace {

// Overwrites a temporary copy of the credential before its memory is freed.
template <class String>
void wipe(String& s) {
    explicit_bzero(s.data(), s.capacity() * sizeof(typename String::value_type));
    s.clear();
}

// The dotted form of an IPv4 address whose bytes are in memory order.
std::string dotted(uint32_t ip) {
    unsigned char b[4];
    std::memcpy(b, &ip, sizeof(b));
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

}  // namespace

LInfoDCHelper::LInfoDCHelper(LInfoContext* context) : m_pContext(context) {}

LInfoDCHelper::~LInfoDCHelper() = default;

bool LInfoDCHelper::createTables(uint32_t uid) {
    if (m_bCreated) {
        linfo::log("LInfoDCHelper::createTables, createDatabase, m_bCreated=true.");
        return true;
    }
    m_pDatabase = Data::queryDatabase(uid);
    if (!m_pDatabase) m_pDatabase = Data::createDatabase(uid);
    if (!m_pDatabase) {
        linfo::log("LInfoDCHelper::createTables, createDatabase failed, uid=", uid);
        return false;
    }
    if (m_pDatabase->loadDataTemplateFromRes(u"LOGINTABLE") == 0) {
        linfo::log("LInfoDCHelper::createTables, loadDataTemplateFromRes failed.");
        return false;
    }
    m_bCreated = true;

    m_pDatabase->openFieldSet(names::tblLoginUInfo);
    for (NameId table : {names::tblLoginQList, names::tblLoginGuild, names::tblLoginSList, names::tblLoginApplyList,
                         names::tblLoginLeaveList, names::tblLoginIpList, names::tblLoginInsideSessList}) {
        m_pDatabase->createTable(table);
    }

    m_pUinfoTable = m_pDatabase->openFieldSet(names::tblLoginUInfo);
    m_pGuildTable = m_pDatabase->openTable(names::tblLoginGuild);
    m_pQListTable = m_pDatabase->openTable(names::tblLoginQList);
    m_pSListTable = m_pDatabase->openTable(names::tblLoginSList);
    m_pApplyTable = m_pDatabase->openTable(names::tblLoginApplyList);
    m_pLeaveTable = m_pDatabase->openTable(names::tblLoginLeaveList);
    m_pIpListTable = m_pDatabase->openTable(names::tblLoginIpList);
    m_pInsideSessTable = m_pDatabase->openTable(names::tblLoginInsideSessList);
    m_pSpIpTable = m_pDatabase->openTable(names::tblSpIpList);
    m_pOptSpIpInfo = m_pDatabase->openFieldSet(names::tblOptSpIpInfo);
    return true;
}

void LInfoDCHelper::loadSessionInfo() {
    if (!m_pUinfoTable) return;
    LInfoSession& session = *m_pContext->session();
    uint32_t uid = session.uid();
    std::string udb = session.udb();
    uint32_t wanIp = session.wanIp();
    std::string cookie = session.cookie();
    std::string passwd = session.passwd();
    std::string clientVersion = session.clientVersion();

    m_pUinfoTable->beginUpdate();
    if (uid != 0 && uid != 0xFFFFFFFFu) m_pUinfoTable->setDword(names::uinfo::dwUid, uid);
    if (!udb.empty()) m_pUinfoTable->setString(names::uinfo::strUdb, ProtoA2U::net2app(udb));
    m_pUinfoTable->setDword(names::uinfo::dwWANIp, wanIp);
    m_pUinfoTable->setBlob(names::uinfo::blobCookie, cookie.data(), static_cast<uint32_t>(cookie.size()));
    std::u16string passwdText = ProtoA2U::net2app(passwd);
    m_pUinfoTable->setString(names::uinfo::strPasswd, passwdText);
    m_pUinfoTable->setString(names::uinfo::strClientVersion, ProtoA2U::net2app(clientVersion));
    m_pUinfoTable->endUpdate();

    wipe(passwdText);
    wipe(passwd);
}

void LInfoDCHelper::dropTables(uint32_t uid) {
    if (!m_pDatabase || uid == 0) return;
    m_pDatabase->removeFieldSet(names::tblLoginUInfo);
    for (NameId table : {names::tblLoginGuild, names::tblLoginQList, names::tblLoginSList, names::tblLoginApplyList,
                         names::tblLoginLeaveList, names::tblLoginIpList, names::tblLoginInsideSessList,
                         names::tblSpIpList}) {
        m_pDatabase->removeTable(table);
    }
    m_pDatabase->removeFieldSet(names::tblOptSpIpInfo);
    m_pDatabase->closeDatabase(0);

    m_pDatabase = nullptr;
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

    Data::dropDatabase(uid);
    m_bCreated = false;
}

bool LInfoDCHelper::hasDatabase(uint32_t id) const { return static_cast<bool>(Data::queryDatabase(id)); }

void LInfoDCHelper::setUInfo(uint32_t uid, const PropSet& props) {
    if (!m_pUinfoTable) {
        linfo::log("LInfoDCHelper::setUInfo, m_pUinfoTable == NULL.");
        return;
    }
    Data::IFieldSet& t = *m_pUinfoTable;
    std::string udb = m_pContext->session()->udb();

    t.beginUpdate();
    t.setDword(names::uinfo::dwUid, uid);
    t.setString(names::uinfo::strUdb, ProtoA2U::net2app(udb));

    auto text = [&](uint16_t key, NameId col) {
        if (props.has(key)) t.setString(col, props.getText(key));
    };
    auto number = [&](uint16_t key, NameId col) {
        if (props.has(key)) t.setDword(col, props.getNumber(key));
    };
    text(2, names::uinfo::strNick);
    text(54, names::uinfo::strSign);
    number(5, names::uinfo::dwSex);
    number(59, names::uinfo::dwImid);
    number(3, names::uinfo::dwBirthday);
    number(8, names::uinfo::dwArea);
    number(9, names::uinfo::dwProvince);
    number(10, names::uinfo::dwCity);
    // The server's flag is the inverse of the column: 0 means validated.
    if (props.has(11)) t.setBool(names::uinfo::bValidate, props.getNumber(11) == 0);
    text(7, names::uinfo::strResume);
    number(50, names::uinfo::dwUpdateTime);
    number(51, names::uinfo::dwUpdateIp);
    number(53, names::uinfo::dwUserJF);
    t.endUpdate();
}

template <class Write>
void LInfoDCHelper::writeUInfo(Write&& write) {
    m_pUinfoTable->beginUpdate();
    write(*m_pUinfoTable);
    m_pUinfoTable->endUpdate();
}

void LInfoDCHelper::setUdb(const std::string& udb) {
    linfo::log("LInfoDCHelper::setUdb, udb=", udb);
    if (!m_pUinfoTable || udb.empty()) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setString(names::uinfo::strUdb, ProtoA2U::net2app(udb)); });
}

void LInfoDCHelper::setWlanI(uint32_t ip) {
    linfo::log("LInfoDCHelper::setWlanI, ip = ", dotted(ip));
    if (!m_pUinfoTable || ip == 0) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setDword(names::uinfo::dwWANIp, ip); });
}

void LInfoDCHelper::setImid(uint32_t imid) {
    if (!m_pUinfoTable) {
        linfo::log("LInfoDCHelper::setImid, m_pUinfoTable == NULL.");
        return;
    }
    writeUInfo([&](Data::IFieldSet& t) { t.setDword(names::uinfo::dwImid, imid); });
}

void LInfoDCHelper::setMLinkdIp(uint32_t ip) {
    linfo::log("LInfoDCHelper::setMLinkdIp, ip = ", ip);
    if (!m_pUinfoTable || ip == 0) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setDword(names::uinfo::dwMLinkdIp, ip); });
}

void LInfoDCHelper::setIspType(uint32_t isp) {
    linfo::log("LInfoDCHelper::setIspType, isp=", isp);
    if (!m_pUinfoTable) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setDword(names::uinfo::dwIspType, isp); });
}

void LInfoDCHelper::setAreaType(uint32_t areaType) {
    if (!m_pUinfoTable) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setDword(names::uinfo::dwAreaType, areaType); });
}

void LInfoDCHelper::setCookie(const std::string& cookie) {
    if (!m_pUinfoTable) return;
    writeUInfo([&](Data::IFieldSet& t) {
        t.setBlob(names::uinfo::blobCookie, cookie.data(), static_cast<uint32_t>(cookie.size()));
    });
}

void LInfoDCHelper::setTicket(const std::string& ticket) {
    if (!m_pUinfoTable) return;
    writeUInfo([&](Data::IFieldSet& t) {
        t.setBlob(names::uinfo::blobTicket, ticket.data(), static_cast<uint32_t>(ticket.size()));
    });
}

void LInfoDCHelper::setClientVersion(const std::string& version) {
    if (!m_pUinfoTable) return;
    writeUInfo([&](Data::IFieldSet& t) { t.setString(names::uinfo::strClientVersion, ProtoA2U::net2app(version)); });
}

void LInfoDCHelper::setPasswd(const std::string& passwd) {
    if (!m_pUinfoTable) return;
    std::u16string text = ProtoA2U::net2app(passwd);
    writeUInfo([&](Data::IFieldSet& t) { t.setString(names::uinfo::strPasswd, text); });
    wipe(text);
}
