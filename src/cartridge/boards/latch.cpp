// Boards of one latch: a write anywhere in the register's range stores the
// value, and fixed fields of it select a PRG bank, a CHR bank and, on some,
// the name-table arrangement. Each board is one row of description:
//
//    0  NROM              no register; the first 32 KB of PRG
//    2  UNROM             $8000-$FFFF  16 KB PRG at $8000, all bits; CHR RAM
//    3  CNROM             $8000-$FFFF  8 KB CHR bits 0-1; the first 32 KB of PRG
//    7  AOROM             $8000-$FFFF  32 KB PRG bits 0-3, bit 4 one-screen
//   11  Color Dreams      $8000-$FFFF  32 KB PRG bits 0-1, 8 KB CHR bits 4-7
//   34  BNROM             $8000-$FFFF  32 KB PRG, all bits; CHR RAM
//   66  GxROM             $8000-$FFFF  32 KB PRG bits 4-5, 8 KB CHR bits 0-1
//   70  Bandai discrete   $8000-$FFFF  16 KB PRG at $8000 bits 4-7, 8 KB CHR bits 0-3
//   78  Irem/Jaleco       $8000-$FFFF  16 KB PRG at $8000 bits 0-2, 8 KB CHR bits 4-7,
//                                      bit 3 one-screen (JF-16) or horizontal/vertical (Holy Diver)
//   79  NINA-03/06        $4100-$5FFF  (A8 set) 32 KB PRG bit 3, 8 KB CHR bits 0-2
//   86  Jaleco JF-13      $6000-$6FFF  32 KB PRG bits 4-5, 8 KB CHR bits 0-1 and 6
//   87  Jaleco/Konami     $6000-$7FFF  8 KB CHR from bits 0 and 1 swapped; PRG fixed
//   89  Sunsoft-2 (on 3)  $8000-$FFFF  16 KB PRG at $8000 bits 4-6, 8 KB CHR bits 0-2 and 7, bit 3 one-screen
//   93  Sunsoft-2 (on 3R) $8000-$FFFF  16 KB PRG at $8000 bits 4-6; CHR RAM
//   94  UN1ROM            $8000-$FFFF  16 KB PRG at $8000 bits 2-4; CHR RAM
//  113  NINA-03/06 multicart  $4100-$5FFF  (A8 set) 32 KB PRG bits 3-5, 8 KB CHR bits 0-2 and 6,
//                                      bit 7 horizontal/vertical
//  140  Jaleco JF-11/14   $6000-$7FFF  32 KB PRG bits 4-5, 8 KB CHR bits 0-3
//  152  Taito/Bandai      $8000-$FFFF  16 KB PRG at $8000 bits 4-6, 8 KB CHR bits 0-3, bit 7 one-screen
//  180  UNROM, first bank fixed  $8000-$FFFF  16 KB PRG at $C000 bits 0-2
//  240  (Chinese)         $4020-$5FFF  32 KB PRG bits 4-7, 8 KB CHR bits 0-3
//  241  BxROM-like        $8000-$FFFF  32 KB PRG, all bits; CHR RAM
//
// A 16 KB window at $8000 has the last bank fixed at $C000. Block register:
// reg[0] the latch as last written, reg[1] 1 once it has been written.
#include <algorithm>

#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "ppu/registers.h"

