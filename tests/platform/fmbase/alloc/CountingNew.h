#pragma once

#include <cstddef>

// The global operator new and delete of this test executable (the hooks of
// CountingNew.cpp) count the bytes in use and can make one allocation of the
// calling thread fail, so that every allocation of an operation can be made
// to fail in turn.
namespace allocfail {

// From now on the n-th allocation (1 for the next one) made by the calling
// thread throws std::bad_alloc (nothrow forms return null); other threads
// are not touched.
void failNth(long n);
// Stops failing; true when an allocation was made to fail since failNth.
bool disarm();
// Allocations counted on the calling thread since failNth.
long allocationsSinceArmed();
// Bytes handed out by operator new and not yet given back, in the whole
// process (as malloc_usable_size counts them).
std::size_t liveBytes();

}  // namespace allocfail
