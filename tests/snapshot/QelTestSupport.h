#pragma once

// Fixtures for the qel tests: snapshots built in memory, a recorder of the callback calls, and
// temporary files for loading and saving.

#include "snapshot/qel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qeltest {

using Bytes = std::vector<std::uint8_t>;

inline void putLe(Bytes& bytes, std::size_t offset, std::size_t widthBytes, std::uint32_t value) {
    for (std::size_t i = 0; i < widthBytes; ++i) {
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::uint32_t getLe(const Bytes& bytes, std::size_t offset, std::size_t widthBytes) {
    std::uint32_t value = 0;
    for (std::size_t i = widthBytes; i-- > 0;) {
        value = value << 8 | bytes.at(offset + i);
    }
    return value;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Deterministic bytes that do not compress (a linear congruential sequence).
inline Bytes noise(std::size_t count, std::uint32_t seed) {
    Bytes bytes(count);
    for (auto& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// Bytes that compress well but are not all alike.
inline Bytes ramp(std::size_t count, std::uint8_t start = 0) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(start + i / 64);
    }
    return bytes;
}

inline Bytes deflated(const Bytes& raw) {
    Bytes packed(raw.size() + raw.size() / 100 + 64);
    const std::int32_t count = ZLIB_CompressBlock(raw.data(), static_cast<std::uint32_t>(raw.size()),
                                                  packed.data(), static_cast<std::uint32_t>(packed.size()));
    EXPECT_GT(count, 0);
    packed.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return packed;
}

// The 8-byte file header of a 48K snapshot, version 1.4.
inline Bytes fileHeader() {
    return {'Z', 'X', 'S', 'T', 1, 4, 1, 0};
}

// A chunk: ID padded to four bytes, size field, fixed fields, data.
inline Bytes chunk(const char* id, const Bytes& fixedFields, const Bytes& data = {}) {
    Bytes bytes(8, 0);
    std::memcpy(bytes.data(), id, std::strlen(id));
    putLe(bytes, 4, 4, static_cast<std::uint32_t>(fixedFields.size() + data.size()));
    bytes.insert(bytes.end(), fixedFields.begin(), fixedFields.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Fixed fields of `count` zero bytes with some little-endian values set (offsets count from the chunk's
// first byte, as the field tables do).
struct FieldValue {
    std::size_t chunkOffset;
    std::size_t widthBytes;
    std::uint32_t value;
};

inline Bytes fixedFields(std::size_t count, std::initializer_list<FieldValue> values = {}) {
    Bytes bytes(count, 0);
    for (const FieldValue& field : values) {
        putLe(bytes, field.chunkOffset - 8, field.widthBytes, field.value);
    }
    return bytes;
}

inline Bytes snapshotOf(std::initializer_list<Bytes> chunks) {
    Bytes bytes = fileHeader();
    for (const Bytes& part : chunks) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// A host record of S bytes for the save function: the ID, a size field the library must overwrite, zeros.
inline Bytes record(const char* id, std::size_t recordBytes) {
    Bytes bytes(recordBytes, 0);
    std::memcpy(bytes.data(), id, std::strlen(id));
    putLe(bytes, 4, 4, 0xDEADBEEF);
    return bytes;
}

inline std::string idOf(const std::uint8_t* chunk) {
    std::string id(reinterpret_cast<const char*>(chunk), 4);
    id.erase(id.find_last_not_of('\0') + 1);
    return id;
}

// One call of the host's callback as the recorder saw it.
struct Call {
    std::string id;
    Bytes chunk; // 8 + size bytes (only the 8 header bytes for the file header)
    const void* chunkAddress = nullptr;
    const void* dataAddress = nullptr;
    Bytes data;
    std::uint32_t length = 0;
};

// Records the callback calls of the loads made on this thread while it lives; the data are copied, so
// every byte handed over is read once.
class CallRecorder {
public:
    CallRecorder() { current() = this; }
    ~CallRecorder() { current() = nullptr; }
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    std::vector<Call> calls;
    std::size_t stopAtCall = SIZE_MAX; // the 0-based call that answers stopResult
    std::int32_t stopResult = 0;

    static std::int32_t QEL_CALL callback(const void* chunk, const void* data, std::uint32_t length) {
        CallRecorder& self = *current();
        const auto* bytes = static_cast<const std::uint8_t*>(chunk);
        Call call;
        call.id = idOf(bytes);
        const std::size_t chunkBytes = self.expectHeader_ ? 8 : 8 + getLe(Bytes(bytes, bytes + 8), 4, 4);
        self.expectHeader_ = false;
        call.chunk.assign(bytes, bytes + chunkBytes);
        call.chunkAddress = chunk;
        call.dataAddress = data;
        call.length = length;
        if (data) {
            const auto* dataBytes = static_cast<const std::uint8_t*>(data);
            call.data.assign(dataBytes, dataBytes + length);
        }
        self.calls.push_back(std::move(call));
        return self.calls.size() - 1 == self.stopAtCall ? self.stopResult : 0;
    }

    // Loads a copy of exactly the snapshot's bytes, so a read past the end hits the heap's red zone.
    std::int32_t load(const Bytes& snapshot) {
        expectHeader_ = true;
        snapshotCopy_ = snapshot;
        return LoadQELStateFromMemory(snapshotCopy_.data(), static_cast<std::uint32_t>(snapshotCopy_.size()),
                                      callback);
    }

    std::int32_t loadFile(const std::string& path) {
        expectHeader_ = true;
        return LoadQELStateFromFile(path.c_str(), callback);
    }

    const std::uint8_t* snapshotAddress() const { return snapshotCopy_.data(); }

    std::vector<std::string> ids() const {
        std::vector<std::string> names;
        for (const Call& call : calls) {
            names.push_back(call.id);
        }
        return names;
    }

private:
    static CallRecorder*& current() {
        thread_local CallRecorder* recorder = nullptr;
        return recorder;
    }
    Bytes snapshotCopy_;
    bool expectHeader_ = true;
};

// A directory of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = std::filesystem::temp_directory_path() / "qel_test_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file open for writing that the save function writes chunks to.
class SaveTarget {
public:
    explicit SaveTarget(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            ADD_FAILURE() << "cannot create " << path;
        }
    }
    ~SaveTarget() { closeFile(); }
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;

    std::int32_t save(Bytes& chunkRecord, const void* data = nullptr, std::uint32_t length = 0) {
        return SaveQELBlockToFilehandle(fd_, chunkRecord.data(), data, length);
    }
    std::int32_t save(Bytes& chunkRecord, const Bytes& data) {
        return save(chunkRecord, data.data(), static_cast<std::uint32_t>(data.size()));
    }
    void closeFile() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    Bytes bytes() const { return readFile(path_); }
    int fd() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace qeltest
