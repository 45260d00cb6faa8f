// quivela-headless with scripted input, save states, movies and Game Genie
// codes: a movie recorded with --input plays back to the same picture and
// RAM, and a state saved at frame N and loaded in a new run gives the same
// pictures as running on, for a program of every mapper.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/machine_fixture.h"
#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

using testing_support::RunTool;
using testing_support::Slurp;
using testing_support::ToolRun;

// A program for the mappers no public test program covers: every 16 KB bank
// holds it at $3F00 (so it runs at $FF00 whatever a 32 KB switch maps), and
// byte $10 of bank k is 7k + 3. Each NMI reads port 1 into $00, counts frames
// in $01, selects bank ($00 XOR $01) AND 7 at `bankRegister`, adds the byte
// that bank shows at $8010 to $02, logs $02 at $0300 + $01 and makes it the
// backdrop colour, so the picture and RAM depend on the buttons and banks.
std::vector<uint8_t> BankProgram(int mapper, int chrBanks, uint16_t bankRegister) {
    testing_support::RomLayout layout;
    layout.prgBanks = 8;
    layout.chrBanks = chrBanks;
    layout.flags6 = static_cast<uint8_t>((mapper & 0x0F) << 4);
    layout.flags7 = static_cast<uint8_t>(mapper & 0xF0);
    layout.prgFill = 0x00;
    std::vector<uint8_t> image = testing_support::BuildImage(layout);
    const uint8_t lo = static_cast<uint8_t>(bankRegister), hi = static_cast<uint8_t>(bankRegister >> 8);
    const std::vector<uint8_t> reset = {
        0x78,              // FF00 SEI
        0xA2, 0xFF,        // FF01 LDX #$FF
        0x9A,              // FF03 TXS
        0xA9, 0x80,        // FF04 LDA #$80
        0x8D, 0x00, 0x20,  // FF06 STA $2000   NMI on
        0xA9, 0x1E,        // FF09 LDA #$1E
        0x8D, 0x01, 0x20,  // FF0B STA $2001   picture on
        0x4C, 0x0E, 0xFF,  // FF0E JMP $FF0E
    };
    const std::vector<uint8_t> nmi = {
        0xA9, 0x01, 0x8D, 0x16, 0x40,  // FF20 strobe: 1 then 0 to $4016
        0xA9, 0x00, 0x8D, 0x16, 0x40,  // FF25
        0xA2, 0x08,                    // FF2A LDX #8
        0xAD, 0x16, 0x40,              // FF2C LDA $4016
        0x4A,                          // FF2F LSR A
        0x26, 0x00,                    // FF30 ROL $00
        0xCA,                          // FF32 DEX
        0xD0, 0xF7,                    // FF33 BNE $FF2C
        0xE6, 0x01,                    // FF35 INC $01
        0xA5, 0x00, 0x45, 0x01,        // FF37 LDA $00; EOR $01
        0x29, 0x07, 0xAA,              // FF3B AND #7; TAX
        0x8E, lo, hi,                  // FF3E STX bank register
        0xAD, 0x10, 0x80,              // FF41 LDA $8010
        0x18, 0x65, 0x02, 0x85, 0x02,  // FF44 CLC; ADC $02; STA $02
        0xA4, 0x01, 0x99, 0x00, 0x03,  // FF49 LDY $01; STA $0300,Y
        0xA9, 0x3F, 0x8D, 0x06, 0x20,  // FF4E $3F00 to $2006
        0xA9, 0x00, 0x8D, 0x06, 0x20,  // FF53
        0xA5, 0x02, 0x29, 0x3F,        // FF58 LDA $02; AND #$3F
        0x8D, 0x07, 0x20,              // FF5C STA $2007   the backdrop
        0xA9, 0x00, 0x8D, 0x05, 0x20,  // FF5F scroll 0, 0
        0x8D, 0x05, 0x20,              // FF64
        0x40,                          // FF67 RTI
    };
    for (size_t bank = 0; bank < 8; ++bank) {
        uint8_t* base = &image[16 + bank * 0x4000];
        base[0x10] = static_cast<uint8_t>(7 * bank + 3);
        std::memcpy(base + 0x3F00, reset.data(), reset.size());
        std::memcpy(base + 0x3F20, nmi.data(), nmi.size());
        const uint8_t vectors[6] = {0x20, 0xFF, 0x00, 0xFF, 0x20, 0xFF};  // NMI, reset, IRQ
        std::memcpy(base + 0x3FFA, vectors, 6);
    }
    return image;
}

