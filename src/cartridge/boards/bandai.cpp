// Bandai FCG-1/2 and LZ93D50 (mappers 16 and 159): registers repeated every
// 16 bytes, at $6000-$7FFF on the FCG boards and at $8000-$FFFF on the
// LZ93D50 ones:
//
//   $x0-$x7  1 KB CHR banks at $0000-$1C00
//   $x8      16 KB PRG bank at $8000 (bits 0-3); the last bank at $C000
//   $x9      bits 0-1 mirroring (vertical, horizontal, one-screen low, high)
//   $xA      bit 0 enables the counter; acknowledges; on the LZ93D50 also
//            loads the counter from its latch
//   $xB/$xC  low/high byte of the counter (FCG) or of its latch (LZ93D50)
//   $xD      LZ93D50 with an EEPROM: bit 5 the serial clock, bit 6 the data
//            the chip drives, bit 7 set to let the EEPROM drive the data line
//
// The counter counts down once per CPU cycle while enabled; the cycle that
// brings it to 0 interrupts, and it counts on through $FFFF. It is counted
// at the end of each slice of CPU time, so the interrupt comes at the end of
// the slice in which it reaches 0; the board holds the line until the game
// acknowledges.
//
//   16 submapper 4  FCG-1/2: registers at $6000 only, no EEPROM
//   16 submapper 5  LZ93D50 with a 24C02 (256 bytes)
//   16              both ranges ($6000 as the FCG, $8000 as the LZ93D50),
//                   with a 24C02
//   159             LZ93D50 with a 24C01 (128 bytes)
//
// A read of $6000-$7FFF on a board with an EEPROM gives the data line in
// bit 4 (the other bits as the address's high byte, the bus's last value).
// The EEPROM is a serial (I2C) memory driven bit by bit through $xD: a
// start (data falling while the clock is high), eight bits on rising clock
// edges, an acknowledge the memory drives low in the ninth clock, a stop
// (data rising while the clock is high). The 24C02 takes a device byte
// ($A0 to write, $A1 to read), then for a write the word address and data
// bytes (eight-byte pages), each acknowledged; a read sends bytes from the
// current address, most significant bit first, for as long as the game
// acknowledges them. The 24C01 takes one byte of the word address (seven
// bits) and the read bit, least significant bit first, then data the same
// way (four-byte pages). Writes take effect at once, with no write cycle.
// Its bytes are the game's battery file.
//
// Block registers: reg[0-7] CHR, reg[8] PRG, reg[9] mirroring, reg[10] the
// counter's enable, reg[11-12] the LZ93D50's latch (low, high), reg[13] the
// last $xD value. The EEPROM and its serial state follow the block.
#include <cstddef>
#include <cstring>

#include "cartridge/banks.h"
#include "cartridge/boards/boards.h"
#include "cartridge/mapper.h"
#include "ppu/registers.h"

