/*
 * Holds the text of the demo session, a script of commands played from top to bottom against the
 * demo account. Later expectations rest on earlier steps: the favourites start at four rows,
 * adding channel 50002 makes them five after the resync, and its remark must still be there.
 */
#include "DemoScenario.h"

// The header's extern declaration gives this const pointer external linkage; without that include
// it would be private to this source file. The drop fault has to come before login: it takes the
// first 1795 request and is then used up, so the one after the two-minute advance is answered. The
// raw string ends at the first closing parenthesis followed by a double quote, so the script must
// not contain that pair.
const char* const kDemoScenario = R"(# A whole session of the demo account.
note The first profile request is lost; the retry two minutes later is answered.
fault drop 1795 1
login
expect request 1795 service UInfo {uid=1001}
expect request 4614 service SList
expect request 2311 service SList {uid=1001}
expect request 2054 service SList
expect request 20743 service SList {uid=1001}
expect event 91006 {uid=1001}
expect rows tblLoginSList 4
expect rows tblLoginGuild 3
expect rows tblLoginQList 1

note Two minutes pass: the profile is asked for again, and this time it comes.
advance 2m
expect request 1795 {uid=1001}
expect event 91000 {uid=1001, result=0}

note A favourite is added, then given a remark.
request addFavor {sid=50002, value=1}
expect request 5126 service SList {sid=50002, pid=1000000000, collectedType=1}
expect row tblLoginSList 50002 {strName="Music Hall", dwCollectedType=1}
request changeSidRemarkName {first=0, sid=50002, remark="Friday concerts"}
expect request 4102 {sid=50002, remark="Friday concerts"}
expect row tblLoginSList 50002 {strRemark="Friday concerts"}

note A channel goes onto the quick list.
request addQList {sid=50003, tid=2}
expect request 2566 {sid=50003, tid=2}
expect row tblLoginQList 50003 {dwTid=2}

note An application to join a guild, and the list of open applications.
request applyGuild {sid=50003, reason="I play every evening"}
expect request 78083 service UInfo {value=50003}
expect event 91005 {sid=50003}
expect event 91001
request applyList
expect request 76547
expect event 91004
expect row tblLoginApplyList 50003 {strReason="I play every evening"}

note The server asks for a resync: both lists come again, the new favourite among them.
push resync
expect request 4614
expect request 2311
expect rows tblLoginSList 5
expect row tblLoginSList 50002 {strRemark="Friday concerts", dwUsers=48}

note The account's tables before logout, as the user interface sees them.
dump tblLoginUInfo
dump tblLoginSList
dump tblLoginGuild
dump tblLoginQList
dump tblLoginLeaveList
dump tblLoginApplyList

logout
expect notable tblLoginSList
expect nothing
)";