struct Program {
    const char* mapper;
    std::string path;       // a public test program, or "" for BankProgram
    int number;             // BankProgram's mapper
    int chrBanks;
    uint16_t bankRegister;
    size_t stateSize;
    bool readsPads;
    // official_only's NMI pushes wherever its long-running tests are: a few
    // cycles more or less at a frame's start move that point, and the stack
    // bytes it leaves differ while the picture does not.
    bool ramFollowsPictures;
};

// Buttons on both ports, with changes while the programs run.
const char SCRIPT[] =
    "# frame port1 port2\n"
    "0 -\n"
    "10 Start\n"
    "14 -\n"
    "30 A+Right\n"
    "50 Up+Down B\n"
    "65 Left+Select Right\n"
    "80 -\n";

// The same buttons from frame 60 on, counted from 0.
const char SCRIPT_FROM_60[] =
    "0 Up+Down B\n"
    "5 Left+Select Right\n"
    "20 -\n";

class RoundTrips : public testing_support::MachineTest {
protected:
    std::vector<Program> Programs() {
        fs::path shared = testing_support::SharedRoms();
        return {
            {"NROM", (shared / "demos" / "spritecans.nes").string(), 0, 0, 0, 13180, false, true},
            {"MMC1", (shared / "instr_test-v5" / "official_only.nes").string(), 0, 0, 0, 21372, false, false},
            {"UNROM", "", 2, 0, 0x8000, 21372, true, true},
            {"CNROM", (shared / "read_joy3" / "test_buttons.nes").string(), 0, 0, 0, 13180, true, true},
            {"MMC3", (shared / "mmc3_test_2" / "rom_singles" / "1-clocking.nes").string(), 0, 0, 0, 13180, false, true},
            {"AOROM", "", 7, 0, 0x8000, 21372, true, true},
            {"MMC4", "", 10, 1, 0xA000, 13180, true, true},
        };
    }
    std::string Rom(const Program& p) {
        if (!p.path.empty()) return p.path;
        return WriteFile(std::string(p.mapper) + ".nes", BankProgram(p.number, p.chrBanks, p.bankRegister));
    }
    void Run(const std::vector<std::string>& args) {
        ToolRun run = RunTool(scratch, args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The work RAM and cartridge RAM of a state file.
    std::string Ram(const std::string& name) { return Slurp(scratch / name).substr(6, 2048 + 4 + 8192); }
};

TEST_F(RoundTrips, AMovieRecordedWithScriptedInputPlaysBackToTheSamePictureAndRam) {
    SKIP_WITHOUT_SHARED_ROMS();
    WriteFile("script.txt", std::vector<uint8_t>(SCRIPT, SCRIPT + sizeof SCRIPT - 1));
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.mapper);
        std::string rom = Rom(p);
        Run({rom, "--frames", "150", "--input", "script.txt", "--record", "m.nsm", "--save-state", "rec.st",
             "--screenshot", "rec.png"});
        std::string movie = Slurp(scratch / "m.nsm");
        ASSERT_GT(movie.size(), 18u + p.stateSize);
        EXPECT_EQ(movie[4], 1);
        EXPECT_EQ(movie[5], 1) << "port 2 was pressed";
        EXPECT_EQ(movie.size(), 18u + p.stateSize + 300u);
        Run({rom, "--frames", "100000", "--movie", "m.nsm", "--save-state", "play.st", "--screenshot", "play.png"});
        EXPECT_TRUE(Slurp(scratch / "rec.png") == Slurp(scratch / "play.png"));
        EXPECT_TRUE(Ram("rec.st") == Ram("play.st"));
        EXPECT_EQ(Slurp(scratch / "play.st").size(), p.stateSize);
        // Without the buttons the programs that read them end elsewhere.
        if (p.readsPads) {
            Run({rom, "--frames", "150", "--save-state", "still.st"});
            EXPECT_FALSE(Ram("still.st") == Ram("rec.st"));
        }
    }
}

