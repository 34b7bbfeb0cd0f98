#pragma once

// What a stretch of code allocates, as the global operator new of this test
// program sees it (AllocationMeter.cpp replaces the operator new and delete
// family, so it must be linked into a program of its own): the largest
// single allocation, every byte asked for, and the peak of the bytes that
// were allocated while the meter ran and not yet freed. Blocks allocated
// before the meter started do not count, neither when they are freed.
// zlib's state comes from operator new too (the wire library hands it
// operator new), so it counts; memory taken by malloc directly does not.

#include <cstddef>

class AllocationMeter {
public:
    AllocationMeter();
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

    std::size_t largest() const;
    std::size_t total() const;
    std::size_t peakLive() const;
    std::size_t live() const;
};
