// The fuzz targets: one per kind of input Quivela reads from outside, each
// going through the code the programs use. Each takes one input and runs it
// to the end; a fault is a crash or a sanitizer report, and a broken
// promise of the library (a state it saved and then refused, settings that
// change when saved and read back) aborts. The same functions are the
// libFuzzer entry points (fuzz/entry.cpp) and replay the kept inputs in the
// tests (tests/fuzz).
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzzing {

// An iNES file, loaded, run a few frames drawn and undrawn, reset, closed.
int RunInesImage(const uint8_t* data, size_t size);
// Byte 0 picks the game's mapper; the rest is its battery file.
int RunBatteryFile(const uint8_t* data, size_t size);
// Byte 0 picks the mapper, byte 1 bit 0 CHR RAM; the rest is a save state
// loaded over that game, then a few frames.
int RunSaveState(const uint8_t* data, size_t size);
// A movie file played over the demo.
int RunMovieFile(const uint8_t* data, size_t size);
// Byte 0 bit 0 asks for the checksum to be made right; the rest is
// Quivela.cfg, loaded and applied, a game run with it, saved and read back.
int RunSettingsFile(const uint8_t* data, size_t size);
// A palette file, selected and drawn with.
int RunPaletteFile(const uint8_t* data, size_t size);
// Lines of "title<TAB>code" typed into the Game Genie list, then a game.
int RunGameGenieText(const uint8_t* data, size_t size);
// The emulation: header choices, controller bytes and the program bytes
// (see emulation.cpp for the layout).
int RunEmulation(const uint8_t* data, size_t size);
// Byte 0 picks the file's name; the rest is an archive (or an image) opened
// as the programs open a file.
int RunArchiveFile(const uint8_t* data, size_t size);

struct Target {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

constexpr Target TARGETS[] = {
    {"ines", RunInesImage},         {"battery", RunBatteryFile},   {"state", RunSaveState},
    {"movie", RunMovieFile},        {"settings", RunSettingsFile}, {"palette", RunPaletteFile},
    {"genie", RunGameGenieText},    {"emulation", RunEmulation},   {"archive", RunArchiveFile},
};

}  // namespace fuzzing
