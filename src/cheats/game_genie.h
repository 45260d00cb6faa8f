// Game Genie codes patched into the PRG bytes the CPU sees. The list lives
// as long as the program: it is neither saved nor loaded, and it stays when
// another game is loaded.
#pragma once
#include <cstdint>
#include <string>

namespace cheats {

constexpr int32_t GAME_GENIE_CAPACITY = 128;
constexpr size_t CODE_FIELD_SIZE = 32;  // 31 characters as typed and the terminator

struct GameGenieCode {
    char title[CODE_FIELD_SIZE];
    int32_t eightLetter;  // 1 for an eight-letter code (with a compare byte)
    char codeText[CODE_FIELD_SIZE];
    uint16_t address;     // offset of the patched address from $8000
    uint8_t value;        // the byte written
    uint8_t compare;      // eight letters: the byte that must be found there
    int32_t enabled;
};

// Where one code's byte was in PrgMemory at the last ApplyCodes, and the byte
// found there before that pass wrote it.
struct AppliedPatch {
    uint32_t position;
    uint8_t original;
};

struct GameGenieList {
    int32_t codeCount;
    GameGenieCode codes[GAME_GENIE_CAPACITY];  // in the order they were added
    int32_t appliedCount;
    AppliedPatch appliedPatches[GAME_GENIE_CAPACITY];
};

extern GameGenieList gameGenie;

constexpr char INVALID_CODE_TEXT[] = "You've entered an invalid Game Genie code.";
constexpr char LIST_FULL_TEXT[] = "The code list is full: remove a code first.";
constexpr char CODE_ERROR_CAPTION[] = "Error";

// Decodes the entry's codeText (six or eight of the letters
// APZLGITYEOXUKSVN): 0 with address, value, compare and eightLetter set, or
// -1 when it is not a valid code.
int32_t DecodeCode(GameGenieCode& entry);
// True when the code list holds at least one code; the bank-switching
// mappers re-apply the codes after a PRG switch only then.
bool HasCodes();
// Undoes the previous patches (last first) and applies the list, in order,
// to the bytes mapped at $8000-$FFFF now.
void ApplyCodes();
// Drops the undo records without writing anything back: PrgMemory was
// cleared or filled again, so their bytes belong to the old contents.
void ForgetPatches();

// The part of a UTF-8 text a list field keeps: at most 31 bytes, cut before
// a character that would not fit whole.
std::string FieldPrefix(const std::string& text);
// Appends an enabled code with at most 31 characters of each text. 1 when it
// was added; 0 when the code is invalid or the list is full (after a
// message). The running game sees it at the next ApplyCodes.
int32_t AddCode(const std::string& title, const std::string& code);
// Removes entry `index`; the later ones move up. Out of range: no change.
void RemoveCode(int32_t index);
// Empties the list.
void ClearCodes();
// Sets entry `index`'s enabled flag (out of range: no change), or every
// entry's with `index` -1.
void SetCodeEnabled(int32_t index, bool enabled);
// The list line of an entry: "(Disabled) " when disabled, the title, and the
// code in parentheses.
std::string CodeListLine(const GameGenieCode& entry);

}  // namespace cheats
