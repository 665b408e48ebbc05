#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// An allocator whose resize() leaves new elements of a plain type uninitialised instead of zeroing them:
// for the large sample and pulse buffers that are written in full right after allocation, by several
// threads, so the memory is neither cleared first nor first touched by one thread alone.
template <class T> class DefaultInitAllocator : public std::allocator<T> {
public:
    template <class U> struct rebind { using other = DefaultInitAllocator<U>; };

    DefaultInitAllocator() = default;
    template <class U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <class U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
