#pragma once

/// \file
/// The keys of the property sets the servers send: the own profile (answers
/// 2051 and 515, event 91000) and a channel's information (answer 18183,
/// event 91027, and the favourite-list rows). A property set maps a key to a
/// text; numbers travel as decimal texts.

#include <cstdint>

namespace linfo::prop {

// The own profile, as stored in tblLoginUInfo.
namespace uinfo {
inline constexpr uint16_t kNick = 2;         ///< strNick
inline constexpr uint16_t kBirthday = 3;     ///< dwBirthday
inline constexpr uint16_t kSex = 5;          ///< dwSex
inline constexpr uint16_t kResume = 7;       ///< strResume
inline constexpr uint16_t kArea = 8;         ///< dwArea
inline constexpr uint16_t kProvince = 9;     ///< dwProvince
inline constexpr uint16_t kCity = 10;        ///< dwCity
inline constexpr uint16_t kValidate = 11;    ///< bValidate, inverted: 0 means validated
inline constexpr uint16_t kUpdateTime = 50;  ///< dwUpdateTime
inline constexpr uint16_t kUpdateIp = 51;    ///< dwUpdateIp
inline constexpr uint16_t kPoints = 53;      ///< dwUserJF
inline constexpr uint16_t kSign = 54;        ///< strSign
inline constexpr uint16_t kImid = 59;        ///< dwImid
}  // namespace uinfo

// A channel, as stored in tblLoginSList.
namespace channel {
inline constexpr uint16_t kName = 256;         ///< strName
inline constexpr uint16_t kSid = 257;          ///< the row's key
inline constexpr uint16_t kPublic = 258;       ///< bPublic, non-zero is true
inline constexpr uint16_t kLimit = 259;        ///< bLimit, non-zero is true
inline constexpr uint16_t kPid = 262;          ///< dwPid
inline constexpr uint16_t kOwner = 263;        ///< dwOwner
inline constexpr uint16_t kAsid = 277;         ///< dwAsid
inline constexpr uint16_t kType = 278;         ///< dwType
inline constexpr uint16_t kLogoIndex = 291;    ///< dwLogoIndex
inline constexpr uint16_t kCustLogoUrl = 292;  ///< strCustLogoUrl
inline constexpr uint16_t kRemark = 319;       ///< strRemark
}  // namespace channel

}  // namespace linfo::prop
