#pragma once

#include <atomic>
#include <cstdint>

namespace fmbase {

// The reference count of an object handed out through one of the data
// interfaces. A new object starts at 0; the comptr that first holds it takes
// the first reference, and the last release deletes it.
template <class Derived, class Interface>
class RefCounted : public Interface {
public:
    void addRef() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release() override {
        // acq_rel: every use of the object by the releasing threads happens
        // before the delete, and before a refCount() that sees the drop.
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete static_cast<Derived*>(this);
    }
    uint32_t refCount() const noexcept { return m_refs.load(std::memory_order_acquire); }

protected:
    RefCounted() = default;
    ~RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

private:
    std::atomic<uint32_t> m_refs{0};
};

}  // namespace fmbase
