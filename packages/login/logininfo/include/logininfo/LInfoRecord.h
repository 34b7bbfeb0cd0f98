#pragma once

/// \file
/// How a record that crosses the host boundary (a user-interface request, an
/// event, an entry of an event's list) declares its fields, once, in the
/// struct itself: LINFO_RECORD(Type, "name", member, ...) inside the struct
/// gives it
///
/// \code{.unparsed}
///   static constexpr const char* kName   its name for tools ("addFavor")
///   static constexpr auto fields()       a tuple of linfo::RecordField, one
///                                        per member in record order, each
///                                        named after its member
/// \endcode
///
/// so that a tool can show or build any record by its members' names without
/// a list of its own:
///
/// \code
///   std::apply([&](auto... f) { (print(f.name, record.*f.member), ...); },
///              LInfoReqAddFavor::fields());
/// \endcode

#include <concepts>
#include <tuple>

namespace linfo {

/// One field of a record: its member's name and the member.
template <class Record, class Member>
struct RecordField {
    const char* name;        ///< the member's name, as written in LINFO_RECORD
    Member Record::*member;  ///< the member
};

/// The field `member` of Record, named `name`.
template <class Record, class Member>
constexpr RecordField<Record, Member> recordField(const char* name, Member Record::*member) {
    return {name, member};
}

/// Whether T declares its fields with LINFO_RECORD.
template <class T>
concept DeclaredRecord = requires {
    { T::kName } -> std::convertible_to<const char*>;
    T::fields();
};

}  // namespace linfo

#define LINFO_RECORD_FIELD_(T, m) ::linfo::recordField(#m, &T::m)
#define LINFO_RECORD_EACH_1_(T, a) LINFO_RECORD_FIELD_(T, a)
#define LINFO_RECORD_EACH_2_(T, a, ...) LINFO_RECORD_FIELD_(T, a), LINFO_RECORD_EACH_1_(T, __VA_ARGS__)
#define LINFO_RECORD_EACH_3_(T, a, ...) LINFO_RECORD_FIELD_(T, a), LINFO_RECORD_EACH_2_(T, __VA_ARGS__)
#define LINFO_RECORD_EACH_4_(T, a, ...) LINFO_RECORD_FIELD_(T, a), LINFO_RECORD_EACH_3_(T, __VA_ARGS__)
#define LINFO_RECORD_EACH_5_(T, a, ...) LINFO_RECORD_FIELD_(T, a), LINFO_RECORD_EACH_4_(T, __VA_ARGS__)
#define LINFO_RECORD_EACH_6_(T, a, ...) LINFO_RECORD_FIELD_(T, a), LINFO_RECORD_EACH_5_(T, __VA_ARGS__)
#define LINFO_RECORD_EACH_7_(T, a, ...) LINFO_RECORD_FIELD_(T, a), LINFO_RECORD_EACH_6_(T, __VA_ARGS__)
#define LINFO_RECORD_EACH_8_(T, a, ...) LINFO_RECORD_FIELD_(T, a), LINFO_RECORD_EACH_7_(T, __VA_ARGS__)
#define LINFO_RECORD_EACH_9_(T, a, ...) LINFO_RECORD_FIELD_(T, a), LINFO_RECORD_EACH_8_(T, __VA_ARGS__)
#define LINFO_RECORD_PICK_(_1, _2, _3, _4, _5, _6, _7, _8, _9, NAME, ...) NAME
#define LINFO_RECORD_EACH_(T, ...)                                                                             \
    LINFO_RECORD_PICK_(__VA_ARGS__, LINFO_RECORD_EACH_9_, LINFO_RECORD_EACH_8_, LINFO_RECORD_EACH_7_,          \
                       LINFO_RECORD_EACH_6_, LINFO_RECORD_EACH_5_, LINFO_RECORD_EACH_4_, LINFO_RECORD_EACH_3_, \
                       LINFO_RECORD_EACH_2_, LINFO_RECORD_EACH_1_, )                                           \
    (T, __VA_ARGS__)

/// A record with fields (at most nine), in record order.
#define LINFO_RECORD(T, name, ...)             \
    static constexpr const char* kName = name; \
    static constexpr auto fields() { return std::make_tuple(LINFO_RECORD_EACH_(T, __VA_ARGS__)); }

/// A record without fields.
#define LINFO_RECORD_EMPTY(name)               \
    static constexpr const char* kName = name; \
    static constexpr auto fields() { return std::tuple<>(); }
