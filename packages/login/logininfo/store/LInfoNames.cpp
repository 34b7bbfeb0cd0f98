#include "store/LInfoNames.h"

#include <utility>

// Registered in this order, one call each, while the module is being loaded:
// the containers' names, then the addressed containers' columns.

namespace linfo::names {

namespace {

template <class... C, std::size_t... I, class... A, std::size_t... J>
Registry registerAll(std::tuple<C...>*, std::index_sequence<I...>, std::tuple<A...>*, std::index_sequence<J...>) {
    Registry r;
    ((r.containers[I] = insert_name_id(C::name)), ...);
    (
        [&] {
            auto& ids = std::get<J>(r.columns);
            for (std::size_t k = 0; k < A::columns.size(); ++k) ids[k] = insert_name_id(A::columns[k]);
        }(),
        ...);
    return r;
}

}  // namespace

const Registry registry =
    registerAll(static_cast<Containers*>(nullptr), std::make_index_sequence<std::tuple_size_v<Containers>>(),
                static_cast<Addressed*>(nullptr), std::make_index_sequence<std::tuple_size_v<Addressed>>());

}  // namespace linfo::names
