#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>

namespace qel {

// A fixed-address block of heap memory, freed exactly once when it goes out of scope. A failed
// allocation leaves the block empty (false), so every caller can report running out of memory.
class HeapBlock {
public:
    HeapBlock() = default;
    // malloc(0) may give null; one byte keeps an empty image a valid, distinct block.
    explicit HeapBlock(std::size_t bytes)
        : bytes_(static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes))), size_(bytes_ ? bytes : 0) {
    }
    ~HeapBlock() { std::free(bytes_); }

    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    HeapBlock(HeapBlock&& other) noexcept
        : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    HeapBlock& operator=(HeapBlock&& other) noexcept {
        std::swap(bytes_, other.bytes_);
        std::swap(size_, other.size_);
        return *this;
    }

    // Resizes the block, keeping its first bytes; false (and the block as it was) when memory runs out.
    bool resize(std::size_t bytes) {
        auto* moved = static_cast<std::uint8_t*>(std::realloc(bytes_, bytes == 0 ? 1 : bytes));
        if (!moved) {
            return false;
        }
        bytes_ = moved;
        size_ = bytes;
        return true;
    }

    explicit operator bool() const { return bytes_ != nullptr; }
    std::uint8_t* data() { return bytes_; }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> bytes() { return {bytes_, size_}; }

private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace qel
