#pragma once

#include <string>

#include "fmutility/Export.h"

/// \file
/// The machine's identifier for this application.

/// Utilities of the platform: liblogininfo-fmutility.
namespace FmUtility {
/// What the application may know of the machine it runs on.
namespace minfo {

/// A stable identifier of this machine for this application: 32 lower-case
/// hexadecimal digits derived from the machine id, from which the machine id
/// itself cannot be read back. The same on every call and in every process
/// of the machine. Empty when the machine has no machine id (no readable
/// /etc/machine-id). Never throws except std::bad_alloc.
FMUTILITY_API std::string getGlobalMid();

}  // namespace minfo
}  // namespace FmUtility
