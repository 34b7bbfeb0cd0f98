/*
 * Turns the UTF-16 names of the account database's containers and columns into NameId values, held
 * in namespace-scope variables so that other code can refer to a name without repeating its text.
 * Each variable is filled by its own insert_name_id call during dynamic initialisation. C++ fixes
 * that order only within one source file, so a global initialiser elsewhere must not read these
 * ids, as it may run before they are set. The nested namespaces keep apart columns that share a
 * text, such as strName.
 */
#include "store/LInfoNames.h"

// Registered in this order, one call each, while the module is being loaded:
// the definitions below are initialised in the order they appear.

namespace linfo::names {

// Ten container names, as many as LInfoDCHelper holds handles for. A name inserted among them
// moves every later registration, columns included, one call back.
NameId tblLoginUInfo = insert_name_id(u"tblLoginUInfo");
NameId tblLoginSList = insert_name_id(u"tblLoginSList");
NameId tblLoginGuild = insert_name_id(u"tblLoginGuild");
NameId tblLoginQList = insert_name_id(u"tblLoginQList");
NameId tblLoginLeaveList = insert_name_id(u"tblLoginLeaveList");
NameId tblLoginApplyList = insert_name_id(u"tblLoginApplyList");
NameId tblLoginIpList = insert_name_id(u"tblLoginIpList");
NameId tblLoginInsideSessList = insert_name_id(u"tblLoginInsideSessList");
// This text and the next lack the Login part that the eight above carry, so a search for tblLogin
// misses them.
NameId tblSpIpList = insert_name_id(u"tblSpIpList");
NameId tblOptSpIpInfo = insert_name_id(u"tblOptSpIpInfo");

namespace uinfo {
NameId dwUid = insert_name_id(u"dwUid");
NameId strUdb = insert_name_id(u"strUdb");
NameId strNick = insert_name_id(u"strNick");
NameId strSign = insert_name_id(u"strSign");
NameId strPasswd = insert_name_id(u"strPasswd");
NameId dwSex = insert_name_id(u"dwSex");
NameId dwImid = insert_name_id(u"dwImid");
NameId dwBirthday = insert_name_id(u"dwBirthday");
NameId dwArea = insert_name_id(u"dwArea");
NameId dwProvince = insert_name_id(u"dwProvince");
NameId dwCity = insert_name_id(u"dwCity");
NameId bValidate = insert_name_id(u"bValidate");
NameId strResume = insert_name_id(u"strResume");
NameId dwUpdateTime = insert_name_id(u"dwUpdateTime");
NameId dwUpdateIp = insert_name_id(u"dwUpdateIp");
NameId dwUserJF = insert_name_id(u"dwUserJF");
NameId dwIspType = insert_name_id(u"dwIspType");
NameId dwAreaType = insert_name_id(u"dwAreaType");
NameId dwWANIp = insert_name_id(u"dwWANIp");
// The prefix here and on the ticket is blob, although setCookie and setTicket take std::string;
// the registered text has to keep this spelling.
NameId blobCookie = insert_name_id(u"blobCookie");
NameId strClientVersion = insert_name_id(u"strClientVersion");
NameId blobTicket = insert_name_id(u"blobTicket");
NameId dwMLinkdIp = insert_name_id(u"dwMLinkdIp");
}  // namespace uinfo

namespace slist {
// The first nine texts, dwSid to bPublic, are passed again in the same order under guild, each
// into a separate variable.
NameId dwSid = insert_name_id(u"dwSid");
NameId dwAsid = insert_name_id(u"dwAsid");
NameId dwPid = insert_name_id(u"dwPid");
NameId dwUsers = insert_name_id(u"dwUsers");
NameId strName = insert_name_id(u"strName");
NameId dwOwner = insert_name_id(u"dwOwner");
NameId dwType = insert_name_id(u"dwType");
NameId bLimit = insert_name_id(u"bLimit");
NameId bPublic = insert_name_id(u"bPublic");
NameId dwLogoIndex = insert_name_id(u"dwLogoIndex");
NameId strCustLogoUrl = insert_name_id(u"strCustLogoUrl");
NameId strRemark = insert_name_id(u"strRemark");
NameId dwCollectedType = insert_name_id(u"dwCollectedType");
}  // namespace slist

namespace guild {
NameId dwSid = insert_name_id(u"dwSid");
NameId dwAsid = insert_name_id(u"dwAsid");
NameId dwPid = insert_name_id(u"dwPid");
NameId dwUsers = insert_name_id(u"dwUsers");
NameId strName = insert_name_id(u"strName");
NameId dwOwner = insert_name_id(u"dwOwner");
NameId dwType = insert_name_id(u"dwType");
NameId bLimit = insert_name_id(u"bLimit");
NameId bPublic = insert_name_id(u"bPublic");
// This column, dwSex and dwRoler have no counterpart in slist, while strRemark and dwCollectedType
// are absent here.
NameId bSettle = insert_name_id(u"bSettle");
NameId dwSex = insert_name_id(u"dwSex");
NameId dwRoler = insert_name_id(u"dwRoler");
NameId dwLogoIndex = insert_name_id(u"dwLogoIndex");
NameId strCustLogoUrl = insert_name_id(u"strCustLogoUrl");
}  // namespace guild

namespace qlist {
// There is no dwSid in this group or in leave, so code shared between the lists cannot count on
// one.
NameId dwAsid = insert_name_id(u"dwAsid");
NameId dwTid = insert_name_id(u"dwTid");
NameId strName = insert_name_id(u"strName");
}  // namespace qlist

namespace leave {
NameId dwAsid = insert_name_id(u"dwAsid");
NameId strName = insert_name_id(u"strName");
NameId dwRoler = insert_name_id(u"dwRoler");
NameId dwJifen = insert_name_id(u"dwJifen");
NameId dwLeaveTime = insert_name_id(u"dwLeaveTime");
NameId dwClearJifenTime = insert_name_id(u"dwClearJifenTime");
NameId strAdminName = insert_name_id(u"strAdminName");
NameId dwLeaveOpUid = insert_name_id(u"dwLeaveOpUid");
}  // namespace leave

namespace apply {
NameId dwSid = insert_name_id(u"dwSid");
NameId dwAsid = insert_name_id(u"dwAsid");
NameId strName = insert_name_id(u"strName");
// The only text in this group not already registered above; the other three repeat earlier ones.
NameId strReason = insert_name_id(u"strReason");
}  // namespace apply

}  // namespace linfo::names
