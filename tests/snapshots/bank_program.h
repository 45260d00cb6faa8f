// A small program that switches a board's banks every frame, for tests that
// need a running game on any board: every 16 KB bank holds the same code at
// $FF00 (so that every board and every 32 KB bank runs it) and each 8 KB bank
// its number in its first byte. The NMI counts frames, calls the board's
// switcher at $FF80, keeps what the four PRG windows and two pattern pages
// show in work RAM and writes cartridge RAM.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "cartridge/rom_image.h"
#include "support/machine_fixture.h"

namespace bank_program {

struct BoardProgram {
    const char* name;
    int number;
    int prgBanks;  // 16 KB
    int chrBanks;  // 8 KB; 0 for CHR RAM
    uint32_t oldBlockSize;
    std::vector<uint8_t> switcher;  // called with the frame count in A; ends in RTS
};

// An MMC1 register load: five writes of A's bits to `high`:00, low bit first.
inline std::vector<uint8_t> Mmc1Load(uint8_t high) {
    std::vector<uint8_t> code;
    for (int bit = 0; bit < 5; ++bit) {
        code.insert(code.end(), {0x8D, 0x00, high});  // STA $hh00
        code.push_back(0x4A);                         // LSR A
    }
    return code;
}

inline std::vector<uint8_t> Mmc1Switcher() {
    std::vector<uint8_t> code = {0x48, 0xA9, 0x0E};  // PHA; LDA #$0E: vertical, PRG mode 3, 8 KB CHR
    std::vector<uint8_t> control = Mmc1Load(0x80);
    code.insert(code.end(), control.begin(), control.end());
    code.insert(code.end(), {0x68, 0x48, 0x29, 0x07});  // PLA; PHA; AND #7
    std::vector<uint8_t> prg = Mmc1Load(0xE0);
    code.insert(code.end(), prg.begin(), prg.end());
    code.insert(code.end(), {0x68, 0x29, 0x03, 0x0A});  // PLA; AND #3; ASL A (an even 4 KB bank)
    std::vector<uint8_t> chr = Mmc1Load(0xA0);
    code.insert(code.end(), chr.begin(), chr.end());
    code.push_back(0x60);
    return code;
}

inline std::vector<uint8_t> Mmc3Switcher() {
    std::vector<uint8_t> code = {0xAA};  // TAX
    // Registers 6 and 7 (PRG), 0 (2 KB CHR) and 2 (1 KB CHR), from the count.
    const uint8_t selects[] = {6, 7, 0, 2};
    const uint8_t masks[] = {0x0F, 0x0F, 0x0E, 0x1F};
    for (int i = 0; i < 4; ++i) {
        code.insert(code.end(), {0xA9, selects[i], 0x8D, 0x00, 0x80});  // LDA #sel; STA $8000
        code.insert(code.end(), {0x8A, 0x18, 0x69, static_cast<uint8_t>(i)});  // TXA; CLC; ADC #i
        code.insert(code.end(), {0x29, masks[i], 0x8D, 0x01, 0x80});            // AND #mask; STA $8001
    }
    code.insert(code.end(), {0x8A, 0x29, 0x01, 0x8D, 0x00, 0xA0, 0x60});  // mirroring from bit 0
    return code;
}

inline std::vector<uint8_t> Mmc4Switcher() {
    std::vector<uint8_t> code = {0xAA};
    const uint8_t pages[] = {0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
    for (int i = 0; i < 5; ++i) {
        code.insert(code.end(), {0x8A, 0x18, 0x69, static_cast<uint8_t>(i)});
        code.insert(code.end(), {0x29, static_cast<uint8_t>(i == 0 ? 0x06 : 0x0F), 0x8D, 0x00, pages[i]});
    }
    code.insert(code.end(), {0x8A, 0x29, 0x01, 0x8D, 0x00, 0xF0, 0x60});
    return code;
}

inline const std::vector<BoardProgram>& SevenBoards() {
    static const std::vector<BoardProgram> boards = {
        {"nrom", 0, 2, 1, 4, {0x60}},
        {"unrom", 2, 8, 0, 4, {0x29, 0x07, 0x8D, 0x00, 0x80, 0x60}},
        {"cnrom", 3, 2, 4, 4, {0x29, 0x03, 0x8D, 0x00, 0x80, 0x60}},
        {"aorom", 7, 8, 1, 4, {0x29, 0x13, 0x8D, 0x00, 0x80, 0x60}},
        {"mmc1", 1, 8, 4, 24, Mmc1Switcher()},
        {"mmc3", 4, 8, 8, 44, Mmc3Switcher()},
        {"mmc4", 10, 8, 8, 12, Mmc4Switcher()},
    };
    return boards;
}

// The image for `board`, with header byte 6 bits 0-3 from `flags6Low`
// (battery, mirroring, four-screen).
inline std::vector<uint8_t> Image(const BoardProgram& board, uint8_t flags6Low = 0x02) {
    testing_support::RomLayout layout;
    layout.prgBanks = board.prgBanks;
    layout.chrBanks = board.chrBanks;
    layout.flags6 = static_cast<uint8_t>((board.number & 0x0F) << 4 | flags6Low);
    layout.flags7 = static_cast<uint8_t>(board.number & 0xF0);
    layout.prgFill = 0;
    std::vector<uint8_t> bytes = testing_support::BuildImage(layout);
    const std::vector<uint8_t> reset = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // SEI; CLD; LDX #$FF; TXS
        0xA9, 0x1E, 0x8D, 0x01, 0x20,  // LDA #$1E; STA $2001
        0xA9, 0x80, 0x8D, 0x00, 0x20,  // LDA #$80; STA $2000
        0x4C, 0x0F, 0xFF,              // JMP $FF0F
    };
    const std::vector<uint8_t> nmi = {
        0xE6, 0x00, 0xA5, 0x00, 0x20, 0x80, 0xFF, 0xA6, 0x00,  // INC $00; LDA $00; JSR $FF80; LDX $00
        0xAD, 0x00, 0x80, 0x9D, 0x00, 0x03,  // LDA $8000; STA $0300,X
        0xAD, 0x00, 0xA0, 0x9D, 0x00, 0x04,  // LDA $A000; STA $0400,X
        0xAD, 0x00, 0xC0, 0x9D, 0x00, 0x05,  // LDA $C000; STA $0500,X
        0xA9, 0x04, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,  // $2006 = $0400
        0xAD, 0x07, 0x20, 0xAD, 0x07, 0x20, 0x9D, 0x00, 0x06,        // second read to $0600,X
        0xA9, 0x14, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,  // $2006 = $1400
        0xAD, 0x07, 0x20, 0xAD, 0x07, 0x20, 0x9D, 0x00, 0x07,
        0x8A, 0x9D, 0x00, 0x60,                          // TXA; STA $6000,X
        0xA9, 0x00, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,  // scroll 0, 0
        0x40,
    };
    for (int bank = 0; bank < board.prgBanks; ++bank) {
        uint8_t* prg = bytes.data() + 16 + static_cast<size_t>(bank) * cart::PRG_BANK_SIZE;
        prg[0] = static_cast<uint8_t>(2 * bank);
        prg[0x2000] = static_cast<uint8_t>(2 * bank + 1);
        std::memcpy(prg + 0x3F00, reset.data(), reset.size());
        std::memcpy(prg + 0x3F20, nmi.data(), nmi.size());
        std::memcpy(prg + 0x3F80, board.switcher.data(), board.switcher.size());
        prg[0x3FF0] = 0x40;  // RTI for IRQ
        const uint8_t vectors[6] = {0x20, 0xFF, 0x00, 0xFF, 0xF0, 0xFF};
        std::memcpy(prg + 0x3FFA, vectors, 6);
    }
    uint8_t* chr = bytes.data() + 16 + static_cast<size_t>(board.prgBanks) * cart::PRG_BANK_SIZE;
    for (size_t i = 0; i < static_cast<size_t>(board.chrBanks) * cart::CHR_BANK_SIZE; ++i)
        chr[i] = static_cast<uint8_t>(i >> 10);
    return bytes;
}

}  // namespace bank_program
