#pragma once

// The contents every comparison uses, made once here so that the module, the
// wire library and each peer see the same fields and the same values.

#include <cstdint>
#include <string>
#include <utility>

#include "protocol/LInfoSlistMessages.h"
#include "sox/PropSet.h"

namespace bench {

// A favourite-list answer of n entries whose sids start at entry `first`:
// two lists with firsts a few apart share most sids, so a sync from one to
// the other drops the sids only the old list has, writes the others and
// adds the new. `generation` changes the values that vary between answers
// (asid, users), so that every written row changes.
//
// Names are a mix of Chinese (UTF-8, three bytes a character) and ASCII
// text; one entry in four has a logo address, one in eight a remark.
inline PSyncSListRes favourites(uint32_t n, uint32_t first = 0, uint32_t generation = 0) {
    PSyncSListRes res;
    res.list.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = first + k;
        PSListItem& e = res.list[k];
        e.sid = 10000000u + i * 7u;
        e.asid = 1000u + i + generation;
        e.pid = i % 3 == 0 ? 1000000000u : 0u;
        e.users = (i * 7919u + generation) % 5000u;
        e.name = (i % 2 == 0 ? "\xE9\xA2\x91\xE9\x81\x93 " : "Channel of guild ") + std::to_string(i);
        e.owner = 20000000u + i * 13u;
        e.type = i % 4;
        e.limit = i % 5 == 0;
        e.isPublic = i % 2 == 1;
        e.logoIndex = i % 16;
        if (i % 4 == 0) e.custLogoUrl = "http://img.example.com/logo/" + std::to_string(e.sid) + ".png";
        if (i % 8 == 0) e.remark = "remark " + std::to_string(i);
        e.collectedType = i % 3;
    }
    res.trailer = 7;
    return res;
}

// The same answer with its entries in a fixed pseudo-random order, for a
// server that does not send its list sorted by sid.
inline PSyncSListRes shuffled(PSyncSListRes res) {
    uint32_t seed = 2463534242u;
    for (std::size_t i = res.list.size(); i > 1; --i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        std::swap(res.list[i - 1], res.list[seed % i]);
    }
    return res;
}

// A property set of n keys (100, 103, 106, ...) with short decimal values,
// the way the server sends numbers and ids.
inline PropSet propSet(uint16_t n) {
    PropSet p;
    for (uint16_t k = 0; k < n; ++k) {
        p.set(static_cast<uint16_t>(100 + k * 3), std::to_string(10000u + k * 7919u));
    }
    return p;
}

// The session information of one channel (URI 18183): sid, asid, name and
// a few numbers.
inline PropSet sessionInfo() {
    PropSet p;
    p.setNumber(257, 10000007u);
    p.setNumber(277, 1001u);
    p.set(256, "\xE9\xA2\x91\xE9\x81\x93 1");
    p.setNumber(263, 20000013u);
    p.setNumber(278, 1u);
    p.setNumber(259, 0u);
    p.setNumber(258, 1u);
    p.setNumber(291, 5u);
    return p;
}

}  // namespace bench
