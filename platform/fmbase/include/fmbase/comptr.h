#pragma once

#include <utility>

/// Owns one reference to a reference-counted object (addRef/release), as COM
/// smart pointers do.
template <class T>
class comptr {
public:
    comptr() noexcept = default;
    comptr(std::nullptr_t) noexcept {}
    /// Takes a new reference to `p`.
    explicit comptr(T* p) noexcept : m_p(p) {
        if (m_p) m_p->addRef();
    }
    comptr(const comptr& other) noexcept : comptr(other.m_p) {}
    comptr(comptr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    comptr(const comptr<U>& other) noexcept : comptr(other.get()) {}
    ~comptr() { reset(); }

    comptr& operator=(const comptr& other) noexcept {
        comptr(other).swap(*this);
        return *this;
    }
    comptr& operator=(comptr&& other) noexcept {
        comptr(std::move(other)).swap(*this);
        return *this;
    }
    comptr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    /// Adopts `p` without taking a new reference.
    static comptr adopt(T* p) noexcept {
        comptr c;
        c.m_p = p;
        return c;
    }
    /// Gives up ownership without releasing.
    T* detach() noexcept { return std::exchange(m_p, nullptr); }

    void reset() noexcept {
        if (T* p = std::exchange(m_p, nullptr)) p->release();
    }
    void swap(comptr& other) noexcept { std::swap(m_p, other.m_p); }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool operator==(const comptr& o) const noexcept { return m_p == o.m_p; }
    bool operator==(std::nullptr_t) const noexcept { return m_p == nullptr; }

private:
    T* m_p = nullptr;
};
