// A process may load games thousands of times (a player going through a
// collection, a fuzzer): each load starts the same way whatever ran before,
// and nothing the machine holds (heap, open files) grows with the count.
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge/rom_image.h"
#include "machine/frame.h"
#include "snapshots/save_state.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::BuildImage;

// Turns the picture on with an address step of 32, fills sprite memory
// through $2004, starts square 1 with a sweep and writes the battery RAM.
const std::vector<uint8_t> BUSY = {
    0xA9, 0x84,        // LDA #$84
    0x8D, 0x00, 0x20,  // STA $2000
    0xA9, 0x1E,        // LDA #$1E
    0x8D, 0x01, 0x20,  // STA $2001
    0xA9, 0xBF,        // LDA #$BF
    0x8D, 0x00, 0x40,  // STA $4000
    0xA9, 0xF9,        // LDA #$F9
    0x8D, 0x01, 0x40,  // STA $4001
    0x8D, 0x03, 0x40,  // STA $4003
    0xE8,              // loop: INX
    0x8E, 0x04, 0x20,  //   STX $2004
    0x8E, 0x00, 0x60,  //   STX $6000
    0x4C, 0x17, 0x80,  //   JMP loop ($8017)
};
// Waits.
const std::vector<uint8_t> IDLE = {
    0x4C, 0x00, 0x80,  // JMP * ($8000)
};

int OpenFiles() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

class RepeatedLoads : public testing_support::MachineTest {
protected:
    std::string Program(const std::string& name, const std::vector<uint8_t>& code, uint8_t flags6) {
        testing_support::RomLayout layout;
        layout.flags6 = flags6;
        std::vector<uint8_t> image = BuildImage(layout);
        std::memcpy(image.data() + 16, code.data(), code.size());
        testing_support::SetResetVector(image, 0x8000);
        return WriteFile(name, image);
    }
    std::vector<uint8_t> LoadAndRun(const std::string& path) {
        if (machine::gameLoaded) machine::CloseGame();
        EXPECT_EQ(machine::LoadGame(path), cart::LOAD_OK);
        machine::RunFrame(machine::NTSC, false);
        std::vector<uint8_t> state(snapshots::STATE_BUFFER_SIZE);
        state.resize(static_cast<size_t>(std::max(snapshots::SaveState(state.data(), 0), 0)));
        return state;
    }
};

TEST_F(RepeatedLoads, AThousandLoadsStartAlikeAndHoldNothingMore) {
    const std::string busy = Program("busy.nes", BUSY, 0x02);  // with a battery
    const std::string idle = Program("idle.nes", IDLE, 0x00);
    const std::vector<uint8_t> first = LoadAndRun(idle);
    ASSERT_FALSE(first.empty());
    const int files = OpenFiles();
    const size_t heap = mallinfo2().uordblks;
    for (int round = 0; round < 500; ++round) {  // 1000 loads
        LoadAndRun(busy);
        if (LoadAndRun(idle) != first) {
            ADD_FAILURE() << "round " << round << " started differently";
            break;
        }
    }
    machine::CloseGame();
    EXPECT_EQ(OpenFiles(), files);
    // Whatever the library keeps lives in fixed records; a little slack for
    // the C library's own bookkeeping.
    EXPECT_LE(mallinfo2().uordblks, heap + 65536);
}

}  // namespace
