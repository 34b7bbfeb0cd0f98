#pragma once

#include <cstdint>

#include "fmbase/Export.h"
#include "fmbase/comptr.h"
#include "fmbase/data/IDatabase.h"

/// \file
/// The registry of databases, by id.

/// The in-memory database of liblogininfo-fmbase: databases, tables, field
/// sets, rows, their locks and change notices.
namespace Data {

/// The database registered under `id`, or null. Creates nothing.
FMBASE_API comptr<IDatabase> queryDatabase(uint32_t id);
/// A new empty database registered under `id`; null when one is already
/// registered under it.
FMBASE_API comptr<IDatabase> createDatabase(uint32_t id);
/// Unregisters the database of `id`; handles still held stay valid until
/// released, and a later queryDatabase(id) returns null.
FMBASE_API void dropDatabase(uint32_t id);

}  // namespace Data
