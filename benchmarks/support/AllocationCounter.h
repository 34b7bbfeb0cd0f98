#pragma once

// The peak memory of one call, as the global operator new of linfo_bench
// sees it (AllocationCounter.cpp replaces the operator new and delete
// family: malloc and free as before, and while a counter runs, every block
// it allocates is remembered with its size). The peak is that of the bytes
// allocated while the counter ran and not yet freed; blocks from before do
// not count, neither when they are freed. zlib's state comes from operator
// new too. A counter is meant for one untimed call: while it runs, each
// allocation costs a hash-table insertion.

#include <cstddef>

namespace bench {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t peak() const;     // bytes
    std::size_t largest() const;  // the largest single allocation
    std::size_t count() const;    // allocations
};

}  // namespace bench
