#pragma once

#include <utility>

/// \file
/// comptr, the owning handle of a reference-counted object.

/// Owns one reference to a reference-counted object (addRef/release), as COM
/// smart pointers do.
template <class T>
class comptr {
public:
    /// Holds nothing.
    comptr() noexcept = default;
    /// Holds nothing.
    comptr(std::nullptr_t) noexcept {}
    /// Takes a new reference to `p`.
    explicit comptr(T* p) noexcept : m_p(p) {
        if (m_p) m_p->addRef();
    }
    /// Takes a new reference to what `other` holds.
    comptr(const comptr& other) noexcept : comptr(other.m_p) {}
    /// Takes over `other`'s reference; `other` holds nothing after.
    comptr(comptr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    /// Takes a new reference to what `other` holds, as a T (a base of U).
    template <class U>
    comptr(const comptr<U>& other) noexcept : comptr(other.get()) {}
    /// Releases the reference held.
    ~comptr() { reset(); }

    /// Releases the reference held and takes a new one to what `other` holds.
    comptr& operator=(const comptr& other) noexcept {
        // The new reference is taken before the old is released, so self-assignment cannot free
        // the object.
        comptr(other).swap(*this);
        return *this;
    }
    /// Releases the reference held and takes over `other`'s.
    comptr& operator=(comptr&& other) noexcept {
        comptr(std::move(other)).swap(*this);
        return *this;
    }
    /// Releases the reference held.
    comptr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    /// Adopts `p` without taking a new reference.
    static comptr adopt(T* p) noexcept {
        comptr c;
        // No addRef: a count of 1 stays 1, now owned here.
        c.m_p = p;
        return c;
    }
    /// Gives up ownership without releasing.
    T* detach() noexcept { return std::exchange(m_p, nullptr); }

    /// Releases the reference held; holds nothing after.
    void reset() noexcept {
        // m_p is cleared first, so code run by release() finds this handle empty.
        if (T* p = std::exchange(m_p, nullptr)) p->release();
    }
    /// Exchanges the objects held, without counting.
    void swap(comptr& other) noexcept { std::swap(m_p, other.m_p); }

    /// The object held, or null; the reference stays with the comptr.
    T* get() const noexcept { return m_p; }
    /// The object held (not null).
    T* operator->() const noexcept { return m_p; }
    /// The object held (not null).
    T& operator*() const noexcept { return *m_p; }
    /// Whether an object is held.
    explicit operator bool() const noexcept { return m_p != nullptr; }
    /// Whether both hold the same object (or both nothing).
    bool operator==(const comptr& o) const noexcept { return m_p == o.m_p; }
    /// Whether nothing is held.
    bool operator==(std::nullptr_t) const noexcept { return m_p == nullptr; }

private:
    T* m_p = nullptr;
};
