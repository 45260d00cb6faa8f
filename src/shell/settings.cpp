/*
 * Keeps the program's settings record and moves it between memory, the built-in default bytes and
 * the settings file. Loading reads the whole file into a buffer, checks its leading byte sum
 * against the rest, copies the fields in through the common field list, then runs RepairSettings,
 * which puts the default back in each checked field whose value is rejected. Saving sums the
 * record, writes checksum and fields into a buffer and replaces the file whole. SettingsFields
 * gives the single field order that reading, writing and repair all share. The rewind word is
 * packed and unpacked here too, and ApplySettingsToUnits copies a record into the emulation units'
 * globals.
 */
#include "shell/settings.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "apu/registers.h"
#include "core/fields.h"
#include "core/files.h"
#include "machine/frame.h"
#include "core/host.h"
#include "input/ports.h"
#include "ppu/renderer.h"
#include "snapshots/rewind.h"
#include "snapshots/save_state.h"
#include "video/palette.h"

namespace resources {
// The default record in the file's own form: checksum, then the record.
extern const unsigned char defaultSettingsData[5304];
}  // namespace resources

namespace shell {

// The record is the file's body byte for byte.
static_assert(std::endian::native == std::endian::little);
// Size and every offset are pinned, so adding, removing or reordering a member fails the build
// instead of shifting every later field in the file. LoadDefaultSettings and SettingsChecksum
// treat the struct as raw bytes and rely on this.
static_assert(sizeof(Settings) == SETTINGS_SIZE);
static_assert(sizeof resources::defaultSettingsData == SETTINGS_FILE_SIZE);
static_assert(offsetof(Settings, timing) == 0);
static_assert(offsetof(Settings, runInBackground) == 4);
static_assert(offsetof(Settings, soundEnabled) == 8);
static_assert(offsetof(Settings, square1Enabled) == 12);
static_assert(offsetof(Settings, square2Enabled) == 16);
static_assert(offsetof(Settings, triangleEnabled) == 20);
static_assert(offsetof(Settings, noiseEnabled) == 24);
static_assert(offsetof(Settings, dmcEnabled) == 28);
static_assert(offsetof(Settings, sampleRate) == 32);
static_assert(offsetof(Settings, soundLead) == 36);
static_assert(offsetof(Settings, originalSynthesis) == 40);
static_assert(offsetof(Settings, rewindOptions) == 44);
static_assert(offsetof(Settings, stereo) == 48);
static_assert(offsetof(Settings, reserved52) == 52);
static_assert(offsetof(Settings, player1Plugged) == 56);
static_assert(offsetof(Settings, player2Plugged) == 60);
static_assert(offsetof(Settings, player1TurboEnabled) == 64);
static_assert(offsetof(Settings, player2TurboEnabled) == 68);
static_assert(offsetof(Settings, player1JoystickAttached) == 72);
static_assert(offsetof(Settings, player2JoystickAttached) == 76);
static_assert(offsetof(Settings, player1JoystickInstance) == 80);
static_assert(offsetof(Settings, player2JoystickInstance) == 96);
static_assert(offsetof(Settings, player1Bindings) == 112);
static_assert(offsetof(Settings, player2Bindings) == 272);
static_assert(offsetof(Settings, player1TurboBindings) == 432);
static_assert(offsetof(Settings, player2TurboBindings) == 592);
static_assert(offsetof(Settings, zapperEnabled) == 752);
static_assert(offsetof(Settings, player1TurboPeriod) == 756);
static_assert(offsetof(Settings, player2TurboPeriod) == 760);
static_assert(offsetof(Settings, integralScaling) == 764);
static_assert(offsetof(Settings, keepAspect) == 768);
static_assert(offsetof(Settings, stretch) == 772);
static_assert(offsetof(Settings, vsync) == 776);
static_assert(offsetof(Settings, idleAnimation) == 780);
static_assert(offsetof(Settings, windowLeft) == 784);
static_assert(offsetof(Settings, windowTop) == 788);
static_assert(offsetof(Settings, recentRoms) == 792);
static_assert(offsetof(Settings, recentDirectories) == 2792);
static_assert(offsetof(Settings, stateSlot) == 4792);
static_assert(offsetof(Settings, autoAdvanceSlot) == 4796);
static_assert(offsetof(Settings, fullScreenWidth) == 4800);
static_assert(offsetof(Settings, fullScreenHeight) == 4804);
static_assert(offsetof(Settings, fullScreenDepth) == 4808);
static_assert(offsetof(Settings, windowScale) == 4812);
static_assert(offsetof(Settings, panoramic) == 4816);
static_assert(offsetof(Settings, showBackgroundLayer) == 4820);
static_assert(offsetof(Settings, showSpriteLayer) == 4824);
static_assert(offsetof(Settings, reserved4828) == 4828);
static_assert(offsetof(Settings, ntscViewport) == 4832);
static_assert(offsetof(Settings, spriteLimit) == 4836);
static_assert(offsetof(Settings, paletteChoice) == 4840);
static_assert(offsetof(Settings, customPalette) == 4844);
static_assert(offsetof(Settings, fullScreenClipper) == 5036);
static_assert(offsetof(Settings, stretchFilter) == 5040);
static_assert(offsetof(Settings, lastDirectory) == 5044);

// The one record the program runs on. The functions below take a record by reference, so they also
// work on copies such as the defaults used in RepairSettings.
Settings settings;

namespace {

// The file always sits in the start directory under a fixed name, so the same path serves both
// loading and saving.
std::filesystem::path SettingsPath() { return std::filesystem::path(machine::startDirectory) / SETTINGS_FILE_NAME; }

using machine::At;
using machine::FieldList;
using machine::Stored;

// An unsigned wrapping sum, but 5300 bytes of at most 255 each come to 1,351,500 at most, so a
// record's sum never wraps.
uint32_t ByteSum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

template <size_t N>
void Terminate(char (&field)[N]) {
    // Cuts off the last character, so even a field filled to its size without a NUL reads as a
    // string. For a recent entry of 200 characters, index 199 becomes the NUL.
    field[N - 1] = '\0';
}

// Both ends are inclusive: InRange(1, 1, 14) and InRange(14, 1, 14) both hold.
bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// A binding whose code indexes the key table or the joystick's buttons must
// stay inside them; axis and hat codes outside their range simply never hold.
bool CodeFits(const input::Binding& binding) {
    // A keyboard code indexes the key table, so it must lie in 0 to KEY_CODE_COUNT - 1.
    if (binding.source == input::SOURCE_KEYBOARD) return binding.code >= 0 && binding.code < input::KEY_CODE_COUNT;
    if (binding.source == input::SOURCE_JOYSTICK && binding.inputKind == input::KIND_BUTTON)
        return binding.code >= 0 && binding.code < input::JOYSTICK_BUTTON_COUNT;
    // Every other source and kind passes unchecked and is never replaced.
    return true;
}

// The values that index a table or make a file name.
bool TimingPossible(const uint8_t* bytes) { return InRange(Stored<int32_t>(bytes), machine::NTSC, machine::PAL); }
// Only these three exact rates pass; 48000, for example, is replaced by the default's rate.
bool SampleRatePossible(const uint8_t* bytes) {
    const int32_t rate = Stored<int32_t>(bytes);
    return rate == 11025 || rate == 22050 || rate == 44100;
}
bool SoundLeadPossible(const uint8_t* bytes) { return InRange(Stored<int32_t>(bytes), 1, MAX_SOUND_LEAD); }
bool StateSlotPossible(const uint8_t* bytes) { return InRange(Stored<int32_t>(bytes), 0, STATE_SLOT_COUNT - 1); }
bool WindowScalePossible(const uint8_t* bytes) { return InRange(Stored<int32_t>(bytes), 0, WINDOW_SCALE_COUNT - 1); }
bool PaletteChoicePossible(const uint8_t* bytes) { return InRange(Stored<int32_t>(bytes), 0, PALETTE_CHOICE_COUNT - 1); }
bool StretchFilterPossible(const uint8_t* bytes) { return InRange(Stored<int32_t>(bytes), 0, STRETCH_FILTER_COUNT - 1); }
bool BindingPossible(const uint8_t* bytes) { return CodeFits(Stored<input::Binding>(bytes)); }

// Each binding becomes its own field with its own checker, so one bad binding is replaced alone
// and its neighbours keep their values.
FieldList Bindings(input::Binding (&bindings)[input::BUTTON_COUNT]) {
    FieldList fields;
    for (input::Binding& binding : bindings) fields.push_back(At(binding, BindingPossible));
    return fields;
}

// The file: the record's byte sum, then the record.
FieldList FileFields(uint32_t& checksum, Settings& record) {
    // The order here is the file's order: 4 checksum bytes, then the 5300 record bytes.
    return machine::Joined({{At(checksum)}, SettingsFields(record)});
}

}  // namespace

// Reading, writing and repair all go by the order of this list, so it must follow the struct's
// member order. Fields given a checker are the only ones RepairSettings may replace.
FieldList SettingsFields(Settings& r) {
    return machine::Joined({
        {At(r.timing, TimingPossible), At(r.runInBackground), At(r.soundEnabled), At(r.square1Enabled),
         At(r.square2Enabled), At(r.triangleEnabled), At(r.noiseEnabled), At(r.dmcEnabled),
         At(r.sampleRate, SampleRatePossible), At(r.soundLead, SoundLeadPossible), At(r.originalSynthesis),
         At(r.rewindOptions), At(r.stereo), At(r.reserved52), At(r.player1Plugged), At(r.player2Plugged),
         At(r.player1TurboEnabled), At(r.player2TurboEnabled), At(r.player1JoystickAttached),
         At(r.player2JoystickAttached), At(r.player1JoystickInstance), At(r.player2JoystickInstance)},
        Bindings(r.player1Bindings), Bindings(r.player2Bindings), Bindings(r.player1TurboBindings),
        Bindings(r.player2TurboBindings),
        {At(r.zapperEnabled), At(r.player1TurboPeriod), At(r.player2TurboPeriod), At(r.integralScaling),
         At(r.keepAspect), At(r.stretch), At(r.vsync), At(r.idleAnimation), At(r.windowLeft), At(r.windowTop),
         At(r.recentRoms), At(r.recentDirectories), At(r.stateSlot, StateSlotPossible), At(r.autoAdvanceSlot),
         At(r.fullScreenWidth), At(r.fullScreenHeight), At(r.fullScreenDepth), At(r.windowScale, WindowScalePossible),
         At(r.panoramic), At(r.showBackgroundLayer), At(r.showSpriteLayer), At(r.reserved4828), At(r.ntscViewport),
         At(r.spriteLimit), At(r.paletteChoice, PaletteChoicePossible), At(r.customPalette),
         At(r.fullScreenClipper), At(r.stretchFilter, StretchFilterPossible), At(r.lastDirectory)},
    });
}

// The sum covers only the record, never the checksum word in front of it.
uint32_t SettingsChecksum(const Settings& record) {
    return ByteSum(reinterpret_cast<const uint8_t*>(&record), SETTINGS_SIZE);
}

void LoadDefaultSettings(Settings& record) {
    // The built-in data starts with its own checksum, so the copy skips those first CHECKSUM_SIZE
    // bytes.
    std::memcpy(&record, resources::defaultSettingsData + CHECKSUM_SIZE, SETTINGS_SIZE);
}

// Text fields are terminated before the checks so later string reads stay within their arrays.
void RepairSettings(Settings& record) {
    for (auto& entry : record.recentRoms) Terminate(entry);
    for (auto& entry : record.recentDirectories) Terminate(entry);
    Terminate(record.lastDirectory);
    Settings defaults;
    LoadDefaultSettings(defaults);
    // Both lists come from the same function, so index i names the same field in the record and in
    // the defaults. The defaults themselves are not checked.
    const FieldList fields = SettingsFields(record), fallback = SettingsFields(defaults);
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].possible != nullptr && !fields[i].possible(fields[i].data))
            std::memcpy(fields[i].data, fallback[i].data, fields[i].size);
}

