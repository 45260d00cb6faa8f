// The settings record and Quivela.cfg: the built-in default record, loading
// (missing, short, damaged, longer and saved files), saving through a
// temporary file, and the repair of values a file may hold.
#include "shell/settings.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/frame.h"
#include "core/host.h"
#include "support/machine_fixture.h"

namespace resources {
// The built-in default record in the file's own form; this test reads only its first four bytes,
// the little-endian checksum.
extern const unsigned char defaultSettingsData[5304];
}

namespace {

using shell::Settings;

// One captured call to the host's message function, so a test can check both strings instead of a
// dialog being shown.
struct Message {
    std::string text;
    std::string caption;
};
// Shared by every test in this file, because RecordMessage is a plain function with nowhere else
// to keep what it receives; SetUp and each looping case clear it, so counts cover only the current
// load.
std::vector<Message> messages;

void RecordMessage(const char* text, const char* caption) { messages.push_back({text, caption}); }

// Copies the record's raw bytes, so comparisons are exact down to the byte, including words no
// named field exposes.
std::vector<uint8_t> BytesOf(const Settings& record) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(bytes, bytes + sizeof record);
}

// The file form: the byte sum (or `checksum`), then the record.
std::vector<uint8_t> FileOf(const Settings& record, uint32_t checksum) {
    // Low byte first: a checksum of 0x6641 becomes 0x41, 0x66, 0, 0, the four bytes the "checksum
    // only" case writes by hand.
    std::vector<uint8_t> file = {static_cast<uint8_t>(checksum), static_cast<uint8_t>(checksum >> 8),
                                 static_cast<uint8_t>(checksum >> 16), static_cast<uint8_t>(checksum >> 24)};
    std::vector<uint8_t> body = BytesOf(record);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}
// The form SaveSettings writes and LoadSettings accepts, with the checksum computed from the
// record itself.
std::vector<uint8_t> FileOf(const Settings& record) { return FileOf(record, shell::SettingsChecksum(record)); }

Settings Defaults() {
    Settings record;
    shell::LoadDefaultSettings(record);
    return record;
}

// A record unlike the default one in several places, all of them valid.
Settings Customised() {
    // Starts from the default record so every untouched byte stays default; each changed value
    // lies inside the ranges the repair test keeps, so loading this record must bring it back
    // unchanged.
    Settings record = Defaults();
    record.timing = machine::PAL;
    record.sampleRate = 22050;
    record.soundLead = 9;
    record.stateSlot = 7;
    record.windowScale = 2;
    record.paletteChoice = 2;
    record.stretchFilter = 8;
    record.player2Bindings[0] = {input::SOURCE_JOYSTICK, input::KIND_AXIS, 1, 1, 0};
    std::strcpy(record.recentRoms[0], "/games/first.nes");
    std::strcpy(record.recentDirectories[0], "/games");
    std::strcpy(record.lastDirectory, "/games");
    record.customPalette[191] = 0xAB;
    return record;
}

// Gives each test a scratch directory and file helpers from MachineTest, and sends the host's
// message function to RecordMessage so a reset notice is captured instead of shown.
class SettingsTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        messages.clear();
        host::ops.ShowMessage = RecordMessage;
    }
    // Assumes the settings file is read and written inside scratch, which is where SaveSettings's
    // output is then looked for.
    std::filesystem::path ConfigPath() const { return scratch / shell::SETTINGS_FILE_NAME; }
    // Loads into a record first filled with a pattern, so nothing passes by
    // being left as it was.
    Settings Load() {
        Settings record;
        // 0x5A in every byte: a field Load leaves unset shows up as a mismatch instead of matching
        // by chance.
        std::memset(&record, 0x5A, sizeof record);
        shell::LoadSettings(record);
        return record;
    }
};

void ExpectSameRecord(const Settings& actual, const Settings& expected, const std::string& what) {
    EXPECT_EQ(BytesOf(actual), BytesOf(expected)) << what;
}

