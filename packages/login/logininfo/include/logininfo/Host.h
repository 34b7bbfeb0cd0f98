#pragma once

/// \file
/// Everything a protocol host needs to load and drive the login-info module:
///
///   - the entry points getModule / releaseModule (LInfoEntry.h) and the
///     module's interface protocol::ILoginProtoMod;
///   - the interface the host implements, ILoginProtoHost, and the task
///     thread it hands out, ProtoTaskThread, with its tasks IProtoTask; three
///     ready task threads: ProtoThreadTaskThread (a thread of its own, which
///     also runs the host's calls into the module), ProtoLoopTaskThread
///     (pumped by the host's event loop) and ProtoManualTaskThread (a manual
///     clock for tests);
///   - the records that cross the boundary: LInfoSendRecord (sendRequest),
///     the event records (postEvent; the profile answers of 91000 in
///     LInfoUInfoAnswers.h), the host events (onHostEvent), the user-interface
///     requests (onRequest), and their ids (LInfoIds.h, LInfoUris.h,
///     LInfoPropKeys.h);
///   - packets and messages: sox::BorrowedPacket (over bytes the host keeps
///     until onResponse returns) and sox::BytesPacket (over bytes it owns) for
///     onResponse,
///     sox::packToString to marshal a request, the errors sox::PacketError,
///     sox::PackError and sox::UnpackError, and PropSet (events 91000, 91009);
///   - text conversion (ProtoA2U) and logging (SetLogSink, SetLogLevel).
///
/// Link liblogininfo-protocomm, liblogininfo-fmbase and the wire library
/// liblogininfo-wire (pkg-config --libs logininfo gives them; so does the
/// CMake target logininfo::headers, which carries the wire library's target
/// logininfo::linfowire), and load liblogininfo.so with dlopen. The module's
/// messages, to fill an answer, are in protocol/LInfo*Messages.h (not
/// included here; docs/wire.md names each one's header). Requires C++20.

#include "fmbase/Log.h"
#include "logininfo/ILoginProtoMod.h"
#include "logininfo/LInfoEntry.h"
#include "logininfo/LInfoEvents.h"
#include "logininfo/LInfoHostEvents.h"
#include "logininfo/LInfoIds.h"
#include "logininfo/LInfoPropKeys.h"
#include "logininfo/LInfoRecords.h"
#include "logininfo/LInfoRequests.h"
#include "logininfo/LInfoSendRecord.h"
#include "logininfo/LInfoUInfoAnswers.h"
#include "logininfo/LInfoUris.h"
#include "protocomm/ILoginHostObserver.h"
#include "protocomm/ILoginProtoHost.h"
#include "protocomm/IProtoPacket.h"
#include "protocomm/IProtoTask.h"
#include "protocomm/ProtoA2U.h"
#include "protocomm/ProtoLoopTaskThread.h"
#include "protocomm/ProtoManualTaskThread.h"
#include "protocomm/ProtoTaskThread.h"
#include "protocomm/ProtoThreadTaskThread.h"
#include "sox/BorrowedPacket.h"
#include "sox/BytesPacket.h"
#include "sox/Marshallable.h"
#include "sox/PacketError.h"
#include "sox/PropSet.h"
