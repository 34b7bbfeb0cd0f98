#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "fmbase/NameId.h"
#include "logininfo/Tables.h"

// The name ids of the account database's containers and of the columns the
// module addresses, as logininfo/Tables.h (generated from the table
// template) names them: no name is written here. They are registered with
// the base library while the module is loaded, in a fixed order: first the
// containers of Containers, in that order (the database keeps its
// containers in the order of their ids, and lists them so), then the
// columns of each container of Addressed, in that order, each container's
// in the template's order. The columns of the other containers are
// registered when the template is loaded, as before.
//
//   namespace t = logininfo::tables;
//   NameId table = linfo::names::container<t::SList>();
//   NameId remark = linfo::names::id<t::SList>(t::SList::strRemark);
namespace linfo::names {

namespace t = logininfo::tables;

// Every container, in the order its name is registered.
using Containers = std::tuple<t::UInfo, t::SList, t::Guild, t::QList, t::LeaveList, t::ApplyList, t::IpList,
                              t::InsideSessList, t::SpIpList, t::OptSpIpInfo>;
// The containers whose columns the module writes or reads, in the order
// their columns are registered.
using Addressed = std::tuple<t::UInfo, t::SList, t::Guild, t::QList, t::LeaveList, t::ApplyList>;

namespace detail {

// The place of C among the types of a tuple, or its size when C is not one.
template <class C, class Tuple>
struct PlaceIn;
template <class C, class... T>
struct PlaceIn<C, std::tuple<T...>> {
    static constexpr std::size_t value = [] {
        constexpr bool same[] = {std::is_same_v<C, T>..., false};
        std::size_t i = 0;
        while (i < sizeof...(T) && !same[i]) ++i;
        return i;
    }();
};

// Whether every container of the template is in Containers once.
template <class All>
struct Covers;
template <class... C>
struct Covers<std::tuple<C...>> {
    static constexpr bool value = sizeof...(C) == std::tuple_size_v<Containers> &&
                                  ((PlaceIn<C, Containers>::value < std::tuple_size_v<Containers>)&&... && true);
};
static_assert(Covers<t::All>::value, "every container of the template has its place in Containers");

// Reached only when a column is not one of its container's: the constant
// evaluation that calls it fails, naming it.
inline void notAColumnOfThisContainer() {}

template <class Cs, class As>
struct RegistryOf;
template <class... C, class... A>
struct RegistryOf<std::tuple<C...>, std::tuple<A...>> {
    std::array<NameId, sizeof...(C)> containers{};
    std::tuple<std::array<NameId, A::columns.size()>...> columns{};
};

}  // namespace detail

// The ids, as registered at load.
using Registry = detail::RegistryOf<Containers, Addressed>;
extern const Registry registry;

// The place of `column` among the columns of container C, at compile time:
// a column that is not one of C's does not compile.
template <class C, class V>
consteval std::size_t columnIndex(const t::Column<V>& column) {
    for (std::size_t i = 0; i < C::columns.size(); ++i) {
        if (C::columns[i] == column.name) return i;
    }
    detail::notAColumnOfThisContainer();
    return C::columns.size();
}

// A column of container C, taken at compile time from its constant
// (t::SList::strName): its place among C's columns.
template <class C>
struct ColumnOf {
    std::size_t index;
    template <class V>
    consteval ColumnOf(const t::Column<V>& column) : index(columnIndex<C>(column)) {}  // NOLINT: a conversion
};

// The id of container C.
template <class C>
inline NameId container() {
    constexpr std::size_t place = detail::PlaceIn<C, Containers>::value;
    static_assert(place < std::tuple_size_v<Containers>, "a container of logininfo/Tables.h");
    return registry.containers[place];
}

// The id of the column at `index` among container C's columns.
template <class C>
inline NameId column(std::size_t index) {
    constexpr std::size_t place = detail::PlaceIn<C, Addressed>::value;
    static_assert(place < std::tuple_size_v<Addressed>, "the module addresses the columns of this container");
    return std::get<place>(registry.columns)[index];
}

// The id of a column of container C: id<t::SList>(t::SList::strRemark).
template <class C>
inline NameId id(ColumnOf<C> col) {
    return column<C>(col.index);
}

}  // namespace linfo::names