// Every nonzero byte of the default record, as the table of fields gives it.
TEST(DefaultSettings, HoldTheDocumentedValues) {
    struct Word {
        size_t offset;
        uint32_t value;
    };
    const std::vector<Word> words = {
        {4, 1},      {8, 1},      {12, 1},      {16, 1},  {20, 1},  {24, 1},   {28, 1},   {32, 44100},
        {36, 4},     {48, 1},     {52, 1},      {56, 1},  {64, 1},  {68, 1},   {756, 3},  {760, 3},
        {772, 1},    {780, 1},    {784, 5},     {788, 4}, {4800, 640}, {4804, 480}, {4808, 16}, {4812, 1},
        {4816, 1},   {4820, 1},   {4824, 1},    {4832, 1},
    };
    // Keyboard bindings: source 0, then kind, code, direction, reserved with
    // the three unused words filled with $CCCCCCCC.
    struct Key {
        size_t offset;
        uint32_t code;
    };
    const std::vector<Key> keys = {
        {112, 45}, {132, 44}, {152, 54}, {172, 28}, {192, 200}, {212, 208}, {232, 203}, {252, 205},  // A..Right
        {432, 31}, {452, 30},                                                                        // turbo A, B
    };
    // Every byte starts at zero, so any byte the lists below do not mention must be zero in the
    // default record.
    std::vector<uint8_t> expected(shell::SETTINGS_SIZE, 0);
    auto put = [&](size_t offset, uint32_t value) {
        // Little-endian like the file: 44100 (0xAC44) lands as 0x44, 0xAC, 0, 0.
        for (int i = 0; i < 4; ++i) expected[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    for (const Word& w : words) put(w.offset, w.value);
    // Bindings are 20 bytes apart (112, 132, … 252 for the eight buttons); the source word at
    // offset 0 is left zero.
    for (const Key& k : keys) {
        put(k.offset + 4, 0xCCCCCCCC);
        put(k.offset + 8, k.code);
        put(k.offset + 12, 0xCCCCCCCC);
        put(k.offset + 16, 0xCCCCCCCC);
    }
    Settings defaults = Defaults();
    EXPECT_EQ(BytesOf(defaults), expected);

    // The built-in data is in the file's own form, with its checksum first.
    const uint8_t* data = resources::defaultSettingsData;
    // The top byte is widened first, because shifting a promoted int left by 24 overflows once
    // that byte is 0x80 or more.
    uint32_t stored = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t{data[3]} << 24);
    EXPECT_EQ(stored, 0x6641u);
    // The stored and computed sums agree, so the built-in data would pass the same check a loaded
    // file must.
    EXPECT_EQ(shell::SettingsChecksum(defaults), 0x6641u);

    // The names reach the same bytes.
    EXPECT_EQ(defaults.sampleRate, 44100);
    EXPECT_EQ(defaults.fullScreenWidth, 640);
    EXPECT_EQ(defaults.player1Bindings[7].code, 205);
    EXPECT_EQ(defaults.player1TurboBindings[1].code, 30);
    EXPECT_EQ(defaults.player1Bindings[0].source, input::SOURCE_KEYBOARD);
    // The kind word holds the filler pattern, not any named kind, so it is compared as a raw
    // 32-bit value.
    EXPECT_EQ(static_cast<uint32_t>(defaults.player1Bindings[0].inputKind), 0xCCCCCCCCu);
}

// The fields lie in the record one after the other, so the file is the
// record byte for byte: two fields of one size swapped in the list would
// still read back what they wrote.
TEST(SettingsFields, TileTheRecordInOrder) {
    // Left uninitialised on purpose: only the field addresses are used, never their contents.
    Settings record;
    const uint8_t* start = reinterpret_cast<const uint8_t*>(&record);
    size_t at = 0;
    for (const machine::Field& field : shell::SettingsFields(record)) {
        // ASSERT stops at the first gap or overlap, so later offsets are not reported against a
        // position already wrong.
        ASSERT_EQ(static_cast<size_t>(field.data - start), at);
        at += field.size;
    }
    // Reaching exactly SETTINGS_SIZE shows no trailing bytes are left out of the list.
    EXPECT_EQ(at, shell::SETTINGS_SIZE);
}

TEST_F(SettingsTest, LoadGivesTheDefaultRecordOrTheFilesOwn) {
    Settings custom = Customised();
    std::vector<uint8_t> longer = FileOf(custom);
    // 100 extra bytes after a valid record: the cases expect them ignored.
    longer.insert(longer.end(), 100, 0xEE);
    std::vector<uint8_t> shortByOne = FileOf(custom);
    shortByOne.pop_back();
    struct Case {
        const char* what;
        bool exists;
        std::vector<uint8_t> file;
        bool message;
        Settings expected;
    };
    // Only a missing file falls back silently; every other rejected file gives the default record
    // plus exactly one message, even "checksum only", whose four bytes are the default record's
    // own correct checksum.
    const std::vector<Case> cases = {
        {"missing file", false, {}, false, Defaults()},
        {"empty file", true, {}, true, Defaults()},
        {"checksum only", true, {0x41, 0x66, 0, 0}, true, Defaults()},
        {"one byte short", true, shortByOne, true, Defaults()},
        {"wrong checksum", true, FileOf(custom, shell::SettingsChecksum(custom) + 1), true, Defaults()},
        {"valid file", true, FileOf(custom), false, custom},
        {"longer valid file", true, longer, false, custom},
    };
    for (const Case& c : cases) {
        messages.clear();
        // Removed first so a case that wants no file does not see the file of the case before it.
        std::filesystem::remove(ConfigPath());
        if (c.exists) WriteFile(shell::SETTINGS_FILE_NAME, c.file);
        ExpectSameRecord(Load(), c.expected, c.what);
        // ASSERT, so messages[0] is never read when no message was recorded.
        ASSERT_EQ(messages.size(), c.message ? 1u : 0u) << c.what;
        if (c.message) {
            EXPECT_EQ(messages[0].text, "Invalid INI File. Settings have been reset to default.");
            EXPECT_EQ(messages[0].caption, "INI File Error");
        }
    }
}

TEST_F(SettingsTest, SavedFileIsAcceptedByTheNextLoad) {
    Settings custom = Customised();
    // SaveSettings returns 0 on success and -1 on failure, as the next test shows.
    ASSERT_EQ(shell::SaveSettings(custom), 0);
    std::vector<uint8_t> file = ReadFile(ConfigPath().string());
    // The file holds the checksum and the record and nothing more.
    ASSERT_EQ(file.size(), shell::SETTINGS_FILE_SIZE);
    uint32_t sum = 0;
    // The checksum is the byte sum of everything after the first four bytes, wrapping modulo 2^32
    // in the uint32_t.
    for (size_t i = 4; i < file.size(); ++i) sum += file[i];
    EXPECT_EQ(file[0] | (file[1] << 8) | (file[2] << 16) | (uint32_t{file[3]} << 24), sum);
    EXPECT_EQ(file, FileOf(custom));
    // Saving goes through Quivela.cfg.tmp, which must not remain once the save succeeds.
    EXPECT_FALSE(std::filesystem::exists(scratch / "Quivela.cfg.tmp"));

    ExpectSameRecord(Load(), custom, "after saving");
    EXPECT_TRUE(messages.empty());

    // Saving again replaces the file.
    Settings defaults = Defaults();
    // A second save must succeed although Quivela.cfg already exists, so replacing the file works.
    ASSERT_EQ(shell::SaveSettings(defaults), 0);
    ExpectSameRecord(Load(), defaults, "after saving over it");
}

TEST_F(SettingsTest, FailedSaveLeavesTheOldFile) {
    ASSERT_EQ(shell::SaveSettings(Customised()), 0);
    std::vector<uint8_t> before = ReadFile(ConfigPath().string());
    // The temporary file's name is taken by a directory.
    std::filesystem::create_directory(scratch / "Quivela.cfg.tmp");
    EXPECT_EQ(shell::SaveSettings(Defaults()), -1);
    EXPECT_EQ(ReadFile(ConfigPath().string()), before);

    // A start directory that does not exist also makes the save fail with -1.
    machine::startDirectory = (scratch / "no such directory").string();
    EXPECT_EQ(shell::SaveSettings(Defaults()), -1);
}

// A file with a correct checksum is still only a file: each case writes a
// record changed one way and checks what loading makes of it.
TEST_F(SettingsTest, LoadRepairsWhatWouldMisbehaveAndKeepsTheRest) {
    using Change = void (*)(Settings&);
    // Each corrupt function changes one field of the default record, so a nullptr expectation
    // shows that field coming back as its default value.
    struct Case {
        const char* what;
        Change corrupt;
        Change expected;  // applied to the default record; nullptr: the default record itself
    };
    // Kept ranges shown here: timing 0 or 1, sound lead up to 14, state slot 0 to 9, keyboard
    // codes 0 to 255, joystick buttons 0 to 31; out-of-range values return to default, while
    // fields with no check pass through untouched.
    const std::vector<Case> cases = {
        {"timing 2", [](Settings& s) { s.timing = 2; }, nullptr},
        {"timing -1", [](Settings& s) { s.timing = -1; }, nullptr},
        {"timing PAL kept", [](Settings& s) { s.timing = 1; }, [](Settings& s) { s.timing = 1; }},
        {"sample rate 12345", [](Settings& s) { s.sampleRate = 12345; }, nullptr},
        {"sample rate 0", [](Settings& s) { s.sampleRate = 0; }, nullptr},
        {"sample rate 11025 kept", [](Settings& s) { s.sampleRate = 11025; }, [](Settings& s) { s.sampleRate = 11025; }},
        {"sound lead 0", [](Settings& s) { s.soundLead = 0; }, nullptr},
        {"sound lead 15", [](Settings& s) { s.soundLead = 15; }, nullptr},
        {"sound lead 14 kept", [](Settings& s) { s.soundLead = 14; }, [](Settings& s) { s.soundLead = 14; }},
        {"state slot 10", [](Settings& s) { s.stateSlot = 10; }, nullptr},
        {"state slot -1", [](Settings& s) { s.stateSlot = -1; }, nullptr},
        {"state slot 9 kept", [](Settings& s) { s.stateSlot = 9; }, [](Settings& s) { s.stateSlot = 9; }},
        {"window scale 3", [](Settings& s) { s.windowScale = 3; }, nullptr},
        {"window scale -2", [](Settings& s) { s.windowScale = -2; }, nullptr},
        {"window scale 0 kept", [](Settings& s) { s.windowScale = 0; }, [](Settings& s) { s.windowScale = 0; }},
        {"stretch filter 9", [](Settings& s) { s.stretchFilter = 9; }, nullptr},
        {"stretch filter -1", [](Settings& s) { s.stretchFilter = -1; }, nullptr},
        {"palette choice 3", [](Settings& s) { s.paletteChoice = 3; }, nullptr},
        {"palette choice 4", [](Settings& s) { s.paletteChoice = 4; }, nullptr},  // the pause palette is never stored
        {"key code 256", [](Settings& s) { s.player1Bindings[2].code = 256; }, nullptr},
        {"key code -1", [](Settings& s) { s.player1TurboBindings[0].code = -1; }, nullptr},
        {"joystick button 32",
         [](Settings& s) { s.player2Bindings[3] = {input::SOURCE_JOYSTICK, input::KIND_BUTTON, 32, 0, 0}; }, nullptr},
        {"joystick button 31 kept",
         [](Settings& s) { s.player2Bindings[3] = {input::SOURCE_JOYSTICK, input::KIND_BUTTON, 31, 0, 0}; },
         [](Settings& s) { s.player2Bindings[3] = {input::SOURCE_JOYSTICK, input::KIND_BUTTON, 31, 0, 0}; }},
        // Codes that index nothing and simply never hold.
        {"axis 9 kept", [](Settings& s) { s.player2Bindings[4] = {input::SOURCE_JOYSTICK, input::KIND_AXIS, 9, 1, 0}; },
         [](Settings& s) { s.player2Bindings[4] = {input::SOURCE_JOYSTICK, input::KIND_AXIS, 9, 1, 0}; }},
        {"source 7 kept", [](Settings& s) { s.player2TurboBindings[1] = {7, 0, 9999, 0, 0}; },
         [](Settings& s) { s.player2TurboBindings[1] = {7, 0, 9999, 0, 0}; }},
        {"turbo period 0 kept", [](Settings& s) { s.player1TurboPeriod = 0; }, [](Settings& s) { s.player1TurboPeriod = 0; }},
        {"full-screen depth 17 kept", [](Settings& s) { s.fullScreenDepth = 17; },
         [](Settings& s) { s.fullScreenDepth = 17; }},
        {"rewind options and reserved word kept", [](Settings& s) { s.rewindOptions = -5; s.reserved4828 = 77; },
         [](Settings& s) { s.rewindOptions = -5; s.reserved4828 = 77; }},
        {"original synthesis kept", [](Settings& s) { s.originalSynthesis = 1; },
         [](Settings& s) { s.originalSynthesis = 1; }},
        {"unterminated recent ROM", [](Settings& s) { std::memset(s.recentRoms[9], 'r', sizeof s.recentRoms[9]); },
         [](Settings& s) {
             // An unterminated text field is cut by a terminator in its last byte, so this
             // 200-byte entry keeps 199 characters.
             std::memset(s.recentRoms[9], 'r', sizeof s.recentRoms[9]);
             s.recentRoms[9][199] = '\0';
         }},
        {"unterminated recent directory",
         [](Settings& s) { std::memset(s.recentDirectories[0], 'd', sizeof s.recentDirectories[0]); },
         [](Settings& s) {
             std::memset(s.recentDirectories[0], 'd', sizeof s.recentDirectories[0]);
             s.recentDirectories[0][199] = '\0';
         }},
        {"unterminated last directory", [](Settings& s) { std::memset(s.lastDirectory, 'l', sizeof s.lastDirectory); },
         [](Settings& s) {
             std::memset(s.lastDirectory, 'l', sizeof s.lastDirectory);
             // The 256-byte field likewise keeps 255 characters.
             s.lastDirectory[255] = '\0';
         }},
    };
    for (const Case& c : cases) {
        Settings written = Defaults();
        c.corrupt(written);
        // Written with a correct checksum, so the file passes the checksum and only the field
        // repair is under test.
        WriteFile(shell::SETTINGS_FILE_NAME, FileOf(written));
        Settings expected = Defaults();
        if (c.expected) c.expected(expected);
        ExpectSameRecord(Load(), expected, c.what);
    }
    // Repairs are silent: none of the cases above produces a message, unlike a rejected file.
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsTest, TextFieldsAreReadUpToTheirSize) {
    Settings record = Defaults();
    std::memset(record.lastDirectory, 'x', sizeof record.lastDirectory);
    // FieldText reads up to the field's size even with no terminator: 256 bytes give 256
    // characters, unlike Load's repair, which keeps 255.
    EXPECT_EQ(shell::FieldText(record.lastDirectory), std::string(256, 'x'));
    std::strcpy(record.recentRoms[1], "game.nes");
    EXPECT_EQ(shell::FieldText(record.recentRoms[1]), "game.nes");
    // Unused recent entries in the default record are all zero bytes and read as empty text.
    EXPECT_EQ(shell::FieldText(record.recentRoms[2]), "");
}

// The rewind and run-ahead preferences share one word, 0 meaning the
// defaults, so that older files and the default record keep their meaning.
TEST(RewindPreferences, OneWordWithZeroForTheDefaults) {
    struct Case {
        int32_t word;
        shell::RewindPreferences read;
        // Whether writing the read preferences back gives this exact word.
        bool canonical;  // the word the preferences give back
    };
    // The low bits hold minutes (0 or too many mean 10), 0x40 turns rewind off, bits 8 up hold
    // run-ahead and bits 16 up the key (0 meaning 0x0E); e.g. 25 | 0x40 | 1 << 8 | 0xCB << 16
    // reads as rewind off, 25 minutes, key 0xCB, run-ahead 1.
    const Case cases[] = {
        {0, {true, 10, 0x0E, 0}, true},
        {0x40, {false, 10, 0x0E, 0}, true},
        {1, {true, 1, 0x0E, 0}, true},
        {60 | 3 << 8 | 0x3E << 16, {true, 60, 0x3E, 3}, true},
        {25 | 0x40 | 1 << 8 | 0xCB << 16, {false, 25, 0xCB, 1}, true},
        {61, {true, 10, 0x0E, 0}, false},  // more minutes than offered: the default
        {10, {true, 10, 0x0E, 0}, false},  // the default spelt out
        {0x0E << 16, {true, 10, 0x0E, 0}, false},
    };
    for (const Case& c : cases) {
        const shell::RewindPreferences p = shell::ReadRewindPreferences(c.word);
        EXPECT_EQ(p.rewindEnabled, c.read.rewindEnabled) << c.word;
        EXPECT_EQ(p.historyMinutes, c.read.historyMinutes) << c.word;
        EXPECT_EQ(p.rewindKey, c.read.rewindKey) << c.word;
        EXPECT_EQ(p.runAhead, c.read.runAhead) << c.word;
        // Values equal to the defaults are written back as 0, so word 10 reads as the defaults but
        // returns as 0, not 10.
        EXPECT_EQ(shell::RewindPreferencesWord(p) == c.word, c.canonical) << c.word;
    }
    EXPECT_EQ(Defaults().rewindOptions, 0);
    const shell::RewindPreferences defaults = shell::ReadRewindPreferences(0);
    // Ten minutes is 600 seconds, so 36000 and 30000 are 60 and 50 frames a second for timing 0
    // and timing 1, the value kept as PAL above.
    EXPECT_EQ(shell::RewindHistoryFrames(defaults, 0), 36000u);
    EXPECT_EQ(shell::RewindHistoryFrames(defaults, 1), 30000u);
    // With rewind off (0x40) no history is kept at all.
    EXPECT_EQ(shell::RewindHistoryFrames(shell::ReadRewindPreferences(0x40), 0), 0u);
}

}  // namespace