void LoadSettings(Settings& record) {
    // A missing file is the normal first run: the defaults are loaded and no message is shown.
    std::FILE* file = std::fopen(SettingsPath().c_str(), "rb");
    if (!file) {
        LoadDefaultSettings(record);
        return;
    }
    uint8_t bytes[SETTINGS_FILE_SIZE];
    // Only SETTINGS_FILE_SIZE bytes are read, so anything past them in a longer file is ignored.
    size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    // A short file and a sum mismatch are handled the same way: the message, then the defaults,
    // with nothing taken from the file.
    if (got < SETTINGS_FILE_SIZE || ByteSum(bytes + CHECKSUM_SIZE, SETTINGS_SIZE) != Stored<uint32_t>(bytes)) {
        host::ops.ShowMessage(BAD_SETTINGS_TEXT, BAD_SETTINGS_CAPTION);
        LoadDefaultSettings(record);
        return;
    }
    uint32_t checksum;
    // The stored sum is read into a local that is thrown away; it was already compared above.
    machine::ReadFields(FileFields(checksum, record), bytes);
    // A matching checksum proves only that the file is whole, not that its
    // values are ones the program can use.
    RepairSettings(record);
}

int32_t SaveSettings(const Settings& record) {
    // FileFields needs non-const references, so a copy of the const record is written instead of
    // the record itself.
    Settings written = record;
    uint32_t checksum = SettingsChecksum(record);
    uint8_t bytes[SETTINGS_FILE_SIZE];
    machine::WriteFields(FileFields(checksum, written), bytes);

    // The old file stays whole until the new one is: a failed or interrupted
    // save never leaves a truncated configuration behind.
    if (!machine::ReplaceFile(SettingsPath().string(), {std::span<const uint8_t>(bytes, sizeof bytes)})) return -1;
    return 0;
}

