#pragma once

#include <cstdint>
#include <functional>

#include "fmbase/NameId.h"

/// \file
/// What the subscribers of a container hear after a change.

namespace Data {

/// What a subscriber hears after a change has been made and the lock released.
struct ChangeNotice {
    /// What ended or happened.
    enum class Kind : uint8_t {
        FieldSetBatch,     ///< one beginUpdate..endUpdate batch (or one unbatched write) ended
        TableScope,        ///< one write-lock scope that changed rows ended
        ContainerCreated,  ///< a table or field set came into existence
        ContainerRemoved,  ///< a table or field set was removed
    };
    Kind kind = Kind::TableScope;  ///< what ended or happened
    NameId container = 0;          ///< the container's name
    uint32_t added = 0;            ///< TableScope: rows added
    uint32_t changed = 0;          ///< TableScope: rows whose columns were written
    uint32_t removed = 0;          ///< TableScope: rows removed
};

/// A callback that throws (anything) has its exception caught and logged
/// through DoLog (level 1, module "fmbase"), with the container's name and
/// nothing of its rows:
/// \verbatim
///   [fmbase] subscriber of tblFriend threw a std::exception; the other subscribers are still told
///   [fmbase] subscriber of database 7 threw an exception that is not a std::exception on a notice of tblFriend; ...
/// \endverbatim
/// The notice still reaches every other subscriber, and the writer that sent
/// it never sees the exception.
using ChangeCallback = std::function<void(const ChangeNotice&)>;
/// 0 is never a valid subscription. Once unsubscribe returns, the callback is
/// not running on another thread and is never called again.
using SubscriptionId = uint64_t;

}  // namespace Data
