#pragma once

/// \file
/// The decoded answers of the user-info service that event 91000
/// (LInfoEvtUInfo::answer) points at.
///
/// An answer IS the profile: PUInfoRes derives from PropSet, so
/// answer->get(2), getNumber and getText read the profile's keys, and a
/// receiver that only wants the profile reads the pointer as a
/// `const PropSet*`. The rest of the answer is in the fields below; uri()
/// tells which answer it is, and asGetAndCheck() / asUpdate() give it as its
/// own type (no dynamic_cast needed):
///
/// \code
///   const PUInfoRes& a = *evt.answer;
///   std::string nick = a.get(2);
///   if (const PGetAndCheckUInfoRes* sync = a.asGetAndCheck()) use(sync->ver, sync->ret, sync->text);
///   else if (const PUpdateUInfoRes* update = a.asUpdate()) use(update->res, update->text);
/// \endcode
///
/// The module owns the answer; it lives only during postEvent. A receiver
/// that keeps anything copies it then (copying *sync or *update copies the
/// whole answer, profile included).

#include <cstdint>
#include <string>

#include "logininfo/LInfoUris.h"
#include "sox/Fields.h"
#include "sox/PropSet.h"

struct PGetAndCheckUInfoRes;
struct PUpdateUInfoRes;

/// What both answers share: the profile (this PropSet), the answer's text
/// and which answer it is.
struct PUInfoRes : PropSet {
    static constexpr uint32_t kGetAndCheckUri = linfo::uri::kGetAndCheckUInfoRes;  ///< 2051, PGetAndCheckUInfoRes
    static constexpr uint32_t kUpdateUri = linfo::uri::kUpdateUInfo;               ///< 515, PUpdateUInfoRes

    /// The answer's text, as the server sent it (network-form text): for 2051
    /// a text the module does not read; for 515 the error text, empty when
    /// the answer ends after the profile.
    std::string text;

    /// 2051 (the profile asked for at login or by request 91011) or 515 (the
    /// answer to a profile update, request 91012). Not on the wire.
    uint32_t uri() const { return m_uri; }
    /// This answer as a 2051 answer, or null when it is a 515 one.
    const PGetAndCheckUInfoRes* asGetAndCheck() const;
    /// This answer as a 515 answer, or null when it is a 2051 one.
    const PUpdateUInfoRes* asUpdate() const;

protected:
    /// The answer of URI `uri`, with an empty profile.
    explicit PUInfoRes(uint32_t uri) : m_uri(uri) {}

private:
    uint32_t m_uri;
};

/// 2051: the profile, and whether the credential was accepted. On the wire:
/// the PropSet, ver, uid, ret (uint32 each), text (varstr32).
struct PGetAndCheckUInfoRes : sox::Message<PGetAndCheckUInfoRes, PUInfoRes> {
    SOX_ABOUT(PGetAndCheckUInfoRes, "The own profile, and whether the credential was accepted.")
    /// An empty 2051 answer, to decode into.
    PGetAndCheckUInfoRes() : Message(kGetAndCheckUri) {}

    uint32_t ver = 0;  ///< the profile's version; the module only logs it
    uint32_t uid = 0;  ///< whose profile this is (the own uid when event 91000 carries it)
    uint32_t ret = 0;  ///< 0 profile returned (always so in event 91000), 1 credential refused

    /// The wire layout, in order: the profile, ver, uid, ret, text.
    static constexpr auto fields() {
        return std::make_tuple(sox::baseField<sox::Msg, PropSet>("props").doc("The profile: its keys and texts."),
                               SOX_FIELD(ver, sox::U32).doc("The profile's version; the module only logs it."),
                               SOX_FIELD(uid, sox::U32).doc("Whose profile this is."),
                               SOX_FIELD(ret, sox::U32).doc("0 profile returned, 1 credential refused."),
                               SOX_FIELD(text, sox::Str32).doc("A text the module does not read."));
    }
};

/// 515: the profile as it stands after an update. On the wire: the PropSet,
/// then optionally res (uint32) and text (varstr); without them the answer
/// counts as success.
struct PUpdateUInfoRes : sox::Message<PUpdateUInfoRes, PUInfoRes> {
    SOX_ABOUT(PUpdateUInfoRes,
              "The profile as it stands after an update; without res and text the update counts as done.")
    /// An empty 515 answer, to decode into.
    PUpdateUInfoRes() : Message(kUpdateUri) {}

    uint32_t res = 0;  ///< 0 success (always so in event 91000; failures are event 91011), else the error code

    /// The wire layout, in order: the profile, then res and text if present.
    static constexpr auto fields() {
        return std::make_tuple(sox::baseField<sox::Msg, PropSet>("props").doc("The profile as it stands now."),
                               SOX_FIELD_FLAGS(res, sox::kOptional, sox::U32).doc("0 success, else the error code."),
                               SOX_FIELD_FLAGS(text, sox::kOptional, sox::Str).doc("The error text."));
    }
};

inline const PGetAndCheckUInfoRes* PUInfoRes::asGetAndCheck() const {
    return m_uri == kGetAndCheckUri ? static_cast<const PGetAndCheckUInfoRes*>(this) : nullptr;
}

inline const PUpdateUInfoRes* PUInfoRes::asUpdate() const {
    return m_uri == kUpdateUri ? static_cast<const PUpdateUInfoRes*>(this) : nullptr;
}