namespace cart {
namespace {

enum class PrgLayout : uint8_t {
    FIXED_32K,   // the first 32 KB as the image was placed (one 16 KB bank twice), never switched
    SWITCH_32K,  // one 32 KB window
    SWITCH_32K_FROM_LAST,  // one 32 KB window; until the first write, the first and last 16 KB banks
    LOW_16K,     // 16 KB switched at $8000, the last bank at $C000
    HIGH_16K,    // the first bank at $8000, 16 KB switched at $C000
};

enum class Mirror : uint8_t {
    FIXED,              // as the header says
    ONE_SCREEN,         // the bit selects the first or second 1 KB
    VERTICAL_WHEN_SET,  // the bit selects vertical, clear horizontal
};

struct LatchBoard {
    uint32_t variant;  // tells apart the rows of one mapper number
    uint32_t first, last;                // the CPU addresses that reach the latch
    uint32_t addressMask, addressMatch;  // of which those decode: (address AND mask) = match
    PrgLayout prg;
    uint8_t prgShift, prgMask;
    uint8_t chrShift, chrMask;  // chrMask 0: pattern memory is not switched
    uint32_t (*ChrBank)(uint8_t value);  // a CHR bank not taken from one field
    Mirror mirror;
    uint8_t mirrorBit;
};

uint32_t SwappedLowBits(uint8_t value) { return (value & 1u) << 1 | (value >> 1 & 1u); }
uint32_t LowBitsAndBit7(uint8_t value) { return (value & 7u) | (value & 0x80u) >> 4; }
uint32_t TwoBitsAndBit6(uint8_t value) { return (value & 3u) | (value & 0x40u) >> 4; }
uint32_t ThreeBitsAndBit6(uint8_t value) { return (value & 7u) | (value & 0x40u) >> 3; }

using P = PrgLayout;
using M = Mirror;
//                                   variant first   last    mask    match   PRG           shift mask  CHR shift mask  CHR bank        mirroring        bit
constexpr LatchBoard NROM          = {0,     0x10000, 0x10000, 0,    0,      P::FIXED_32K,  0,    0,    0,        0,    nullptr,        M::FIXED,        0};
constexpr LatchBoard UNROM         = {0,     0x8000, 0xFFFF, 0,      0,      P::LOW_16K,    0,    0xFF, 0,        0,    nullptr,        M::FIXED,        0};
constexpr LatchBoard CNROM         = {0,     0x8000, 0xFFFF, 0,      0,      P::FIXED_32K,  0,    0,    0,        0x03, nullptr,        M::FIXED,        0};
constexpr LatchBoard AOROM         = {0,     0x8000, 0xFFFF, 0,      0,      P::SWITCH_32K_FROM_LAST, 0, 0x0F, 0,   0,    nullptr,        M::ONE_SCREEN,   4};
constexpr LatchBoard COLOR_DREAMS  = {0,     0x8000, 0xFFFF, 0,      0,      P::SWITCH_32K, 0,    0x03, 4,        0x0F, nullptr,        M::FIXED,        0};
constexpr LatchBoard BNROM         = {2,     0x8000, 0xFFFF, 0,      0,      P::SWITCH_32K, 0,    0xFF, 0,        0,    nullptr,        M::FIXED,        0};
constexpr LatchBoard GXROM         = {0,     0x8000, 0xFFFF, 0,      0,      P::SWITCH_32K, 4,    0x03, 0,        0x03, nullptr,        M::FIXED,        0};
constexpr LatchBoard BANDAI_70     = {0,     0x8000, 0xFFFF, 0,      0,      P::LOW_16K,    4,    0x0F, 0,        0x0F, nullptr,        M::FIXED,        0};
constexpr LatchBoard IREM_78_ONE   = {1,     0x8000, 0xFFFF, 0,      0,      P::LOW_16K,    0,    0x07, 4,        0x0F, nullptr,        M::ONE_SCREEN,   3};
constexpr LatchBoard IREM_78_HV    = {3,     0x8000, 0xFFFF, 0,      0,      P::LOW_16K,    0,    0x07, 4,        0x0F, nullptr,        M::VERTICAL_WHEN_SET, 3};
constexpr LatchBoard NINA_03       = {0,     0x4100, 0x5FFF, 0x0100, 0x0100, P::SWITCH_32K, 3,    0x01, 0,        0x07, nullptr,        M::FIXED,        0};
constexpr LatchBoard JALECO_86     = {0,     0x6000, 0x6FFF, 0,      0,      P::SWITCH_32K, 4,    0x03, 0,        0x07, TwoBitsAndBit6, M::FIXED,        0};
constexpr LatchBoard NINA_113      = {0,     0x4100, 0x5FFF, 0x0100, 0x0100, P::SWITCH_32K, 3,    0x07, 0,        0x0F, ThreeBitsAndBit6, M::VERTICAL_WHEN_SET, 7};
constexpr LatchBoard JALECO_87     = {0,     0x6000, 0x7FFF, 0,      0,      P::FIXED_32K,  0,    0,    0,        0x03, SwappedLowBits, M::FIXED,        0};
constexpr LatchBoard SUNSOFT_89    = {0,     0x8000, 0xFFFF, 0,      0,      P::LOW_16K,    4,    0x07, 0,        0x0F, LowBitsAndBit7, M::ONE_SCREEN,   3};
constexpr LatchBoard SUNSOFT_93    = {0,     0x8000, 0xFFFF, 0,      0,      P::LOW_16K,    4,    0x07, 0,        0,    nullptr,        M::FIXED,        0};
constexpr LatchBoard UN1ROM        = {0,     0x8000, 0xFFFF, 0,      0,      P::LOW_16K,    2,    0x07, 0,        0,    nullptr,        M::FIXED,        0};
constexpr LatchBoard JALECO_140    = {0,     0x6000, 0x7FFF, 0,      0,      P::SWITCH_32K, 4,    0x03, 0,        0x0F, nullptr,        M::FIXED,        0};
constexpr LatchBoard TAITO_152     = {0,     0x8000, 0xFFFF, 0,      0,      P::LOW_16K,    4,    0x07, 0,        0x0F, nullptr,        M::ONE_SCREEN,   7};
constexpr LatchBoard UNROM_180     = {0,     0x8000, 0xFFFF, 0,      0,      P::HIGH_16K,   0,    0x07, 0,        0,    nullptr,        M::FIXED,        0};
constexpr LatchBoard MAPPER_240    = {0,     0x4020, 0x5FFF, 0,      0,      P::SWITCH_32K, 4,    0x0F, 0,        0x0F, nullptr,        M::FIXED,        0};
constexpr LatchBoard MAPPER_241    = {0,     0x8000, 0xFFFF, 0,      0,      P::SWITCH_32K, 0,    0xFF, 0,        0,    nullptr,        M::FIXED,        0};

const LatchBoard* latch;  // the current board's row

// The banks and arrangement the latch selects; the arrangement only once the
// latch has been written, so that until then the header's holds.
void ApplyLatch() {
    uint8_t value = static_cast<uint8_t>(board.reg[0]);
    uint32_t prg = (value >> latch->prgShift) & latch->prgMask;
    uint32_t lastBank = PrgImageSize(boardRom) / PRG_BANK_SIZE - 1;
    switch (latch->prg) {
        case P::FIXED_32K: std::fill(cpu::PrgBankTable + 8, cpu::PrgBankTable + 16, 0); break;
        case P::SWITCH_32K_FROM_LAST:
            if (!board.reg[1]) {
                ShowPrgBank(boardRom, 0x8000, 0x4000, 0);
                ShowPrgBank(boardRom, 0xC000, 0x4000, lastBank);
                break;
            }
            [[fallthrough]];
        case P::SWITCH_32K: ShowPrgBank(boardRom, 0x8000, 0x8000, prg); break;
        case P::LOW_16K:
            ShowPrgBank(boardRom, 0x8000, 0x4000, prg);
            ShowPrgBank(boardRom, 0xC000, 0x4000, lastBank);
            break;
        case P::HIGH_16K:
            ShowPrgBank(boardRom, 0x8000, 0x4000, 0);
            ShowPrgBank(boardRom, 0xC000, 0x4000, prg);
            break;
    }
    PrgSwitched();
    if (latch->ChrBank != nullptr) {
        ShowChrBank(boardRom, 0x0000, 0x2000, latch->ChrBank(value));
    } else if (latch->chrMask != 0) {
        ShowChrBank(boardRom, 0x0000, 0x2000, (value >> latch->chrShift) & latch->chrMask);
    }
    if (!board.reg[1]) return;
    bool bit = (value >> latch->mirrorBit) & 1;
    switch (latch->mirror) {
        case M::FIXED: break;
        case M::ONE_SCREEN: SetOneScreen(bit); break;
        case M::VERTICAL_WHEN_SET: ppu::state.mirroring = bit ? ppu::MIRROR_VERTICAL : ppu::MIRROR_HORIZONTAL; break;
    }
}

// No bus conflicts: the value is taken as written, whatever the ROM holds
// at the address.
void WriteLatch(uint32_t address, uint8_t value) {
    if (address < latch->first || address > latch->last) return;
    if ((address & latch->addressMask) != latch->addressMatch) return;
    board.reg[0] = value;
    board.reg[1] = 1;
    ApplyLatch();
}

void StartLatch(const LatchBoard& row) {
    latch = &row;
    bool low = row.first < 0x8000;
    StartBoard(row.variant, low ? IgnoreWrite : WriteLatch, low ? WriteLatch : nullptr);
    currentMapper.Reapply = ApplyLatch;
    ApplyLatch();
}

// States of NROM, UNROM, CNROM and AOROM from before their registers were
// kept had a block of its size alone: the latch follows from the windows
// and the arrangement restored with it.
constexpr uint32_t OLD_BLOCK_SIZE = 4;

void StartOldLatch(const LatchBoard& row, void (*adopt)(const uint8_t*)) {
    StartLatch(row);
    currentMapper.oldBlockSize = OLD_BLOCK_SIZE;
    currentMapper.AdoptOldBlock = adopt;
}

void AdoptNothing(const uint8_t*) {}
void AdoptUnrom(const uint8_t*) {
    board.reg[0] = static_cast<uint8_t>(RestoredPrgBank(0x8000, 0x4000));
    board.reg[1] = 1;
}
void AdoptCnrom(const uint8_t*) {
    board.reg[0] = static_cast<uint8_t>(RestoredChrBank(0, 0x0000, 0x2000));
    board.reg[1] = 1;
}
// Written once the arrangement is one-screen, which only a write gives.
void AdoptAorom(const uint8_t*) {
    const uint32_t mirroring = ppu::state.mirroring;
    board.reg[1] = mirroring == ppu::MIRROR_SINGLE_LOW || mirroring == ppu::MIRROR_SINGLE_HIGH;
    board.reg[0] = static_cast<uint8_t>((RestoredPrgBank(0x8000, 0x8000) & 0x0F) |
                                        (mirroring == ppu::MIRROR_SINGLE_HIGH ? 0x10 : 0));
}

}  // namespace

void InitNrom() { StartOldLatch(NROM, AdoptNothing); }
void InitUnrom() { StartOldLatch(UNROM, AdoptUnrom); }
void InitCnrom() { StartOldLatch(CNROM, AdoptCnrom); }
void InitAorom() { StartOldLatch(AOROM, AdoptAorom); }

void InitColorDreams() { StartLatch(COLOR_DREAMS); }
void InitBnrom() { StartLatch(BNROM); }
void InitGxrom() { StartLatch(GXROM); }
void InitBandai70() { StartLatch(BANDAI_70); }
void InitIrem78OneScreen() { StartLatch(IREM_78_ONE); }
void InitIrem78Vertical() { StartLatch(IREM_78_HV); }
// Without a submapper: images of Holy Diver mark themselves with the
// four-screen bit of byte 6, which the board does not have.
void InitIrem78() { StartLatch(header.mirroring == static_cast<int32_t>(ppu::MIRROR_FOUR_SCREEN) ? IREM_78_HV : IREM_78_ONE); }
void InitNina03() { StartLatch(NINA_03); }
void InitJaleco86() { StartLatch(JALECO_86); }
void InitJaleco87() { StartLatch(JALECO_87); }
void InitNina113() { StartLatch(NINA_113); }
void InitSunsoft89() { StartLatch(SUNSOFT_89); }
void InitSunsoft93() { StartLatch(SUNSOFT_93); }
void InitUn1rom() { StartLatch(UN1ROM); }
void InitJaleco140() { StartLatch(JALECO_140); }
void InitTaito152() { StartLatch(TAITO_152); }
void InitUnrom180() { StartLatch(UNROM_180); }
void InitMapper240() { StartLatch(MAPPER_240); }
void InitMapper241() { StartLatch(MAPPER_241); }

}  // namespace cart
