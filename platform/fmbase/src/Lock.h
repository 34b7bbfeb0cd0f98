#pragma once

// The locks of the base library and the one guard that holds them.
//
// - Mutex: a plain mutex, for the short critical sections of registries and
//   lists.
// - NestingMutex: the lock of a container (a table's write scope, a field
//   set's batch) and of a callback under way. One nesting rule: the
//   outermost lock() of a thread takes the mutex, nested ones only count,
//   and the matching outermost unlock() releases it. An unlock() from a
//   thread that does not hold it is a mistake; debug and sanitizer builds
//   stop on it.
// - Guard<M>: holds either for a scope, released on every way out.
//
// Data guarded by a lock is marked FM_GUARDED_BY, and clang's thread-safety
// analysis (-Wthread-safety) checks every access against the locks held.

#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

#if defined(__clang__)
#define FM_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define FM_THREAD_ANNOTATION(x)
#endif

#define FM_CAPABILITY(name) FM_THREAD_ANNOTATION(capability(name))
#define FM_SCOPED_CAPABILITY FM_THREAD_ANNOTATION(scoped_lockable)
#define FM_GUARDED_BY(x) FM_THREAD_ANNOTATION(guarded_by(x))
#define FM_PT_GUARDED_BY(x) FM_THREAD_ANNOTATION(pt_guarded_by(x))
#define FM_ACQUIRE(...) FM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define FM_RELEASE(...) FM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define FM_REQUIRES(...) FM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define FM_EXCLUDES(...) FM_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define FM_NO_THREAD_SAFETY_ANALYSIS FM_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace fmbase {

class FM_CAPABILITY("mutex") Mutex {
public:
    void lock() FM_ACQUIRE() { m_mutex.lock(); }
    void unlock() FM_RELEASE() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

class FM_CAPABILITY("mutex") NestingMutex {
public:
    // Takes the mutex, or counts one more level on the thread that holds it.
    // True for the outermost level.
    bool lock() FM_ACQUIRE() {
        if (heldByCurrentThread()) {
            ++m_depth;
            return false;
        }
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        m_depth = 1;
        return true;
    }
    // Leaves one level; the outermost releases the mutex.
    void unlock() noexcept FM_RELEASE() {
        const bool held = heldByCurrentThread();
        assert(held && "unlock of a lock this thread does not hold");
        if (!held) return;
        if (--m_depth > 0) return;
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }
    // Whether this thread holds the lock. (Only the holder ever finds its
    // own id here, so a relaxed load answers for the calling thread.)
    bool heldByCurrentThread() const noexcept {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // Whether another thread holds it now (a moment's answer).
    bool heldByAnotherThread() const noexcept {
        const std::thread::id owner = m_owner.load(std::memory_order_relaxed);
        return owner != std::thread::id() && owner != std::this_thread::get_id();
    }
    // The levels the holding thread has taken; read by the holder only.
    unsigned depth() const noexcept { return m_depth; }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    unsigned m_depth = 0;  // written by the holder only
};

template <class M>
class FM_SCOPED_CAPABILITY Guard {
public:
    explicit Guard(M& m) FM_ACQUIRE(m) : m_m(m) { m_m.lock(); }
    ~Guard() FM_RELEASE() { m_m.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    M& m_m;
};

}  // namespace fmbase
