// Interoperability with libspectrum's snapconv (Debian fuse-emulator-utils), an independent reader and
// writer of the format: snapshots it writes load with qel, and snapshots qel writes convert with it.
#include "QelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

using qeltest::Bytes;
using qeltest::getLe;
using qeltest::putLe;

constexpr std::size_t kSnaHeaderBytes = 27;
constexpr std::size_t kRam48Bytes = 49152;
constexpr std::size_t kPageBytes = 16384;
// The 48K memory map from 0x4000 up is RAM pages 5, 2 and 0.
constexpr std::uint8_t kPagesInOrder[] = {5, 2, 0};

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Converts with snapconv, the output format chosen by the extension.
bool snapconv(const std::string& tool, const std::string& in, const std::string& out) {
    const std::string command = "'" + tool + "' '" + in + "' '" + out + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// 48K RAM where every page differs and no page is trivial to compress.
Bytes knownRam() {
    Bytes ram = qeltest::noise(kRam48Bytes, 48);
    for (std::size_t i = 0; i < kRam48Bytes; i += 3) {
        ram[i] = static_cast<std::uint8_t>(i / 1024); // some runs, so deflate has work to do
    }
    return ram;
}

class SnapconvInterop : public ::testing::Test {
protected:
    void SetUp() override {
        tool = findOnPath("snapconv");
        if (tool.empty()) {
            GTEST_SKIP() << "snapconv (fuse-emulator-utils) is not on PATH";
        }
    }

    std::string tool;
    qeltest::TempDir dir;
};

TEST_F(SnapconvInterop, SnapshotWrittenBySnapconvLoads) {
    const Bytes ram = knownRam();
    Bytes sna(kSnaHeaderBytes, 0);
    sna[0] = 0x3F;             // I
    putLe(sna, 23, 2, 0xC000); // SP: snapconv takes PC from the two bytes there
    sna[25] = 1;               // IM 1
    sna[26] = 2;               // border
    sna.insert(sna.end(), ram.begin(), ram.end());
    const std::string snaPath = dir.file("in.sna");
    const std::string szxPath = dir.file("out.szx");
    qeltest::writeFile(snaPath, sna);
    ASSERT_TRUE(snapconv(tool, snaPath, szxPath));

    qeltest::CallRecorder recorder;
    ASSERT_EQ(recorder.loadFile(szxPath), 1) << std::hex << GetQELLastError();
    std::map<int, Bytes> pages;
    bool compressedSeen = false;
    for (const qeltest::Call& call : recorder.calls) {
        if (call.id == "RAMP") {
            ASSERT_EQ(call.length, kPageBytes);
            compressedSeen |= (getLe(call.chunk, 8, 2) & 1) != 0;
            pages[call.chunk[10]] = call.data;
        }
        if (call.id == "Z80R") {
            EXPECT_EQ(call.chunk[8 + 24], 0x3F); // I
        }
    }
    EXPECT_TRUE(compressedSeen);
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Bytes expected(ram.begin() + i * kPageBytes, ram.begin() + (i + 1) * kPageBytes);
        EXPECT_TRUE(pages[kPagesInOrder[i]] == expected) << "page " << int(kPagesInOrder[i]);
    }
}

TEST_F(SnapconvInterop, SnapshotWrittenByQelConverts) {
    const Bytes ram = knownRam();
    constexpr std::uint16_t sp = 0x9000;
    // snapconv pushes PC below SP when it writes a .sna; a PC equal to the word already there keeps the
    // RAM as it was.
    const std::uint16_t pc = static_cast<std::uint16_t>(getLe(ram, sp - 2 - 0x4000, 2));

    const std::string szxPath = dir.file("qel.szx");
    {
        qeltest::SaveTarget out(szxPath);
        Bytes header = {'Z', 'X', 'S', 'T', 1, 4, 1, 0}; // version 1.4, 48K
        ASSERT_EQ(out.save(header), 1);
        Bytes creator = qeltest::record("CRTR", 45);
        std::memcpy(&creator[8], "qel test", 8);
        putLe(creator, 40, 2, 1);
        ASSERT_EQ(out.save(creator), 1);
        Bytes z80 = qeltest::record("Z80R", 45);
        putLe(z80, 14, 2, 0x1234); // HL
        putLe(z80, 28, 2, sp);
        putLe(z80, 30, 2, pc);
        z80[32] = 0x3F; // I
        z80[36] = 1;    // IM 1
        ASSERT_EQ(out.save(z80), 1);
        Bytes spcr = qeltest::record("SPCR", 16);
        spcr[8] = 5; // border
        ASSERT_EQ(out.save(spcr), 1);
        for (std::size_t i = 0; i < 3; ++i) {
            Bytes page = qeltest::record("RAMP", 12);
            page[8] = 1; // compressed
            page[10] = kPagesInOrder[i];
            ASSERT_EQ(out.save(page, ram.data() + i * kPageBytes, kPageBytes), 1);
        }
    }
    const std::string snaPath = dir.file("back.sna");
    ASSERT_TRUE(snapconv(tool, szxPath, snaPath));
    const Bytes sna = qeltest::readFile(snaPath);
    ASSERT_EQ(sna.size(), kSnaHeaderBytes + kRam48Bytes);
    EXPECT_TRUE(Bytes(sna.begin() + kSnaHeaderBytes, sna.end()) == ram);
    EXPECT_EQ(sna[0], 0x3F);
    EXPECT_EQ(getLe(sna, 9, 2), 0x1234u);
    EXPECT_EQ(getLe(sna, 23, 2), sp - 2u);
    EXPECT_EQ(sna[25], 1);
    EXPECT_EQ(sna[26], 5);
}

} // namespace
