// Writes the seed inputs of the two qel fuzz targets:
//
//     qel_fuzz_seeds LOAD_DIR SAVE_DIR
//
// SAVE_DIR gets one input of the save target per chunk kind, with every flag clear and with every flag
// set (so compressed and embedded where the kind has such flags). LOAD_DIR gets the snapshots those
// saves write: one per kind and one with every chunk that saved.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "snapshot/qel.h"
#include "tests/fuzz/QelChunkKinds.h"

using fuzz::Data;
using fuzz::Kind;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ramp(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i / 64 + i % 7);
    return bytes;
}

// The data of a seed and the length choice that goes with it.
struct SeedData {
    Bytes data;
    uint8_t lengthChoice = fuzz::kLengthOfData;
};

SeedData seedData(const Kind& kind) {
    switch (kind.data) {
    case Data::None:
        return {};
    case Data::Image:
        return {ramp(kind.imageBytes)};
    case Data::Text: {
        const std::string text = "disk.dsk";
        return {Bytes(text.begin(), text.end())};
    }
    case Data::FileName:
        return {ramp(3000)};
    case Data::Bytes:
        if (std::strcmp(kind.id, "ROM") == 0)
            return {ramp(16384), 3};
        if (std::strcmp(kind.id, "IF1") == 0)
            return {ramp(8192), 2};
        return {Bytes{'s', 'e', 'e', 'd'}};
    }
    return {};
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Saves one chunk as the save target would, to `fd`.
void saveChunk(int fd, const Kind& kind, uint8_t fill, const SeedData& seed, const std::string& embedPath) {
    Bytes record(kind.recordBytes, fill);
    std::memcpy(record.data(), kind.id, 4);
    Bytes data = seed.data;
    uint32_t length = static_cast<uint32_t>(data.size());
    if (seed.lengthChoice != fuzz::kLengthOfData)
        length = fuzz::kLengthChoices[seed.lengthChoice - 1];
    if (kind.data == Data::FileName) {
        writeFile(embedPath, seed.data);
        data.assign(embedPath.begin(), embedPath.end());
    }
    data.push_back(0);
    SaveQELBlockToFilehandle(fd, record.data(), data.data(), length);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cout << "usage: qel_fuzz_seeds LOAD_DIR SAVE_DIR\n";
        return 2;
    }
    const std::string loadDir = argv[1];
    const std::string saveDir = argv[2];
    const std::string embedPath = saveDir + "/.embed.tzx";
    const Bytes header = {'Z', 'X', 'S', 'T', 1, 4, 0, 0};
    const int all = open((loadDir + "/all_chunks.szx").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (all < 0 || write(all, header.data(), header.size()) != static_cast<ssize_t>(header.size()))
        return 1;
    for (size_t k = 0; k < std::size(fuzz::kKinds); ++k) {
        const Kind& kind = fuzz::kKinds[k];
        const SeedData seed = seedData(kind);
        for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
            const std::string name = std::to_string(k) + "_" + (fill ? "flags" : "plain");
            // The save target's input: kind, length choice and name form, the record after its ID, data.
            Bytes input = {static_cast<uint8_t>(k), seed.lengthChoice};
            input.insert(input.end(), kind.recordBytes - 4, fill);
            input.insert(input.end(), seed.data.begin(), seed.data.end());
            writeFile(saveDir + "/" + name, input);

            const std::string single = loadDir + "/" + name + ".szx";
            const int fd = open(single.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()))
                return 1;
            if (std::strcmp(kind.id, "ZXST") != 0) {
                saveChunk(fd, kind, fill, seed, embedPath);
                saveChunk(all, kind, fill, seed, embedPath);
            }
            close(fd);
        }
    }
    close(all);
    unlink(embedPath.c_str());
    return 0;
}
