#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "fmbase/data/IRow.h"
#include "fmbase/data/ITableWriter.h"
#include "logininfo/Tables.h"
#include "protocomm/ProtoA2U.h"
#include "store/LInfoNames.h"

// A list's rows written from its entries through a table of bindings: each
// binds a column of logininfo/Tables.h to a member of the entry,
//
//   constexpr auto kQuickRow = std::make_tuple(
//       linfo::rows::bind(t::QList::dwAsid, &PQListItem::asid),
//       linfo::rows::bind(t::QList::strName, &PQListItem::name));
//   linfo::rows::BoundRow<t::QList, kQuickRow> row;
//   writer.writeRow(key, row.cells(item), row.size());
//
// and the row's values are the members', in the table's order, each as its
// column's type takes it: a number or a flag as it is (or through the
// binding's conversion), a text converted from UTF-8 into a buffer the row
// keeps. The table is a constant: every column's place, member and
// conversion are known when compiling, and a row is filled by a straight run
// of loads and stores, with no call through a pointer.
namespace linfo::rows {

namespace t = logininfo::tables;

// The member's value as it is.
struct AsIs {
    template <class M>
    constexpr const M& operator()(const M& value) const {
        return value;
    }
};

// A column bound to a member of an entry (of Owner, or of a part of the
// entry that Owner names), and how the member's value becomes the column's.
template <class V, class Owner, class M, class Convert>
struct Binding {
    using Value = V;
    using Member = M;
    const t::Column<V>* column;
    M Owner::*member;
    [[no_unique_address]] Convert convert;
};

template <class V, class Owner, class M, class Convert = AsIs>
constexpr Binding<V, Owner, M, Convert> bind(const t::Column<V>& column, M Owner::*member, Convert convert = {}) {
    return {&column, member, convert};
}

// The texts of an entry that are its own members.
struct MemberTexts {
    template <auto Member, class Item>
    static std::string_view text(const Item& item) {
        return item.*Member;
    }
};

// The texts of an entry read in place (LInfoListAnswer::entryAt): views of
// the body's bytes, in the order the entry declares its texts.
template <class View>
struct ViewTexts {
    const std::string_view* read;
    template <auto Member, class Item>
    std::string_view text(const Item&) const {
        constexpr std::size_t place = View::textIndex(Member);
        static_assert(place < View::kTexts, "a text of the entry");
        return read[place];
    }
};

// The row of container C that the bindings of `Table` (a constant tuple of
// Binding) write.
template <class C, const auto& Table>
class BoundRow {
    using Bindings = std::remove_cvref_t<decltype(Table)>;
    static constexpr std::size_t kCells = std::tuple_size_v<Bindings>;

    template <std::size_t I>
    using Value = typename std::tuple_element_t<I, Bindings>::Value;
    template <std::size_t I>
    static constexpr bool kIsText = std::is_same_v<Value<I>, std::u16string>;

    // The place of binding I's text among the row's buffers.
    template <std::size_t I>
    static constexpr std::size_t textSlot() {
        return []<std::size_t... J>(std::index_sequence<J...>) { return (std::size_t{0} + ... + (kIsText<J> ? 1 : 0)); }
        (std::make_index_sequence<I>());
    }

    template <class V>
    static constexpr Data::CellValue::Type typeOf() {
        if constexpr (std::is_same_v<V, uint32_t>)
            return Data::CellValue::Type::Dword;
        else if constexpr (std::is_same_v<V, uint64_t>)
            return Data::CellValue::Type::Dword64;
        else if constexpr (std::is_same_v<V, uint8_t>)
            return Data::CellValue::Type::Byte;
        else if constexpr (std::is_same_v<V, bool>)
            return Data::CellValue::Type::Bool;
        else if constexpr (std::is_same_v<V, std::u16string>)
            return Data::CellValue::Type::String;
        else
            static_assert(std::is_same_v<V, uint32_t>, "a bound column holds a number, a flag or a text");
    }

public:
    // The number of texts, and of cells, of a row.
    static constexpr std::size_t kTexts = textSlot<kCells>();
    static constexpr std::size_t size() { return kCells; }

    // Whether the table binds every column of C but its index column, each
    // once: a row that stands for a whole entry.
    static constexpr bool bindsEveryColumnButTheIndex() {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            for (std::size_t k = 0; k < C::columns.size(); ++k) {
                const std::size_t bound = (std::size_t{0} + ... + (kColumn<I> == k ? 1 : 0));
                if (bound != (C::columns[k] == C::indexColumn ? 0u : 1u)) return false;
            }
            return true;
        }
        (std::make_index_sequence<kCells>());
    }

    // A row whose texts are converted into buffers of its own, or into
    // texts[0..kTexts) (kept by the caller from one list to the next).
    BoundRow() : m_texts(m_own.data()) { setColumns(std::make_index_sequence<kCells>()); }
    template <std::size_t N>
    explicit BoundRow(std::u16string (&texts)[N]) : m_texts(texts) {
        static_assert(N >= kTexts, "a buffer for every text of the row");
        setColumns(std::make_index_sequence<kCells>());
    }
    BoundRow(const BoundRow&) = delete;
    BoundRow& operator=(const BoundRow&) = delete;

