// Every kind of file the program writes, byte for byte as it writes them
// today: save states of each board kind (the first seven, a board with 32 KB
// of PRG RAM, a four-screen board, banked CHR RAM, a board with an EEPROM in
// its block), a movie, a battery file and the settings file. The files in
// tests/snapshots/golden/ were made by this test; a change that alters any
// format, or the bytes a deterministic run leaves in one, fails here.
//
// QUIVELA_WRITE_GOLDEN_FILES=1 in the environment writes the files instead of
// comparing. Do so only for a change of format that is meant, and say so.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/frame.h"
#include "shell/settings.h"
#include "snapshots/bank_program.h"
#include "snapshots/movie.h"
#include "snapshots/save_state.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using bank_program::BoardProgram;
using bank_program::Image;

fs::path GoldenDirectory() { return fs::path(QUIVELA_SOURCE_DIR) / "tests/snapshots/golden"; }

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GoldenFiles : public testing_support::MachineTest {
protected:
    // Compares `bytes` with the golden file `name`, or writes it.
    void Check(const std::string& name, const std::vector<uint8_t>& bytes) {
        SCOPED_TRACE(name);
        const fs::path path = GoldenDirectory() / name;
        if (std::getenv("QUIVELA_WRITE_GOLDEN_FILES")) {
            fs::create_directories(path.parent_path());
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            return;
        }
        const std::vector<uint8_t> golden = ReadAll(path);
        ASSERT_FALSE(golden.empty()) << "no golden file " << path;
        ASSERT_EQ(bytes.size(), golden.size());
        for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], golden[i]) << "byte " << i;
    }
    void LoadProgram(const std::vector<uint8_t>& image, const std::string& name) {
        ASSERT_EQ(machine::LoadGame(WriteFile(name + ".nes", image)), cart::LOAD_OK);
    }
    static void RunFrames(int count) {
        for (int i = 0; i < count; ++i) machine::RunFrame(machine::NTSC, false);
    }
};

// An image of the program as an NES 2.0 image: `byte8` (submapper) and
// `ramSizes` (bytes 10 and 11).
std::vector<uint8_t> Nes2(std::vector<uint8_t> image, uint8_t byte8, uint16_t ramSizes) {
    image[7] = static_cast<uint8_t>((image[7] & 0xF3) | 0x08);
    image[8] = byte8;
    image[10] = static_cast<uint8_t>(ramSizes >> 8);
    image[11] = static_cast<uint8_t>(ramSizes);
    return image;
}

TEST_F(GoldenFiles, SaveStatesOfEveryBoardKind) {
    struct Case {
        std::string name;
        std::vector<uint8_t> image;
    };
    std::vector<Case> cases;
    for (const BoardProgram& board : bank_program::SevenBoards()) cases.push_back({board.name, Image(board)});
    const BoardProgram& mmc1 = bank_program::SevenBoards()[4];
    const BoardProgram& mmc3 = bank_program::SevenBoards()[5];
    cases.push_back({"mmc1_32k_prg_ram", Nes2(Image(mmc1), 0x00, 0x0900)});
    cases.push_back({"mmc3_four_screen", Image(mmc3, 0x0A)});
    cases.push_back({"tqrom", Image({"tqrom", 119, 8, 8, 0, bank_program::Mmc3Switcher()})});
    cases.push_back({"lz93d50_24c02", Nes2(Image({"lz93d50", 16, 8, 8, 0, {0x60}}), 0x50, 0x0000)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ResetMachine();
        LoadProgram(c.image, c.name);
        RunFrames(20);
        std::vector<uint8_t> state(snapshots::STATE_BUFFER_SIZE);
        const int32_t length = snapshots::SaveState(state.data(), 0);
        ASSERT_GT(length, 0);
        state.resize(static_cast<size_t>(length));
        Check(c.name + ".st", state);
        // What the state holds, it gives back.
        RunFrames(3);
        ASSERT_EQ(snapshots::LoadState(state.data(), state.size(), 0), length);
        std::vector<uint8_t> again(snapshots::STATE_BUFFER_SIZE);
        again.resize(static_cast<size_t>(snapshots::SaveState(again.data(), 0)));
        EXPECT_EQ(again, state);
        machine::CloseGame();
    }
}

TEST_F(GoldenFiles, AMovie) {
    LoadProgram(Image(bank_program::SevenBoards()[1]), "movie");
    RunFrames(5);
    const std::string path = (scratch / "golden.nsm").string();
    ASSERT_EQ(snapshots::StartRecording(path), 0);
    for (int frame = 0; frame < 12; ++frame)
        snapshots::RecordFrame(static_cast<uint8_t>(frame * 37), frame == 7 ? 0x81 : 0);
    snapshots::StopMovie();
    Check("movie.nsm", ReadFile(path));
}

TEST_F(GoldenFiles, ABatteryFile) {
    LoadProgram(Image(bank_program::SevenBoards()[4]), "Battery");  // MMC1, battery
    RunFrames(20);  // the program writes $6000 + frame
    machine::CloseGame();
    Check("battery.srm", ReadFile(machine::startDirectory + "/Battery/Battery.srm"));
}

TEST_F(GoldenFiles, TheSettingsFile) {
    shell::Settings record;
    shell::LoadDefaultSettings(record);
    record.timing = 1;
    record.stateSlot = 3;
    ASSERT_EQ(shell::SaveSettings(record), 0);
    Check("settings.cfg", ReadFile((fs::path(machine::startDirectory) / shell::SETTINGS_FILE_NAME).string()));
}

}  // namespace
