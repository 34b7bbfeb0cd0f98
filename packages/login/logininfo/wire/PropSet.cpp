/*
 * Keeps properties as strings under 16-bit keys: numbers as decimal text, texts converted by
 * ProtoA2U on the way in and out. Setting a key again overwrites its value.
 */
#include "sox/PropSet.h"

#include <charconv>
#include <string>

#include "protocomm/ProtoA2U.h"

std::string PropSet::get(uint16_t key) const {
    auto it = props.find(key);
    return it == props.end() ? std::string() : it->second;
}

uint32_t PropSet::readNumber(std::string_view value) {
    // Unsigned arithmetic wraps, so reading digit by digit gives the number
    // modulo 2^32.
    uint32_t n = 0;
    for (char c : value) {
        // Reading stops at the first non-digit: "12ab" gives 12, while "-5" and an empty value
        // give 0.
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<uint32_t>(c - '0');
    }
    return n;
}

uint32_t PropSet::getNumber(uint16_t key, uint32_t def) const {
    auto it = props.find(key);
    // def stands in for a missing key only; a present value without leading digits gives 0.
    return it == props.end() ? def : readNumber(it->second);
}

std::u16string PropSet::getText(uint16_t key) const {
    auto it = props.find(key);
    return it == props.end() ? std::u16string() : ProtoA2U::net2app(it->second);
}

void PropSet::setNumber(uint16_t key, uint32_t value) { props[key] = std::to_string(value); }

void PropSet::setText(uint16_t key, std::u16string_view text) { props[key] = ProtoA2U::app2net(text); }

std::ostream& PropSet::trace(std::ostream& os) const {
    for (const auto& [key, value] : props) {
        char hex[8];
        auto r = std::to_chars(hex, hex + sizeof hex, key, 16);
        os << '(';
        // to_chars writes no terminator, so the length comes from r.ptr.
        os.write(hex, r.ptr - hex);
        os << ',';
        os.write(value.data(), static_cast<std::streamsize>(value.size()));
        os << ")\n";
    }
    return os;
}
