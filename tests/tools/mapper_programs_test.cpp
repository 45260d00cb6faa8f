// The public test programs on bank-switching cartridges, run through
// quivela-headless --result: the MMC1 multi-program tests, whose sub-tests
// live in different PRG banks, and the MMC3 counter tests. They skip when
// ../shared/roms is absent.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/machine_fixture.h"
#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Lines;
using testing_support::RunTool;
using testing_support::SharedRoms;
using testing_support::ToolRun;

class MapperPrograms : public testing_support::MachineTest {};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// official_only.nes (MMC1) runs its 16 sub-tests in order, each from its own
// 16 KB bank at $C000, and stops at the first that fails.
TEST_F(MapperPrograms, OfficialOnlyFailsOnlyItsLastSubTest) {
    SKIP_WITHOUT_SHARED_ROMS();
    ToolRun run = RunTool(scratch, {(SharedRoms() / "instr_test-v5" / "official_only.nes").string(), "--result",
                                    "--frames", "4000"});
    // Sub-tests 1-15 pass, so the 16th runs; it fails #3 by the JMP ($xxFF)
    // rule of the machine model (the pointer's high byte from $0700).
    EXPECT_TRUE(Contains(run.out, "JMP ($6FF) should get high byte from $600\n\n16-special\n\nFailed #3\n")) << run.out;
    // That failure leaves no final status: the program's report of a failed
    // last sub-test runs away (its last bank keeps a screen column where the
    // first bank keeps the text pointer), so only a passing 16 completes.
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_TRUE(Contains(run.out, "no result after 4000 frames")) << run.out;
}

// The other MMC1 multi-programs reach their final status; when they stop
// at a failing sub-test, that sub-test fails exactly as its own NROM program
// does, so the bank switching between sub-tests adds nothing.
TEST_F(MapperPrograms, MultiProgramsAgreeWithTheirSingles) {
    SKIP_WITHOUT_SHARED_ROMS();
    for (const char* name : {"instr_test-v5/all_instrs.nes", "instr_misc/instr_misc.nes", "apu_test/apu_test.nes"}) {
        SCOPED_TRACE(name);
        fs::path program = SharedRoms() / name;
        ToolRun multi = RunTool(scratch, {program.string(), "--result", "--frames", "6000"});
        ASSERT_TRUE(multi.status == 0 || multi.status == 1) << multi.out;
        if (multi.status == 0) continue;
        // The text ends with the sub-test's own report ("<name>", "", "Failed
        // ...") and then says where the program stopped.
        EXPECT_TRUE(Contains(multi.out, "While running test")) << multi.out;
        std::vector<std::string> lines = Lines(multi.out);
        std::string subTest, failed;
        for (size_t i = 2; i < lines.size() && failed.empty(); ++i) {
            if (lines[i].rfind("Failed", 0) == 0) {
                subTest = lines[i - 2];
                failed = lines[i];
            }
        }
        ASSERT_FALSE(subTest.empty()) << multi.out;
        fs::path single = program.parent_path() / "rom_singles" / (subTest + ".nes");
        ASSERT_TRUE(fs::exists(single)) << single;
        ToolRun alone = RunTool(scratch, {single.string(), "--result", "--frames", "3000"});
        EXPECT_EQ(alone.status, 1) << alone.out;
        EXPECT_TRUE(Contains(alone.out, "\n" + subTest + "\n\n" + failed + "\n")) << alone.out;
    }
}

// mmc3_test_2 clocks the counter through PPU address line A12, mostly by
// $2006 writes with the picture off, and times interrupts to the PPU cycle.
// The machine clocks the counter once at the start of each visible line
// while the picture is on and drops an interrupt the CPU masks, so each
// program fails at its first test of either.
TEST_F(MapperPrograms, Mmc3CounterTestsFailWhereTheMachineModelSays) {
    SKIP_WITHOUT_SHARED_ROMS();
    struct Case {
        std::string name;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        // No A12 clocking: $2006 writes never clock the counter.
        {"1-clocking", 3, "Should decrement when A12 is toggled via PPUADDR"},
        {"2-details", 2, "Counter isn't working when reloaded with 255"},
        {"3-A12_clocking", 4, "Should be clocked when A12 changes to 1 via PPUADDR write"},
        // The interrupt comes at a line start while the CPU masks interrupts, and is dropped.
        {"4-scanline_timing", 14, "IRQ never occurred"},
        {"5-MMC3", 2, "Should reload and set IRQ every clock when reload is 0"},
        {"6-MMC3_alt", 2, "IRQ shouldn't be set when reloading to 0 due to counter naturally reaching 0 previously"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path program = SharedRoms() / "mmc3_test_2" / "rom_singles" / (c.name + ".nes");
        ToolRun run = RunTool(scratch, {program.string(), "--result", "--frames", "3000"});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_TRUE(Contains(run.out, c.message + "\n\n" + c.name + "\n\nFailed #" + std::to_string(c.code) + "\n"))
            << run.out;
        EXPECT_TRUE(Contains(run.out, "result code " + std::to_string(c.code) + "\n")) << run.out;
    }
}

}  // namespace
