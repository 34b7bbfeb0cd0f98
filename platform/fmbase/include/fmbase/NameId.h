#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fmbase/Export.h"

/// \file
/// The process-wide ids of container and column names.

/// A process-wide 16-bit id for a container or column name.
using NameId = uint16_t;

/// The id of `name`, registering it on first use. The same name gets the same
/// id for the life of the process. Ids start at 1; 0 is never handed out.
/// Throws std::length_error when all 65535 ids are taken.
FMBASE_API NameId insert_name_id(std::u16string_view name);
/// The name registered under `id`, or an empty string.
FMBASE_API std::u16string name_of_id(NameId id);
