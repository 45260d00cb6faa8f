// States written before the first seven boards moved onto the common board
// state: each still loads, and the game resumes from it exactly as it did.
//
// tests/snapshots/old_states/ holds, per board, a state saved after 30
// frames of a small program that switches that board's banks every frame
// (<board>-30.st) and the state the same program reached 10 frames later
// (<board>-40.st), both written by the program as it was before the change.
// Loading the first and running 10 frames must give the second, byte for
// byte, except for the mapper block, whose size changed, and the CHR
// offsets, which every board now keeps as eight 1 KB windows (what the
// windows showed is in work RAM: the program reads pattern memory through
// $2007 every frame).
//
// QUIVELA_WRITE_OLD_STATES=1 in the environment writes the two files instead
// of comparing; they were made once and are kept as they are.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/rom_image.h"
#include "machine/frame.h"
#include "snapshots/save_state.h"
#include "snapshots/bank_program.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Where the mapper block starts in a state without CHR RAM, and with 8 KB.
constexpr size_t MAPPER_BLOCK = 10396 + 2364;
constexpr size_t CHR_RAM = 8192;

using bank_program::BoardProgram;
using bank_program::Image;

fs::path FixtureDirectory() { return fs::path(QUIVELA_SOURCE_DIR) / "tests/snapshots/old_states"; }

std::vector<uint8_t> Snapshot() {
    std::vector<uint8_t> bytes(snapshots::STATE_BUFFER_SIZE);
    int32_t length = snapshots::SaveState(bytes.data(), 0);
    bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return bytes;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void RunFrames(int count) {
    for (int i = 0; i < count; ++i) machine::RunFrame(machine::NTSC, false);
}

constexpr size_t CHR_OFFSETS = 10332, CHR_OFFSETS_SIZE = 64;

// The state without its mapper block (what comes before it, and the channel
// records after it) and with its CHR offsets zeroed.
std::vector<uint8_t> Comparable(const std::vector<uint8_t>& state, size_t blockAt) {
    if (state.size() < blockAt + 4) return state;
    uint32_t size;
    std::memcpy(&size, state.data() + blockAt, 4);
    std::vector<uint8_t> rest(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(blockAt));
    if (blockAt + size <= state.size()) rest.insert(rest.end(), state.begin() + static_cast<std::ptrdiff_t>(blockAt + size), state.end());
    std::memset(rest.data() + CHR_OFFSETS, 0, CHR_OFFSETS_SIZE);
    return rest;
}

// "" when equal, else where they first differ.
std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
    return "";
}

class OldStates : public testing_support::MachineTest, public testing::WithParamInterface<BoardProgram> {};

TEST_P(OldStates, LoadAndResumeAsTheyDid) {
    const BoardProgram& board = GetParam();
    ASSERT_EQ(machine::LoadGame(WriteFile(std::string(board.name) + ".nes", Image(board))), cart::LOAD_OK);
    const fs::path before = FixtureDirectory() / (std::string(board.name) + "-30.st");
    const fs::path after = FixtureDirectory() / (std::string(board.name) + "-40.st");
    const size_t blockAt = MAPPER_BLOCK + (board.chrBanks == 0 ? CHR_RAM : 0);
    if (std::getenv("QUIVELA_WRITE_OLD_STATES")) {
        RunFrames(30);
        WriteAll(before, Snapshot());
        RunFrames(10);
        WriteAll(after, Snapshot());
        GTEST_SKIP() << "wrote " << before << " and " << after;
    }
    const std::vector<uint8_t> old30 = ReadAll(before), old40 = ReadAll(after);
    if (old30.empty() || old40.empty()) GTEST_SKIP() << "no fixture " << before;
    uint32_t oldSize;
    std::memcpy(&oldSize, old30.data() + blockAt, 4);
    ASSERT_EQ(oldSize, board.oldBlockSize);

    ASSERT_EQ(snapshots::LoadState(old30.data(), old30.size(), 0), static_cast<int32_t>(old30.size()));
    EXPECT_EQ(Difference(Comparable(Snapshot(), blockAt), Comparable(old30, blockAt)), "") << "as loaded";
    RunFrames(10);
    EXPECT_EQ(Difference(Comparable(Snapshot(), blockAt), Comparable(old40, blockAt)), "") << "10 frames on";
}

INSTANTIATE_TEST_SUITE_P(SevenBoards, OldStates, testing::ValuesIn(bank_program::SevenBoards()),
                         [](const testing::TestParamInfo<BoardProgram>& p) { return std::string(p.param.name); });

}  // namespace
