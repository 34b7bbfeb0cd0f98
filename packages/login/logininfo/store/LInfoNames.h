#pragma once

#include "fmbase/NameId.h"

// The name ids of the account database's containers and of the columns the
// module addresses, registered with the base library while the module is
// loaded, in a fixed order. A column is always addressed through the id
// registered for its own container, also where another container has a
// column of the same name.
namespace linfo::names {

extern NameId tblLoginUInfo;
extern NameId tblLoginSList;
extern NameId tblLoginGuild;
extern NameId tblLoginQList;
extern NameId tblLoginLeaveList;
extern NameId tblLoginApplyList;
extern NameId tblLoginIpList;
extern NameId tblLoginInsideSessList;
extern NameId tblSpIpList;
extern NameId tblOptSpIpInfo;

namespace uinfo {
extern NameId dwUid, strUdb, strNick, strSign, strPasswd, dwSex, dwImid, dwBirthday, dwArea, dwProvince, dwCity,
    bValidate, strResume, dwUpdateTime, dwUpdateIp, dwUserJF, dwIspType, dwAreaType, dwWANIp, blobCookie,
    strClientVersion, blobTicket, dwMLinkdIp;
}
namespace slist {
extern NameId dwSid, dwAsid, dwPid, dwUsers, strName, dwOwner, dwType, bLimit, bPublic, dwLogoIndex, strCustLogoUrl,
    strRemark, dwCollectedType;
}
namespace guild {
extern NameId dwSid, dwAsid, dwPid, dwUsers, strName, dwOwner, dwType, bLimit, bPublic, bSettle, dwSex, dwRoler,
    dwLogoIndex, strCustLogoUrl;
}
namespace qlist {
extern NameId dwAsid, dwTid, strName;
}
namespace leave {
extern NameId dwAsid, strName, dwRoler, dwJifen, dwLeaveTime, dwClearJifenTime, strAdminName, dwLeaveOpUid;
}
namespace apply {
extern NameId dwSid, dwAsid, strName, strReason;
}

// How many names the module registers.
inline constexpr int kRegisteredNames = 75;

}  // namespace linfo::names
