#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fmbase/Export.h"

/// \file
/// The resources a loaded module carries, by type and name.

namespace Data {

/// Resources that a loaded module carries (for example a table template of
/// type "DATATEMPLATE"). The module registers them while it is loaded and
/// unregisters them when it is unloaded; the bytes are not copied and must
/// stay valid while registered. Several modules may register the same type
/// and name: the one registered last is found, and unregistering removes only
/// the registration with those bytes.
FMBASE_API void registerResource(std::u16string_view type, std::u16string_view name, const void* data,
                                 std::size_t size);
/// Removes the registration of that type and name with those bytes.
FMBASE_API void unregisterResource(std::u16string_view type, std::u16string_view name, const void* data);
/// The bytes of a registered resource; false when there is none.
FMBASE_API bool findResource(std::u16string_view type, std::u16string_view name, std::string& out);

}  // namespace Data
