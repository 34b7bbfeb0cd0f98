#pragma once

// The emulator's starting state as a JSON document, read and written.
//
// The top level is an object; "uid" and "credential" are required, every
// other member is optional and empty when absent:
//
//   uid, time, memberRole            whole numbers (32 bits)
//   credential, udb                  strings
//   profile                          {name or decimal key: string or number}
//                                    names: nick, birthday, sex, resume, area,
//                                    province, city, validate, updateTime,
//                                    updateIp, points, sign, imid
//   channels    [{sid, asid, pid, users, name, owner, type, limit, public,
//                 logoIndex, logoUrl, sex, inviteCode}]
//   users       [{uid, profile}]                  other users' public profiles
//   favourites  [{sid, remark, collectedType}]
//   guilds      [{sid, role, settle, jifen}]
//   quickList   [{sid, tid}]
//   leaveList   [{sid, name, asid, role, jifen, leaveTime, clearJifenTime,
//                 adminName, leaveOpUid}]         name and asid default to the
//                                                 channel's
//   applications [{sid, reason}]
//   guildInfo   [{uid, entries: [{id, name, code, flag, value1, value2}],
//                 tailValue, tailFlag}]
//   roaming     [{item, text, first, value}]      value: 64 bits
//   components  [{id, text}]
//   templates   [{id, name, body}]
//   airTickets  [{ticket, sid}]
//   safety      {level, value2, text1, text2}
//   beginner    true or false
//   onlineClients [{text, number}]
//   pipChannels [{number, name, mid}]
//   pipUsers    [{number, name, mid}]
//   authTokens  {request text: token}
//   genericInfo {key: value}
//
// Favourites, guilds, the quick list and applications name channels of
// "channels"; a sid or uid occurs at most once in each list. Unknown members
// are refused, so that a misspelt name does not pass unnoticed.

#include <cstddef>
#include <string>

#include "emulator/EmulatorState.h"

class EmulatorJson {
public:
    // Throws std::runtime_error naming the member at fault ("favourites[1].sid:
    // ..."). The text of the error never holds the credential.
    static EmulatorState parse(const std::string& text);
    // As parse, the reason prefixed with the path. Only a regular file of at
    // most kMaxFileBytes is read ("is not a regular file ...", "is larger
    // than ... bytes" otherwise), so that a device or a pipe named as the
    // state, or a file past any account's size, is refused before it is
    // read into memory.
    static EmulatorState readFile(const std::string& path);
    // The largest state file read: 16 MiB (the demo account takes 4 KiB).
    static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
    // A document that parse reads back to the same state. Without
    // `withCredential` the credential is written as "<hidden>".
    static std::string write(const EmulatorState& state, bool withCredential);
};
