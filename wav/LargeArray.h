#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Memory for arrays of a recording's size: on huge pages where the system offers them, which makes the
// first touch of the memory several times cheaper; never cleared by the allocation itself. Throws
// std::bad_alloc when the memory cannot be had.
namespace LargeMemory {
void* allocate(size_t bytes);
void release(void* memory) noexcept;
// Asks for huge pages under memory allocated elsewhere (a std::vector's, before it is first touched).
void preferHugePages(void* memory, size_t bytes) noexcept;
} // namespace LargeMemory

// A growable array of a plain type, like std::vector but with its elements left uninitialised when it
// grows, so that the threads that fill it are the first to touch its memory. Copies copy the elements.
template <class T> class LargeArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    LargeArray() = default;
    LargeArray(const LargeArray& other) { *this = other; }
    LargeArray(LargeArray&& other) noexcept { swap(other); }
    LargeArray& operator=(const LargeArray& other) {
        if (this != &other) {
            LargeArray copy;
            copy.resize(other.count);
            if (other.count != 0)
                std::memcpy(copy.elements, other.elements, other.count * sizeof(T));
            swap(copy);
        }
        return *this;
    }
    LargeArray& operator=(LargeArray&& other) noexcept {
        LargeArray moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~LargeArray() { LargeMemory::release(elements); }

    // New elements are uninitialised; the ones kept keep their values. Growth past the capacity at
    // least doubles it, so growing step by step costs linear time.
    void resize(size_t newCount) {
        if (newCount > capacity)
            reallocate(newCount < 2 * capacity ? 2 * capacity : newCount);
        count = newCount;
    }
    // Frees the memory.
    void clear() noexcept {
        LargeArray empty;
        swap(empty);
    }

    T* data() { return elements; }
    const T* data() const { return elements; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T& operator[](size_t i) { return elements[i]; }
    const T& operator[](size_t i) const { return elements[i]; }
    T* begin() { return elements; }
    T* end() { return elements + count; }
    const T* begin() const { return elements; }
    const T* end() const { return elements + count; }

    void swap(LargeArray& other) noexcept {
        std::swap(elements, other.elements);
        std::swap(count, other.count);
        std::swap(capacity, other.capacity);
    }

private:
    void reallocate(size_t newCapacity) {
        if (newCapacity > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        T* grown = static_cast<T*>(LargeMemory::allocate(newCapacity * sizeof(T)));
        if (count != 0)
            std::memcpy(grown, elements, count * sizeof(T));
        LargeMemory::release(elements);
        elements = grown;
        capacity = newCapacity;
    }

    T* elements = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};