// Only the options the units read are copied. originalSynthesis is reduced to 0 or 1, and the
// layer and sprite flags become true for any non-zero value.
void ApplySettingsToUnits(const Settings& record) {
    apu::SoundSettings& sound = apu::soundSettings;
    sound.timing = record.timing;
    sound.soundEnabled = record.soundEnabled;
    sound.square1Enabled = record.square1Enabled;
    sound.square2Enabled = record.square2Enabled;
    sound.triangleEnabled = record.triangleEnabled;
    sound.noiseEnabled = record.noiseEnabled;
    sound.dmcEnabled = record.dmcEnabled;
    sound.sampleRate = record.sampleRate;
    sound.soundLead = record.soundLead;
    sound.stereo = record.stereo;
    sound.originalSynthesis = record.originalSynthesis ? 1 : 0;
    ppu::rendererSettings.showBackgroundLayer = record.showBackgroundLayer != 0;
    ppu::rendererSettings.showSpriteLayer = record.showSpriteLayer != 0;
    ppu::rendererSettings.spriteLimit = record.spriteLimit != 0;
    video::paletteSetting = record.paletteChoice;
    snapshots::slotSettings.stateSlot = record.stateSlot;
    snapshots::slotSettings.autoAdvanceSlot = record.autoAdvanceSlot;
    input::zapperEnabled = record.zapperEnabled;
    // The rewind word is unpacked first, then the history length in frames for the record's timing
    // becomes the rewind limit.
    snapshots::SetRewindLimit(RewindHistoryFrames(ReadRewindPreferences(record.rewindOptions), record.timing));
}