    // The cells of `item`'s row, its texts read through `texts`; valid until
    // the next call.
    template <class Item, class Texts = MemberTexts>
    [[gnu::always_inline]] const Data::CellValue* cells(const Item& item, const Texts& texts = {}) {
        fill(item, texts, std::make_index_sequence<kCells>());
        return m_cells.data();
    }

    // Writes `item`'s values into `row` through its setters, in the table's
    // order.
    template <class Item>
    void setInto(Data::IRow& row, const Item& item) {
        [&]<std::size_t... I>(std::index_sequence<I...>) { (setOne<I>(row, item), ...); }
        (std::make_index_sequence<kCells>());
    }

    // Whether `row` holds `item`'s values already, column by column in the
    // table's order.
    template <class Item>
    bool holds(const Data::IRow& row, const Item& item) {
        fill(item, MemberTexts{}, std::make_index_sequence<kCells>());
        return [&]<std::size_t... I>(std::index_sequence<I...>) { return (holdsOne<I>(row) && ...); }
        (std::make_index_sequence<kCells>());
    }

private:
    template <std::size_t I>
    static constexpr std::size_t kColumn = names::columnIndex<C>(*std::get<I>(Table).column);

    template <std::size_t... I>
    void setColumns(std::index_sequence<I...>) {
        ((m_cells[I] = Data::CellValue{names::column<C>(kColumn<I>), typeOf<Value<I>>(), 0, nullptr, 0}), ...);
    }

    // Binding I's value of `item`, as a cell's number.
    template <std::size_t I, class Item>
    static uint64_t number(const Item& item) {
        constexpr auto b = std::get<I>(Table);
        const auto value = b.convert(item.*(b.member));
        using R = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<Value<I>, bool>) {
            static_assert(std::is_same_v<R, bool>, "a flag column is bound to a flag");
            return value ? 1u : 0u;
        } else {
            static_assert(std::is_integral_v<R> && !std::is_same_v<R, bool>, "a number column is bound to a number");
            return static_cast<uint64_t>(value);
        }
    }

    template <class Item, class Texts, std::size_t... I>
    [[gnu::always_inline]] void fill(const Item& item, const Texts& texts, std::index_sequence<I...>) {
        (fillOne<I>(item, texts), ...);
    }

    template <std::size_t I, class Item, class Texts>
    [[gnu::always_inline]] void fillOne(const Item& item, const Texts& texts) {
        constexpr auto b = std::get<I>(Table);
        if constexpr (kIsText<I>) {
            static_assert(std::is_same_v<typename decltype(b)::Member, std::string>,
                          "a text column is bound to a text");
            std::u16string& buffer = m_texts[textSlot<I>()];
            ProtoA2U::net2app(texts.template text<b.member>(item), buffer);
            m_cells[I].data = buffer.data();
            m_cells[I].length = buffer.size();
        } else {
            m_cells[I].number = number<I>(item);
        }
    }

    template <std::size_t I, class Item>
    void setOne(Data::IRow& row, const Item& item) {
        constexpr auto b = std::get<I>(Table);
        const NameId col = m_cells[I].col;
        using V = Value<I>;
        if constexpr (kIsText<I>) {
            static_assert(std::is_same_v<typename decltype(b)::Member, std::string>,
                          "a text column is bound to a text");
            row.setString(col, ProtoA2U::net2app(item.*(b.member)));
        } else if constexpr (std::is_same_v<V, uint32_t>) {
            row.setDword(col, static_cast<uint32_t>(number<I>(item)));
        } else if constexpr (std::is_same_v<V, uint64_t>) {
            row.setDword64(col, number<I>(item));
        } else if constexpr (std::is_same_v<V, uint8_t>) {
            row.setByte(col, static_cast<uint8_t>(number<I>(item)));
        } else {
            row.setBool(col, number<I>(item) != 0);
        }
    }

    template <std::size_t I>
    bool holdsOne(const Data::IRow& row) const {
        const Data::CellValue& cell = m_cells[I];
        using V = Value<I>;
        if constexpr (kIsText<I>) {
            return row.getString(cell.col) == m_texts[textSlot<I>()];
        } else if constexpr (std::is_same_v<V, uint32_t>) {
            return row.getDword(cell.col) == cell.number;
        } else if constexpr (std::is_same_v<V, uint64_t>) {
            return row.getDword64(cell.col) == cell.number;
        } else if constexpr (std::is_same_v<V, uint8_t>) {
            return row.getByte(cell.col) == cell.number;
        } else {
            return row.getBool(cell.col) == (cell.number != 0);
        }
    }

    std::array<Data::CellValue, kCells> m_cells;
    std::array<std::u16string, kTexts> m_own;
    std::u16string* m_texts;
};

}  // namespace linfo::rows
