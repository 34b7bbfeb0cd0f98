#pragma once

#include <string.h>

#include <cstddef>
#include <memory>

#include <boost/beast/core/flat_buffer.hpp>

#include "protocol/LInfoWipe.h"

// What a page sends may hold the session's credential (a "setSession"
// object, an execute request's fields): every buffer of `logininfo-sim
// serve` that holds a page's bytes takes its memory through the wiping
// allocator, so that neither a buffer that grows (its old block) nor one
// that goes leaves a copy in freed memory.
using linfo::WipingAllocator;

// The bytes read from a page.
using WipedBuffer = boost::beast::basic_flat_buffer<WipingAllocator<char>>;

// Zeroes what `buffer` holds and drops it; the block stays for the next read.
inline void wipeAndConsume(WipedBuffer& buffer) {
    const boost::asio::mutable_buffer held = buffer.data();
    explicit_bzero(held.data(), held.size());
    buffer.consume(buffer.size());
}
