#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "sox/Export.h"
#include "sox/Fields.h"

/// \file
/// PropSet, a map of property keys to texts, as the servers send profiles
/// and channel information.

/// A property set: uint16 key -> byte string (network-form text). On the wire
/// a uint32 count, then (uint16 key, varstr value) pairs in ascending key
/// order; a key that occurs again replaces the earlier value.
class LINFOWIRE_API PropSet : public sox::Message<PropSet> {
public:
    SOX_ABOUT(PropSet, "A property set: numbered texts (a profile, a channel's session information).")
    std::map<uint16_t, std::string> props;  ///< the properties, by key

    /// The wire layout: the map, a uint32 count then (uint16, varstr) pairs.
    static constexpr auto fields() {
        return std::make_tuple(
            SOX_FIELD(props, sox::Map<sox::U16, sox::Str>).doc("The properties: each a key and its text."));
    }

    /// True when `key` has a value.
    bool has(uint16_t key) const { return props.find(key) != props.end(); }
    /// The raw value, or empty when absent.
    std::string get(uint16_t key) const;
    /// The value's leading decimal digits, wrapping modulo 2^32; 0 for an
    /// empty value or one that does not begin with a digit; `def` when absent.
    uint32_t getNumber(uint16_t key, uint32_t def = 0) const;
    /// The value converted to UTF-16 (ProtoA2U::net2app); empty when absent.
    std::u16string getText(uint16_t key) const;

    /// Sets the raw value of `key`.
    void set(uint16_t key, std::string value) { props[key] = std::move(value); }
    /// Sets the value of `key` to the decimal text of `value`.
    void setNumber(uint16_t key, uint32_t value);
    /// Sets the value of `key` to `text` in network form (ProtoA2U::app2net).
    void setText(uint16_t key, std::u16string_view text);

    /// For each entry in key order: "(", the key in lower-case hex, ",", the
    /// value, ")" and a newline.
    std::ostream& trace(std::ostream& os) const override;

    /// The numeric reading of a value, as getNumber does it.
    static uint32_t readNumber(std::string_view value);
};