namespace cart {
namespace {

enum Phase : uint8_t {
    IDLE,         // waiting for a start
    DEVICE,       // 24C02: receiving the device byte
    WORD,         // 24C02: receiving the word address
    WRITE,        // receiving data bytes
    READ,         // sending data bytes
    ADDRESS_C01,  // 24C01: receiving the word address and the read bit
    PHASE_COUNT,
};

// Kept in the state after the board block, byte for byte.
struct EepromState {
    uint8_t phase;    // a Phase
    uint8_t next;     // the Phase after the acknowledge clock
    uint8_t bits;     // clocks of the current byte: 0-8 data, 9 the acknowledge
    uint8_t shift;    // the byte being received or sent
    uint8_t address;  // the current word address
    uint8_t output;   // 1 while the memory releases the data line, 0 while it pulls it low
    uint8_t clock;    // the clock line as last written
    uint8_t data;     // the data line as last seen
    uint8_t acked;    // the game acknowledged the byte just sent
    uint8_t reserved[3];
    uint8_t memory[256];
};
static_assert(sizeof(EepromState) == 268);
static_assert(offsetof(EepromState, phase) == 0);
static_assert(offsetof(EepromState, next) == 1);
static_assert(offsetof(EepromState, bits) == 2);
static_assert(offsetof(EepromState, shift) == 3);
static_assert(offsetof(EepromState, address) == 4);
static_assert(offsetof(EepromState, output) == 5);
static_assert(offsetof(EepromState, clock) == 6);
static_assert(offsetof(EepromState, data) == 7);
static_assert(offsetof(EepromState, acked) == 8);
static_assert(offsetof(EepromState, reserved) == 9);
static_assert(offsetof(EepromState, memory) == 12);
static_assert(sizeof(EepromState) <= BOARD_EXTRA_SIZE);

struct BandaiKind {
    uint32_t variant;
    bool fcgRange, lzRange;  // registers at $6000-$7FFF (FCG) and $8000-$FFFF (LZ93D50)
    uint32_t eepromSize;     // 0, 128 (24C01) or 256 (24C02)
};

//                                    variant  FCG    LZ93D50  EEPROM
constexpr BandaiKind FCG            = {4,      true,  false,   0};
constexpr BandaiKind LZ93D50_24C02  = {5,      false, true,    256};
constexpr BandaiKind BANDAI_16      = {0,      true,  true,    256};
constexpr BandaiKind LZ93D50_24C01  = {0,      false, true,    128};

const BandaiKind* kind;

EepromState& Eeprom() { return *reinterpret_cast<EepromState*>(boardStorage.extra); }

bool SmallEeprom() { return kind->eepromSize == 128; }

// --- The banks ---

void ApplyBandai() {
    const uint8_t* r = board.reg;
    ShowPrgBank(boardRom, 0x8000, 0x4000, r[8] & 0x0Fu);
    ShowPrgBank(boardRom, 0xC000, 0x4000, PrgImageSize(boardRom) / PRG_BANK_SIZE - 1);
    PrgSwitched();
    for (uint32_t k = 0; k < 8; ++k) ShowChrBank(boardRom, k * 0x400, 0x400, r[k]);
    static constexpr uint32_t MODES[4] = {ppu::MIRROR_VERTICAL, ppu::MIRROR_HORIZONTAL, ppu::MIRROR_SINGLE_LOW,
                                          ppu::MIRROR_SINGLE_HIGH};
    ppu::state.mirroring = MODES[r[9] & 3u];
}

// --- The serial EEPROM ---

void Acknowledge(Phase next) {
    EepromState& e = Eeprom();
    e.output = 0;
    e.next = next;
}

// The byte just received (at the falling clock edge after its eighth bit).
void ByteReceived() {
    EepromState& e = Eeprom();
    uint32_t mask = kind->eepromSize - 1;
    switch (e.phase) {
        case DEVICE:
            if ((e.shift & 0xF0) != 0xA0) {
                e.phase = IDLE;  // another device: no answer
                return;
            }
            Acknowledge((e.shift & 1) ? READ : WORD);
            return;
        case WORD:
            e.address = static_cast<uint8_t>(e.shift & mask);
            Acknowledge(WRITE);
            return;
        case ADDRESS_C01:
            e.address = static_cast<uint8_t>(e.shift & 0x7F);
            Acknowledge((e.shift & 0x80) ? READ : WRITE);
            return;
        case WRITE: {
            e.memory[e.address & mask] = e.shift;
            // The address steps within its page: 4 bytes on the 24C01, 8 on the 24C02.
            uint32_t page = SmallEeprom() ? 3 : 7;
            e.address = static_cast<uint8_t>((e.address & ~page) | ((e.address + 1) & page));
            Acknowledge(WRITE);
            return;
        }
        default:
            return;
    }
}

// The bit of the byte being sent that goes out at clock `bit` (0-7).
uint8_t SentBit(uint32_t bit) {
    const EepromState& e = Eeprom();
    return static_cast<uint8_t>(SmallEeprom() ? (e.shift >> bit) & 1 : (e.shift >> (7 - bit)) & 1);
}

void LoadByteToSend() {
    EepromState& e = Eeprom();
    e.shift = e.memory[e.address & (kind->eepromSize - 1)];
    e.output = SentBit(0);
}

void RisingClock(uint8_t line) {
    EepromState& e = Eeprom();
    if (e.phase == IDLE) return;
    if (e.bits == 8) {  // the acknowledge clock
        if (e.phase == READ) e.acked = line == 0;
        e.bits = 9;
        return;
    }
    if (e.bits > 8) return;
    if (e.phase != READ) {
        e.shift = SmallEeprom() ? static_cast<uint8_t>(e.shift >> 1 | line << 7)
                                : static_cast<uint8_t>(e.shift << 1 | line);
    }
    ++e.bits;
}

void FallingClock() {
    EepromState& e = Eeprom();
    if (e.phase == IDLE) return;
    if (e.phase == READ) {
        if (e.bits >= 1 && e.bits < 8) {
            e.output = SentBit(e.bits);
        } else if (e.bits == 8) {
            e.output = 1;  // the game acknowledges
        } else if (e.bits == 9) {
            e.bits = 0;
            if (!e.acked) {
                e.phase = IDLE;  // no acknowledge: the read ends, a stop follows
                return;
            }
            e.address = static_cast<uint8_t>((e.address + 1) & (kind->eepromSize - 1));
            LoadByteToSend();
        }
        return;
    }
    if (e.bits == 8) {
        ByteReceived();
    } else if (e.bits == 9) {
        e.output = 1;
        e.bits = 0;
        e.shift = 0;
        e.phase = e.next;
        if (e.phase == READ) LoadByteToSend();
    }
}

// A write of $xD: the lines as the chip drives them now.
void WriteEepromLines(uint8_t value) {
    EepromState& e = Eeprom();
    uint8_t clock = (value >> 5) & 1;
    // The data line: the chip's bit 6, or released (high) when bit 7 lets the
    // memory drive it; either side pulls it low.
    uint8_t line = static_cast<uint8_t>(((value & 0x80) ? 1 : (value >> 6) & 1) & e.output);
    uint8_t driven = (value & 0x80) ? 1 : (value >> 6) & 1;
    if (e.clock && clock && driven != e.data) {
        if (!driven) {  // start
            e.phase = SmallEeprom() ? ADDRESS_C01 : DEVICE;
            e.bits = 0;
            e.shift = 0;
            e.output = 1;
        } else {  // stop
            e.phase = IDLE;
            e.output = 1;
        }
    } else if (!e.clock && clock) {
        RisingClock(line);
    } else if (e.clock && !clock) {
        FallingClock();
    }
    e.clock = clock;
    e.data = driven;
}

uint8_t ReadBandaiLow(uint32_t address) {
    const EepromState& e = Eeprom();
    uint8_t driven = (board.reg[13] & 0x80) ? 1 : (board.reg[13] >> 6) & 1;
    uint8_t line = driven & e.output;
    return static_cast<uint8_t>(((address >> 8) & 0xEF) | line << 4);
}

bool EepromPossible(const uint8_t* extra) {
    EepromState e;
    std::memcpy(&e, extra, sizeof e);
    return e.phase < PHASE_COUNT && e.next < PHASE_COUNT && e.bits <= 9 && e.output <= 1 && e.clock <= 1 &&
           e.data <= 1 && e.acked <= 1 && e.reserved[0] == 0 && e.reserved[1] == 0 && e.reserved[2] == 0;
}

// --- Registers and the counter ---

void WriteRegister(uint32_t address, uint8_t value, bool lz93d50) {
    uint32_t reg = address & 0x0F;
    switch (reg) {
        case 0xA:
            board.reg[10] = value & 1u;
            board.irq = 0;
            if (lz93d50) board.counter = board.reg[11] | static_cast<uint32_t>(board.reg[12]) << 8;
            return;
        case 0xB:
        case 0xC:
            if (lz93d50) {
                board.reg[reg == 0xB ? 11 : 12] = value;
            } else if (reg == 0xB) {
                board.counter = (board.counter & 0xFF00) | value;
            } else {
                board.counter = (board.counter & 0x00FF) | static_cast<uint32_t>(value) << 8;
            }
            return;
        case 0xD:
            board.reg[13] = value;
            if (kind->eepromSize != 0) WriteEepromLines(value);
            return;
        case 0xE:
        case 0xF:
            return;
        default:  // $x0-$x9
            board.reg[reg] = value;
            ApplyBandai();
            return;
    }
}

void WriteBandaiHigh(uint32_t address, uint8_t value) {
    if (kind->lzRange) WriteRegister(address, value, true);
}

void WriteBandaiLow(uint32_t address, uint8_t value) {
    if (kind->fcgRange && address >= 0x6000) WriteRegister(address, value, false);
}

void CountBandai(int32_t cycles) {
    if (board.reg[10] & 1) {
        uint32_t c = static_cast<uint32_t>(cycles);
        uint32_t toZero = board.counter == 0 ? 0x10000 : board.counter;
        if (c >= toZero) {
            board.irq = IRQ_PENDING;
            board.counter = (0x10000 - (c - toZero) % 0x10000) & 0xFFFF;
        } else {
            board.counter = (board.counter - c) & 0xFFFF;  // from 0 it goes on at $FFFF
        }
    }
    HoldIrqLine();
}

bool BandaiCountersPossible(const BoardState& block) { return block.counter <= 0xFFFF && block.prescaler == 0; }

void StartBandai(const BandaiKind& row) {
    kind = &row;
    StartBoard(row.variant, kind->lzRange ? WriteBandaiHigh : IgnoreWrite, kind->fcgRange ? WriteBandaiLow : nullptr,
               BandaiCountersPossible);
    for (uint8_t k = 0; k < 8; ++k) board.reg[k] = k;
    board.reg[9] = ppu::state.mirroring == ppu::MIRROR_HORIZONTAL ? 1 : 0;
    currentMapper.CountCycles = CountBandai;
    if (row.eepromSize != 0) {
        EepromState& e = Eeprom();
        e.output = 1;
        e.clock = 1;
        e.data = 1;
        // The battery file holds the EEPROM's bytes.
        std::memcpy(e.memory, image.batteryImage, row.eepromSize);
        ExtendBoardState(sizeof(EepromState), EepromPossible);
        currentMapper.ReadLow = ReadBandaiLow;
        currentMapper.batteryMemory = e.memory;
        currentMapper.batterySize = row.eepromSize;
    }
    ApplyBandai();
}

}  // namespace

void InitBandaiFcg() { StartBandai(FCG); }
void InitBandaiLz93d50() { StartBandai(LZ93D50_24C02); }
void InitBandai16() { StartBandai(BANDAI_16); }
void InitBandai159() { StartBandai(LZ93D50_24C01); }

}  // namespace cart
