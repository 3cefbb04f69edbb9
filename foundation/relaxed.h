// A value one thread writes and another reads without a lock, where each
// reader only needs some recent value, never an ordering with other data:
// the volume, mute and effect values the mixing thread reads while the UI
// thread changes them. The type makes the "no lock, any recent value"
// contract true instead of leaving it to a comment.
#pragma once

#include <atomic>

template <typename T>
class Relaxed {
public:
    constexpr Relaxed(T value = T()) : value_(value) {}
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed&) = delete;

    operator T() const { return value_.load(std::memory_order_relaxed); }
    T Load() const { return value_.load(std::memory_order_relaxed); }
    Relaxed& operator=(T value)
    {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value_;
    static_assert(std::atomic<T>::is_always_lock_free, "the mixing thread must never wait for this value");
};
