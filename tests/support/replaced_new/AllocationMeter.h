#pragma once

// What a stretch of code allocates through the global operator new (of an
// executable linking linfo_replaced_new): the largest single allocation,
// every byte asked for, and the peak of the bytes that were allocated while
// the meter ran and not yet freed. Blocks allocated before the meter started
// do not count, neither when they are freed. zlib's state comes from
// operator new too (the wire library hands it operator new), so it counts;
// memory taken by malloc directly does not.
//
// A meter installs the allocator's hooks while it runs: one at a time, in an
// executable that installs no hooks of its own.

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
