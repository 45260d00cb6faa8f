// Game Genie codes: decoding, the list edits, and the patches that follow the
// mappers' PRG bank switches and come undone.
#include "cheats/game_genie.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/mapper_test_support.h"
#include "core/address_space.h"
#include "core/host.h"
#include "machine/frame.h"
#include "snapshots/save_state.h"

namespace {

using cheats::gameGenie;
using cheats::GameGenieCode;

// The messages shown, as "caption: text".
std::vector<std::string> messages;
void RecordMessage(const char* text, const char* caption) { messages.push_back(std::string(caption) + ": " + text); }

// Letters for a code, the inverse of the decoding: six letters without a
// compare byte, eight with one.
std::string Encode(uint16_t address, uint8_t value, int compare = -1) {
    const char* letters = "APZLGITYEOXUKSVN";
    int n[8];
    n[0] = (value & 7) | ((value >> 4) & 8);
    n[1] = ((value >> 4) & 7) | ((address >> 4) & 8);
    n[2] = (address >> 4) & 7;
    n[3] = ((address >> 12) & 7) | (address & 8);
    n[4] = (address & 7) | ((address >> 8) & 8);
    n[5] = ((address >> 8) & 7) | ((compare < 0 ? value : compare) & 8);
    std::string code;
    for (int i = 0; i < 6; ++i) code += letters[n[i]];
    if (compare >= 0) {
        code += letters[(compare & 7) | ((compare >> 4) & 8)];
        code += letters[((compare >> 4) & 7) | (value & 8)];
    }
    return code;
}

GameGenieCode Decoded(const std::string& text, int32_t* result = nullptr) {
    GameGenieCode entry{};
    std::strncpy(entry.codeText, text.c_str(), sizeof entry.codeText - 1);
    int32_t r = cheats::DecodeCode(entry);
    if (result) *result = r;
    return entry;
}

class GameGenie : public mapper_test::MapperTest {
protected:
    void SetUp() override {
        MapperTest::SetUp();
        gameGenie = {};
        messages.clear();
        host::ops.ShowMessage = RecordMessage;
    }
    void TearDown() override {
        gameGenie = {};
        MapperTest::TearDown();
    }
};

TEST_F(GameGenie, DecodesTheWorkedExamples) {
    struct Case {
        const char* text;
        uint32_t cpuAddress;
        int value;
        int compare;  // -1: a six-letter code
    };
    const Case cases[] = {
        {"PPPPPP", 0x9111, 0x11, -1},
        {"NNNNNNNN", 0xFFFF, 0xFF, 0xFF},
        {"AAAAAA", 0x8000, 0x00, -1},
        // A letter per value: c0..c5 = 0..5.
        {"APZLGI", 0xB524, 0x10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t result = 1;
        GameGenieCode entry = Decoded(c.text, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(0x8000u + entry.address, c.cpuAddress);
        EXPECT_EQ(entry.value, c.value);
        EXPECT_EQ(entry.eightLetter, c.compare >= 0 ? 1 : 0);
        if (c.compare >= 0) {
            EXPECT_EQ(entry.compare, c.compare);
        }
    }
}

TEST_F(GameGenie, DecodingInvertsTheEncodingForEveryBit) {
    // Each field bit alone, so that a bit taken from the wrong letter shows.
    for (int bit = 0; bit < 15; ++bit) {
        for (int other = 0; other < 8; ++other) {
            uint16_t address = static_cast<uint16_t>(1 << bit);
            uint8_t value = static_cast<uint8_t>(1 << other);
            uint8_t compare = static_cast<uint8_t>(0x80 >> other);
            GameGenieCode six = Decoded(Encode(address, value));
            EXPECT_EQ(six.address, address);
            EXPECT_EQ(six.value, value);
            GameGenieCode eight = Decoded(Encode(address, value, compare));
            EXPECT_EQ(eight.address, address);
            EXPECT_EQ(eight.value, value);
            EXPECT_EQ(eight.compare, compare);
        }
    }
}

TEST_F(GameGenie, InvalidCodesAreRefusedWithTheMessageAndTheListStaysAsItWas) {
    ASSERT_EQ(cheats::AddCode("kept", "PPPPPP"), 1);
    for (const char* text : {"pppppp", "PPBPPP", "PPPPPPP", "PPPPPPPPP", "PPPPP", "", "PPPP PP", "PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP"}) {
        SCOPED_TRACE(text);
        messages.clear();
        EXPECT_EQ(cheats::AddCode("bad", text), 0);
        EXPECT_EQ(messages, std::vector<std::string>{"Error: You've entered an invalid Game Genie code."});
        EXPECT_EQ(gameGenie.codeCount, 1);
    }
    EXPECT_STREQ(gameGenie.codes[0].title, "kept");
}

TEST_F(GameGenie, TextsAreCutTo31CharactersAndTheListHolds128Codes) {
    std::string longTitle(40, 'T');
    for (int i = 0; i < cheats::GAME_GENIE_CAPACITY; ++i) ASSERT_EQ(cheats::AddCode(longTitle, "PPPPPP"), 1);
    EXPECT_EQ(std::strlen(gameGenie.codes[0].title), 31u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(cheats::AddCode("one more", "PPPPPP"), 0);
    EXPECT_EQ(gameGenie.codeCount, cheats::GAME_GENIE_CAPACITY);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(GameGenie, ListEditsAndLines) {
    cheats::AddCode("first", "PPPPPP");
    cheats::AddCode("second", "NNNNNNNN");
    cheats::AddCode("third", "AAAAAA");
    EXPECT_EQ(cheats::CodeListLine(gameGenie.codes[1]), "second (NNNNNNNN)");
    cheats::SetCodeEnabled(1, false);
    EXPECT_EQ(cheats::CodeListLine(gameGenie.codes[1]), "(Disabled) second (NNNNNNNN)");
    cheats::SetCodeEnabled(-1, false);
    EXPECT_EQ(gameGenie.codes[0].enabled + gameGenie.codes[2].enabled, 0);
    cheats::SetCodeEnabled(-1, true);
    EXPECT_EQ(gameGenie.codes[0].enabled + gameGenie.codes[1].enabled + gameGenie.codes[2].enabled, 3);
    // Removing out of range changes nothing; removing the middle moves the
    // last one up.
    for (int32_t index : {-1, 3, 99}) cheats::RemoveCode(index);
    EXPECT_EQ(gameGenie.codeCount, 3);
    cheats::RemoveCode(1);
    ASSERT_EQ(gameGenie.codeCount, 2);
    EXPECT_STREQ(gameGenie.codes[1].title, "third");
    cheats::ClearCodes();
    EXPECT_FALSE(cheats::HasCodes());
    cheats::RemoveCode(0);
    EXPECT_EQ(gameGenie.codeCount, 0);
}

// Every PRG byte of the mapper fixture's image is its 4 KB page number, so
// the byte at $8010 names the 16 KB bank b mapped at $8000 as 4b.
struct SwitchingMapper {
    const char* name;
    int number;
    std::function<void(uint8_t bank)> showAt8000;  // a 16 KB bank number, even
};

const SwitchingMapper SWITCHING_MAPPERS[] = {
    {"UNROM", 2, [](uint8_t bank) { cpu::CpuWrite(0x8000, bank); }},
    {"AOROM", 7, [](uint8_t bank) { cpu::CpuWrite(0x8000, static_cast<uint8_t>(bank / 2)); }},
    {"MMC1", 1, [](uint8_t bank) { mapper_test::LoadMmc1Register(0xE000, bank); }},
    {"MMC3", 4, [](uint8_t bank) {
         cpu::CpuWrite(0x8000, 6);
         cpu::CpuWrite(0x8001, static_cast<uint8_t>(2 * bank));
     }},
    {"MMC4", 10, [](uint8_t bank) { cpu::CpuWrite(0xA000, bank); }},
};

TEST_F(GameGenie, PatchesFollowTheBankSwitchesOfEveryMapper) {
    for (const SwitchingMapper& m : SWITCHING_MAPPERS) {
        SCOPED_TRACE(m.name);
        gameGenie = {};
        Load(m.number, 8, m.number == 2 ? 0 : 1);
        // A plain code, and one that acts only where it finds bank 2's byte.
        ASSERT_EQ(cheats::AddCode("plain", Encode(0x0010, 0x99)), 1);
        ASSERT_EQ(cheats::AddCode("compared", Encode(0x0020, 0x77, 4 * 2)), 1);
        cheats::ApplyCodes();
        m.showAt8000(0);
        EXPECT_EQ(cpu::CpuRead(0x8010), 0x99);
        EXPECT_EQ(cpu::CpuRead(0x8020), 0);  // bank 0: the compare fails
        int32_t checksum = cart::prgChecksum;

        m.showAt8000(2);
        EXPECT_EQ(cpu::CpuRead(0x8010), 0x99);
        EXPECT_EQ(cpu::CpuRead(0x8020), 0x77);
        // The bank that was mapped before has its bytes back.
        EXPECT_EQ(cpu::PrgMemory[0x0010], 0);
        EXPECT_EQ(cpu::PrgMemory[0x0020], 0);

        m.showAt8000(0);
        EXPECT_EQ(cpu::CpuRead(0x8020), 0);
        EXPECT_EQ(cpu::PrgMemory[2 * 0x4000 + 0x10], 8);
        EXPECT_EQ(cpu::PrgMemory[2 * 0x4000 + 0x20], 8);
        EXPECT_EQ(cart::prgChecksum, checksum);
        machine::CloseGame();
    }
}

// A reset and a state load map other banks than the codes were applied to:
// the codes patch what is mapped afterwards, at once, and the bytes they
// left have the image's bytes back.
TEST_F(GameGenie, PatchesFollowAResetAndAStateLoad) {
    for (const SwitchingMapper& m : SWITCHING_MAPPERS) {
        SCOPED_TRACE(m.name);
        gameGenie = {};
        Load(m.number, 8, m.number == 2 ? 0 : 1);
        ASSERT_EQ(cheats::AddCode("plain", Encode(0x0010, 0x99)), 1);
        cheats::ApplyCodes();
        m.showAt8000(2);
        std::vector<uint8_t> state(snapshots::STATE_BUFFER_SIZE);
        ASSERT_GT(snapshots::SaveState(state.data(), 0), 0);

        machine::ResetGame();  // bank 0 at $8000 again
        EXPECT_EQ(cpu::PrgOffset(0x8000), 0u);
        EXPECT_EQ(cpu::CpuRead(0x8010), 0x99) << "after the reset";
        EXPECT_EQ(cpu::PrgMemory[2 * 0x4000 + 0x10], 8);

        ASSERT_GT(snapshots::LoadState(state.data(), state.size(), 0), 0);  // bank 2 again
        EXPECT_EQ(cpu::PrgOffset(0x8000), 2u * 0x4000);
        EXPECT_EQ(cpu::CpuRead(0x8010), 0x99) << "after the state load";
        EXPECT_EQ(cpu::PrgMemory[0x10], 0);
        machine::CloseGame();
    }
}

TEST_F(GameGenie, TheLaterCodeWinsAndUndoingBringsBackTheImageByte) {
    Load(0, 2, 1);
    cheats::AddCode("one", Encode(0x0100, 0x11));
    cheats::AddCode("two", Encode(0x0100, 0x22));
    cheats::ApplyCodes();
    EXPECT_EQ(cpu::CpuRead(0x8100), 0x22);
    cheats::SetCodeEnabled(-1, false);
    cheats::ApplyCodes();
    EXPECT_EQ(cpu::CpuRead(0x8100), 0x00);
    cheats::SetCodeEnabled(-1, true);
    cheats::ApplyCodes();
    cheats::ClearCodes();
    cheats::ApplyCodes();
    EXPECT_EQ(cpu::CpuRead(0x8100), 0x00);
    EXPECT_EQ(gameGenie.appliedCount, 0);
}

TEST_F(GameGenie, ANewGameNeverGetsTheOldGamesBytesBack) {
    Load(0, 2, 1);  // page numbers: $F100 holds 7 here
    cheats::AddCode("code", Encode(0x7100, 0x99));
    cheats::ApplyCodes();
    ASSERT_EQ(cpu::CpuRead(0xF100), 0x99);
    machine::CloseGame();
    // The same position in an image whose bytes differ.
    testing_support::RomLayout layout;
    layout.prgFill = 0x5A;
    ASSERT_EQ(machine::LoadGame(WriteFile("Other.nes", testing_support::BuildImage(layout))), cart::LOAD_OK);
    EXPECT_EQ(cpu::CpuRead(0xF100), 0x99);  // applied at the load
    cheats::SetCodeEnabled(0, false);
    cheats::ApplyCodes();
    EXPECT_EQ(cpu::CpuRead(0xF100), 0x5A);
}

// The dialog's fields keep 31 bytes of what is typed, whole characters only,
// whatever bytes arrive.
TEST(GameGenieFields, KeepWholeCharactersWithin31Bytes) {
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    };
    const std::string x30(30, 'x'), x29(29, 'x'), x28(28, 'x');
    const Case cases[] = {
        {"short", "Vies", "Vies"},
        {"exactly 31", std::string(31, 'a'), std::string(31, 'a')},
        {"32 cut to 31", std::string(32, 'a'), std::string(31, 'a')},
        {"a two-byte letter across the cut", x30 + "\u00e9\u00e9", x30},
        {"a two-byte letter ending at 31", x29 + "\u00e9z", x29 + "\u00e9"},
        {"a three-byte sign across the cut", x29 + "\u20ac", x29},
        {"a four-byte sign across the cut", x28 + "\U0001F600", x28},
        {"stray continuation bytes", x30 + "\x80\x80\x80\x80\x80", x29},
        {"nothing but continuation bytes", std::string(40, '\x80'), std::string(28, '\x80')},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string kept = cheats::FieldPrefix(c.text);
        EXPECT_EQ(kept, c.kept);
        EXPECT_LE(kept.size(), cheats::CODE_FIELD_SIZE - 1);
    }
}

}  // namespace