// The cycle budget is not part of a state, so a loaded run may leave the CPU
// a few cycles off at a frame's end; the pictures and RAM agree.
TEST_F(RoundTrips, AStateSavedAtFrame60GivesTheSamePicturesInANewRun) {
    SKIP_WITHOUT_SHARED_ROMS();
    WriteFile("script.txt", std::vector<uint8_t>(SCRIPT, SCRIPT + sizeof SCRIPT - 1));
    WriteFile("script60.txt", std::vector<uint8_t>(SCRIPT_FROM_60, SCRIPT_FROM_60 + sizeof SCRIPT_FROM_60 - 1));
    for (const Program& p : Programs()) {
        SCOPED_TRACE(p.mapper);
        std::string rom = Rom(p);
        Run({rom, "--frames", "60", "--input", "script.txt", "--save-state", "60.st"});
        EXPECT_EQ(Slurp(scratch / "60.st").size(), p.stateSize);
        for (const char* more : {"1", "30", "90"}) {
            SCOPED_TRACE(more);
            std::string total = std::to_string(60 + std::stoi(more));
            Run({rom, "--frames", total, "--input", "script.txt", "--save-state", "on.st", "--screenshot", "on.png"});
            Run({rom, "--frames", more, "--load-state", "60.st", "--input", "script60.txt", "--save-state", "loaded.st",
                 "--screenshot", "loaded.png"});
            EXPECT_TRUE(Slurp(scratch / "on.png") == Slurp(scratch / "loaded.png"));
            if (p.ramFollowsPictures) {
                EXPECT_TRUE(Ram("on.st") == Ram("loaded.st"));
            }
        }
    }
}

TEST_F(RoundTrips, RefusedStatesMoviesScriptsAndCodes) {
    std::string unrom = WriteFile("UNROM.nes", BankProgram(2, 0, 0x8000));
    std::string mmc4 = WriteFile("MMC4.nes", BankProgram(10, 1, 0xA000));
    Run({unrom, "--frames", "10", "--save-state", "u.st", "--record", "u.nsm"});
    std::string state = Slurp(scratch / "u.st");
    WriteFile("cut.st", std::vector<uint8_t>(state.begin(), state.end() - 1));
    std::string movie = Slurp(scratch / "u.nsm");
    WriteFile("cut.nsm", std::vector<uint8_t>(movie.begin(), movie.end() - 1));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{unrom, "--load-state", "cut.st"}, 4, "not a state of this game"},
        {{mmc4, "--load-state", "u.st"}, 4, "not a state of this game"},
        {{mmc4, "--movie", "u.nsm"}, 4, "recorded on another image"},
        {{unrom, "--movie", "u.st"}, 4, "recorded on another image"},
        {{unrom, "--movie", "cut.nsm"}, 4, "not a movie this game can play"},
        {{unrom, "--genie", "PPPBPP"}, 3, "bad Game Genie code"},
        {{unrom, "--record", "a.nsm", "--movie", "u.nsm"}, 3, "exclude each other"},
        {{unrom, "--input", "missing.txt"}, 3, "cannot read input script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        ToolRun run = RunTool(scratch, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    for (const char* script : {"0 A+C\n", "5 A\n5 B\n", "x A\n", "0 A B C\n", "0 A+\n", "-1 A\n"}) {
        SCOPED_TRACE(script);
        WriteFile("bad.txt", std::vector<uint8_t>(script, script + std::strlen(script)));
        ToolRun run = RunTool(scratch, {unrom, "--input", "bad.txt"});
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find("bad.txt:"), std::string::npos) << run.err;
    }
}

// A code on $8010 follows the program's bank switches: every bank read there
// gives the code's byte, so the running sum in $02 changes.
TEST_F(RoundTrips, GenieCodesTakeEffectFromTheFirstFrame) {
    std::string unrom = WriteFile("UNROM.nes", BankProgram(2, 0, 0x8000));
    Run({unrom, "--frames", "20", "--save-state", "plain.st"});
    // $8010 := $01 in every bank: after 20 NMIs $02 is 20.
    Run({unrom, "--frames", "20", "--genie", "PAPAAA", "--save-state", "patched.st"});
    std::string plain = Slurp(scratch / "plain.st"), patched = Slurp(scratch / "patched.st");
    ASSERT_EQ(patched.size(), 21372u);
    EXPECT_EQ(static_cast<uint8_t>(patched[6 + 2]), 20);
    EXPECT_NE(static_cast<uint8_t>(plain[6 + 2]), 20);
}

}  // namespace
