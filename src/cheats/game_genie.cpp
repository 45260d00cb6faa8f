#include "cheats/game_genie.h"

#include <algorithm>
#include <cstring>

#include "core/address_space.h"
#include "core/host.h"

namespace cheats {

GameGenieList gameGenie;

namespace {

// The value of each Game Genie letter; -1 for any other character.
int LetterValue(char c) {
    constexpr char LETTERS[] = "APZLGITYEOXUKSVN";
    for (int value = 0; value < 16; ++value)
        if (LETTERS[value] == c) return value;
    return -1;
}

// At most 31 characters of `text`, terminated.
void CopyField(char (&field)[CODE_FIELD_SIZE], const std::string& text) {
    size_t length = std::min(text.size(), CODE_FIELD_SIZE - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

int32_t DecodeCode(GameGenieCode& entry) {
    int c[8];
    size_t length = 0;
    for (; length < CODE_FIELD_SIZE && entry.codeText[length] != '\0'; ++length) {
        if (length == 8) return -1;
        c[length] = LetterValue(entry.codeText[length]);
        if (c[length] < 0) return -1;
    }
    if (length != 6 && length != 8) return -1;
    entry.address = static_cast<uint16_t>(((c[3] & 7) << 12) | ((c[4] & 8) << 8) | ((c[5] & 7) << 8) |
                                          ((c[1] & 8) << 4) | ((c[2] & 7) << 4) | (c[3] & 8) | (c[4] & 7));
    int last = length == 6 ? c[5] : c[7];
    entry.value = static_cast<uint8_t>(((c[1] & 7) << 4) | ((c[0] & 8) << 4) | (c[0] & 7) | (last & 8));
    if (length == 8) {
        entry.compare = static_cast<uint8_t>(((c[7] & 7) << 4) | ((c[6] & 8) << 4) | (c[6] & 7) | (c[5] & 8));
        entry.eightLetter = 1;
    } else {
        entry.eightLetter = 0;
    }
    return 0;
}

bool HasCodes() { return gameGenie.codeCount != 0; }

void ApplyCodes() {
    // Backwards, so that the image's byte comes back last when several codes
    // hit the same position.
    for (int32_t i = gameGenie.appliedCount - 1; i >= 0; --i)
        cpu::PrgMemory[gameGenie.appliedPatches[i].position] = gameGenie.appliedPatches[i].original;
    gameGenie.appliedCount = 0;
    for (int32_t i = 0; i < gameGenie.codeCount; ++i) {
        const GameGenieCode& code = gameGenie.codes[i];
        // The byte a CPU read of $8000 + address returns now. The mappers keep
        // the table inside PrgMemory; the mask only guards against anything else.
        uint32_t position = cpu::PrgOffset(0x8000u + code.address) & (cpu::PRG_MEMORY_SIZE - 1);
        uint8_t found = cpu::PrgMemory[position];
        gameGenie.appliedPatches[i] = {position, found};
        // The compare test sees what earlier codes of this pass left.
        if (code.eightLetter && found != code.compare) continue;
        if (!code.enabled) continue;
        cpu::PrgMemory[position] = code.value;
    }
    gameGenie.appliedCount = gameGenie.codeCount;
}

void ForgetPatches() { gameGenie.appliedCount = 0; }

std::string FieldPrefix(const std::string& text) {
    size_t length = std::min(text.size(), CODE_FIELD_SIZE - 1);
    // A cut before a continuation byte (10xxxxxx) would split a character:
    // it moves back to the character's first byte, at most three bytes.
    for (int back = 0; back < 3 && length > 0 && length < text.size(); ++back) {
        if ((static_cast<uint8_t>(text[length]) & 0xC0) != 0x80) break;
        --length;
    }
    return text.substr(0, length);
}

int32_t AddCode(const std::string& title, const std::string& code) {
    if (gameGenie.codeCount >= GAME_GENIE_CAPACITY) {
        host::ops.ShowMessage(LIST_FULL_TEXT, CODE_ERROR_CAPTION);
        return 0;
    }
    GameGenieCode entry{};
    CopyField(entry.title, title);
    CopyField(entry.codeText, code);
    entry.enabled = 1;
    if (DecodeCode(entry) != 0) {
        host::ops.ShowMessage(INVALID_CODE_TEXT, CODE_ERROR_CAPTION);
        return 0;
    }
    gameGenie.codes[gameGenie.codeCount++] = entry;
    return 1;
}

void RemoveCode(int32_t index) {
    if (index < 0 || index >= gameGenie.codeCount) return;
    std::memmove(&gameGenie.codes[index], &gameGenie.codes[index + 1],
                 sizeof(GameGenieCode) * static_cast<size_t>(gameGenie.codeCount - index - 1));
    --gameGenie.codeCount;
}

void ClearCodes() { gameGenie.codeCount = 0; }

void SetCodeEnabled(int32_t index, bool enabled) {
    if (index == -1) {
        for (int32_t i = 0; i < gameGenie.codeCount; ++i) gameGenie.codes[i].enabled = enabled;
    } else if (index >= 0 && index < gameGenie.codeCount) {
        gameGenie.codes[index].enabled = enabled;
    }
}

std::string CodeListLine(const GameGenieCode& entry) {
    auto text = [](const char (&field)[CODE_FIELD_SIZE]) { return std::string(field, std::find(field, field + CODE_FIELD_SIZE, '\0')); };
    return std::string(entry.enabled ? "" : "(Disabled) ") + text(entry.title) + " (" + text(entry.codeText) + ")";
}

}  // namespace cheats
