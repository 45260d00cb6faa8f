// Every game starts from the machine's power-on state: the one closing a
// game leaves, set up once at start-up, whatever an earlier game left.
#include <cstring>
#include <string>
#include <vector>

#include "cartridge/rom_image.h"
#include "machine/frame.h"
#include "ppu/registers.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::BuildImage;

// Fills the palette through $2007 before any write to $2000: entry i gets
// i + 1 ($3F10, $3F14, $3F18 and $3F1C then overwrite $3F00-$3F0C).
const std::vector<uint8_t> EARLY_PALETTE = {
    0xA9, 0x3F,        // LDA #$3F
    0x8D, 0x06, 0x20,  // STA $2006
    0xA9, 0x00,        // LDA #$00
    0x8D, 0x06, 0x20,  // STA $2006
    0xA2, 0x00,        // LDX #0
    0xE8,              // loop: INX
    0x8E, 0x07, 0x20,  //   STX $2007
    0xE0, 0x20,        //   CPX #32
    0xD0, 0xF8,        //   BNE loop
    0x4C, 0x14, 0x80,  // JMP * ($8014)
};
// Sets the address step to 32, then waits.
const std::vector<uint8_t> STEP_32 = {
    0xA9, 0x04,        // LDA #$04
    0x8D, 0x00, 0x20,  // STA $2000
    0x4C, 0x05, 0x80,  // JMP * ($8005)
};

class PowerOn : public testing_support::MachineTest {
protected:
    std::string Program(const std::string& name, const std::vector<uint8_t>& code) {
        std::vector<uint8_t> image = BuildImage({});
        std::memcpy(image.data() + 16, code.data(), code.size());
        testing_support::SetResetVector(image, 0x8000);
        return WriteFile(name, image);
    }

    void ExpectTheColoursWritten() {
        machine::RunFrame(machine::NTSC, false);
        for (int i = 0; i < 32; ++i) {
            int written = (i & 3) ? i + 1 : (i | 16) + 1;
            EXPECT_EQ(ppu::paletteRam[i], written) << "entry " << i;
        }
    }
};

TEST_F(PowerOn, AnEarlyPaletteFillGetsItsColoursAtStartUp) {
    ppu::state = {};  // as the process starts
    machine::InitMachine();
    ASSERT_EQ(machine::LoadGame(Program("early.nes", EARLY_PALETTE)), cart::LOAD_OK);
    ExpectTheColoursWritten();
}

TEST_F(PowerOn, AnEarlyPaletteFillGetsItsColoursAfterAnotherGame) {
    const std::string early = Program("early.nes", EARLY_PALETTE);
    const std::string step32 = Program("step32.nes", STEP_32);
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed first" : "loaded over it");
        ASSERT_EQ(machine::LoadGame(step32), cart::LOAD_OK);
        machine::RunFrame(machine::NTSC, false);
        ASSERT_EQ(ppu::state.addressIncrement, 32);
        if (closed) machine::CloseGame();
        ASSERT_EQ(machine::LoadGame(early), cart::LOAD_OK);
        ExpectTheColoursWritten();
        machine::CloseGame();
    }
}

}  // namespace
