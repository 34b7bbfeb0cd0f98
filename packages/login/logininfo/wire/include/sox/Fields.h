#pragma once

/// \file
/// The field declarations, in one include: a message lists its fields once,
/// in wire order, each with its wire kind (and so its width), and that one
/// list drives marshal, unmarshal and the value tree used by dumps and tools.
///
/// \code
///   struct PAddSess : sox::Message<PAddSess> {
///       uint32_t sid = 0;
///       std::string name;
///       bool limit = false;
///       static constexpr auto fields() {
///           return std::make_tuple(SOX_FIELD(sid, sox::U32),
///                                  SOX_FIELD(name, sox::Str),
///                                  SOX_FIELD(limit, sox::Bool));
///       }
///   };
/// \endcode
///
/// A member may be wider than its wire kind (a uint8 on the wire decoded into
/// a uint32 member): it is written back at the wire kind's width.
///
/// The parts:
/// - sox/FieldKinds.h: the wire kinds (U8 ... U64, Bool, Str, Str32, Msg,
///   Vec, Map): each one's read, write and size
/// - sox/FieldMessage.h: the field declarations (SOX_FIELD, sox::field,
///   sox::baseField, the flags), the field visitor sox::forEachField, and
///   sox::Message, which marshals, unmarshals and dumps through them
/// - sox/FieldDirect.h: direct writing, Message's members that write a
///   message's bytes straight into the buffer when every field's kind allows
///   it (FieldMessage.h includes it)
///
/// This header includes them all.

#include "sox/FieldDirect.h"
#include "sox/FieldKinds.h"
#include "sox/FieldMessage.h"
