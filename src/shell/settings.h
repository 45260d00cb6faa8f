// The settings record: every option of the program in one fixed 5300-byte
// layout, kept between runs in "Quivela.cfg" in the start directory as a
// 32-bit byte sum followed by the record. Plain standard C++, so the
// emulation tests and the headless runner can use it too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/fields.h"
#include "input/binding.h"

namespace shell {

constexpr int RECENT_COUNT = 10;          // entries of each recent list
constexpr int RECENT_ENTRY_SIZE = 200;    // characters per entry, NUL included
constexpr int LAST_DIRECTORY_SIZE = 256;
constexpr int JOYSTICK_INSTANCE_SIZE = 16;  // a device identity (GUID)
constexpr int CUSTOM_PALETTE_SIZE = 192;
constexpr int STATE_SLOT_COUNT = 10;
constexpr int WINDOW_SCALE_COUNT = 3;     // normal, double, triple
constexpr int STRETCH_FILTER_COUNT = 9;   // FILTER_NONE and the eight filters
constexpr int PALETTE_CHOICE_COUNT = 3;   // two built-in palettes and the custom one
constexpr int MAX_SOUND_LEAD = 14;        // frames; the ring has 16 segments

// Every word is a little-endian signed 32-bit integer; flags are 0 or 1.
struct Settings {
    int32_t timing;                   //    0: 0 NTSC, 1 PAL
    int32_t runInBackground;          //    4: emulation goes on without the focus
    int32_t soundEnabled;             //    8
    int32_t square1Enabled;           //   12
    int32_t square2Enabled;           //   16
    int32_t triangleEnabled;          //   20
    int32_t noiseEnabled;             //   24
    int32_t dmcEnabled;               //   28
    int32_t sampleRate;               //   32: 11025, 22050 or 44100
    int32_t soundLead;                //   36: frames the writer keeps ahead of the player, 1-14
    int32_t originalSynthesis;        //   40: 0 the clean synthesis (default), otherwise the original one
    int32_t rewindOptions;            //   44: the rewind and run-ahead preferences (RewindPreferences); 0 the defaults
    int32_t stereo;                   //   48
    int32_t reserved52;               //   52: set to 1 when the sound channels are initialised; read by nothing
    int32_t player1Plugged;           //   56
    int32_t player2Plugged;           //   60
    int32_t player1TurboEnabled;      //   64
    int32_t player2TurboEnabled;      //   68
    int32_t player1JoystickAttached;  //   72
    int32_t player2JoystickAttached;  //   76
    uint8_t player1JoystickInstance[JOYSTICK_INSTANCE_SIZE];      //   80
    uint8_t player2JoystickInstance[JOYSTICK_INSTANCE_SIZE];      //   96
    input::Binding player1Bindings[input::BUTTON_COUNT];          //  112: A, B, Select, Start, Up, Down, Left, Right
    input::Binding player2Bindings[input::BUTTON_COUNT];          //  272
    input::Binding player1TurboBindings[input::BUTTON_COUNT];     //  432
    input::Binding player2TurboBindings[input::BUTTON_COUNT];     //  592
    int32_t zapperEnabled;            //  752: the Zapper in port 2
    int32_t player1TurboPeriod;       //  756: frames per turbo half-cycle
    int32_t player2TurboPeriod;       //  760
    int32_t integralScaling;          //  764: full-screen presentation options
    int32_t keepAspect;               //  768
    int32_t stretch;                  //  772
    int32_t vsync;                    //  776
    int32_t idleAnimation;            //  780: the snow on the idle screen
    int32_t windowLeft;               //  784
    int32_t windowTop;                //  788
    char recentRoms[RECENT_COUNT][RECENT_ENTRY_SIZE];         //  792: newest first; an empty entry ends the list
    char recentDirectories[RECENT_COUNT][RECENT_ENTRY_SIZE];  // 2792
    int32_t stateSlot;                // 4792: 0-9
    int32_t autoAdvanceSlot;          // 4796
    int32_t fullScreenWidth;          // 4800
    int32_t fullScreenHeight;         // 4804
    int32_t fullScreenDepth;          // 4808: bits per pixel
    int32_t windowScale;              // 4812: 0 normal, 1 double, 2 triple
    int32_t panoramic;                // 4816
    int32_t showBackgroundLayer;      // 4820
    int32_t showSpriteLayer;          // 4824
    int32_t reserved4828;             // 4828: read by nothing, written back as read
    int32_t ntscViewport;             // 4832: hide the top and bottom 8 lines
    int32_t spriteLimit;              // 4836: eight sprites per line and priority class
    int32_t paletteChoice;            // 4840: 0 first built-in, 1 second built-in, 2 custom
    uint8_t customPalette[CUSTOM_PALETTE_SIZE];  // 4844: 64 RGB triples
    int32_t fullScreenClipper;        // 5036
    int32_t stretchFilter;            // 5040: 0 none, 1-8 the software filters
    char lastDirectory[LAST_DIRECTORY_SIZE];     // 5044: of the last ROM opened with the open dialog
};

constexpr size_t SETTINGS_SIZE = 5300;
constexpr size_t CHECKSUM_SIZE = 4;
constexpr size_t SETTINGS_FILE_SIZE = CHECKSUM_SIZE + SETTINGS_SIZE;
constexpr char SETTINGS_FILE_NAME[] = "Quivela.cfg";
constexpr char BAD_SETTINGS_TEXT[] = "Invalid INI File. Settings have been reset to default.";
constexpr char BAD_SETTINGS_CAPTION[] = "INI File Error";

// The rewind and run-ahead preferences, packed into one word of the record
// where 0 means the defaults: rewind on, ten minutes of history, the
// Backspace key, no run-ahead. Bits 0-5 hold the minutes (0, and above 60:
// ten), bit 6 turns rewind off, bits 8-9 hold the run-ahead frames, bits
// 16-23 the key code (0: Backspace).
struct RewindPreferences {
    bool rewindEnabled;
    int32_t historyMinutes;  // 1-60
    uint8_t rewindKey;       // a key code of the keyboard snapshot, never 0
    int32_t runAhead;        // frames, 0-3
};
constexpr int32_t DEFAULT_HISTORY_MINUTES = 10;
constexpr int32_t MAX_HISTORY_MINUTES = 60;
constexpr int32_t MAX_RUN_AHEAD = 3;
constexpr uint8_t DEFAULT_REWIND_KEY = 0x0E;  // Backspace
RewindPreferences ReadRewindPreferences(int32_t word);
int32_t RewindPreferencesWord(const RewindPreferences& preferences);
// The frames of history the preferences ask for in `timing` (0 NTSC, 1
// PAL); 0 with rewind off.
uint32_t RewindHistoryFrames(const RewindPreferences& preferences, int32_t timing);

// The program's record: loaded at start-up, saved at shut-down, read and
// changed in place in between.
extern Settings settings;

// Reads "Quivela.cfg" in the start directory into `record`. A missing file
// gives the default record silently; a short file or a wrong checksum shows
// the message and gives the default record. What a file holds is then made
// safe (RepairSettings).
void LoadSettings(Settings& record);
// Writes the checksum and `record` to "Quivela.cfg" in the start directory,
// through a temporary file renamed over the old one. 0, or -1 when the file
// cannot be written (the old file is then left as it was).
int32_t SaveSettings(const Settings& record);
// Copies the built-in default record into `record`.
void LoadDefaultSettings(Settings& record);
// The unsigned sum of the record's 5300 bytes, as the file stores it.
uint32_t SettingsChecksum(const Settings& record);
// The record's fields in file order, each binding a field of its own, for
// the common field code to write and read. The fields of the values
// RepairSettings brings back to their defaults check them.
machine::FieldList SettingsFields(Settings& record);
// Terminates every text field within its size and brings each value that
// would index outside a table or make a bad file name (timing, sampleRate,
// soundLead, stateSlot, windowScale, paletteChoice, stretchFilter, a
// keyboard or joystick-button binding's code) back to its default. Values
// that have a defined meaning, however odd, are kept.
void RepairSettings(Settings& record);
// Hands the record's options to the library's units: sound, layers and
// sprite limit, palette choice, state slots, the Zapper, the rewind
// history's length. What the desktop
// program applies after a change of its menus and dialogs.
void ApplySettingsToUnits(const Settings& record);
// A text field's characters up to its NUL or its size.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return std::string(field, length);
}

}  // namespace shell