namespace {

// Six bits allow 0 to 63; ReadRewindPreferences treats 0 and 61 to 63 as the default ten minutes.
constexpr uint32_t MINUTES_MASK = 0x3F;
constexpr uint32_t REWIND_OFF = 1u << 6;
constexpr int RUN_AHEAD_SHIFT = 8;
constexpr int KEY_SHIFT = 16;

}  // namespace

// Example: word 606 is 30 | 64 | (2 << 8), which reads as 30 minutes, rewind off, run-ahead 2, and
// key bits 0, so the Backspace default.
RewindPreferences ReadRewindPreferences(int32_t word) {
    const uint32_t bits = static_cast<uint32_t>(word);
    const int32_t minutes = static_cast<int32_t>(bits & MINUTES_MASK);
    // The cast keeps only bits 16-23, so any bits above them are ignored.
    const uint8_t key = static_cast<uint8_t>(bits >> KEY_SHIFT);
    return {(bits & REWIND_OFF) == 0,
            minutes == 0 || minutes > MAX_HISTORY_MINUTES ? DEFAULT_HISTORY_MINUTES : minutes,
            key == 0 ? DEFAULT_REWIND_KEY : key, static_cast<int32_t>((bits >> RUN_AHEAD_SHIFT) & 3)};
}

// The default minutes and the default key are stored as 0, so a record of all-default preferences
// keeps the word 0. Minutes are clamped to 1-60 and run-ahead to 0-3 before packing.
int32_t RewindPreferencesWord(const RewindPreferences& p) {
    const int32_t minutes = std::clamp(p.historyMinutes, 1, MAX_HISTORY_MINUTES);
    uint32_t bits = minutes == DEFAULT_HISTORY_MINUTES ? 0 : static_cast<uint32_t>(minutes);
    if (!p.rewindEnabled) bits |= REWIND_OFF;
    bits |= static_cast<uint32_t>(std::clamp(p.runAhead, 0, MAX_RUN_AHEAD)) << RUN_AHEAD_SHIFT;
    if (p.rewindKey != DEFAULT_REWIND_KEY) bits |= static_cast<uint32_t>(p.rewindKey) << KEY_SHIFT;
    return static_cast<int32_t>(bits);
}

uint32_t RewindHistoryFrames(const RewindPreferences& p, int32_t timing) {
    if (!p.rewindEnabled) return 0;
    // Only a timing of exactly 1 means PAL; every other value counts as NTSC.
    const machine::Timing frameTiming = timing == 1 ? machine::PAL : machine::NTSC;
    // Minutes times 60 seconds times the frame rate: 10 minutes gives 600 times FramesPerSecond of
    // the chosen timing.
    return static_cast<uint32_t>(p.historyMinutes * 60 * machine::FramesPerSecond(frameTiming));
}

}  // namespace shell
