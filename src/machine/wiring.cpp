#include "machine/wiring.h"

#include "apu/registers.h"
#include "cartridge/banks.h"
#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "input/ports.h"
#include "machine/bus.h"
#include "ppu/registers.h"

namespace machine {

namespace {

// Registers are global records, so the CPU's registers are already in
// CpuRegisters whenever a handler calls into another unit; a write of a
// register or the cartridge also leaves its byte on the bus (LatchWrite).

uint8_t ReadWorkRam(uint32_t address) { return cpu::workRam[address & 0x7FF]; }
void WriteWorkRam(uint32_t address, uint8_t value) { cpu::workRam[address & 0x7FF] = value; }

// The eight PPU registers repeat every 8 bytes through $3FFF.
uint8_t ReadPpu(uint32_t address) { return ppu::ReadPpuRegister(address & 7); }

// $4000-$401F, by register number address AND $1F.
uint8_t ReadOpenBus40(uint32_t) { return 0x40; }
uint8_t ReadStatus(uint32_t) { return apu::ReadSoundStatus(); }
uint8_t ReadPort1(uint32_t) { return input::ReadPort(1); }
uint8_t ReadPort2(uint32_t) { return input::ReadPort(2); }

void WriteSound(uint32_t reg, uint8_t value) { apu::WriteSoundRegister(reg, value); }
void WriteDma(uint32_t, uint8_t value) { ppu::WriteSpriteDma(value); }
void WritePort1(uint32_t, uint8_t value) { input::WritePortRewind(1, value); }
// $4017 rewinds port 2 only: the sound unit sees nothing of it.
void WritePort2(uint32_t, uint8_t value) { input::WritePortRewind(2, value); }
void IgnoreRegister(uint32_t, uint8_t) {}

using R = cpu::ReadHandler;
using W = cpu::WriteHandler;
constexpr R REGISTER_READS[32] = {
//  0             1             2             3             4             5             6             7
    ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40,  // $4000
    ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40,  // $4008
    ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadStatus,    ReadPort1,     ReadPort2,      // $4010
    ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40, ReadOpenBus40,  // $4018
};
constexpr W REGISTER_WRITES[32] = {
//  0               1               2               3               4               5               6               7
    WriteSound,     WriteSound,     WriteSound,     WriteSound,     WriteSound,     WriteSound,     WriteSound,     WriteSound,      // $4000
    WriteSound,     WriteSound,     WriteSound,     WriteSound,     WriteSound,     WriteSound,     WriteSound,     WriteSound,      // $4008
    WriteSound,     WriteSound,     WriteSound,     WriteSound,     WriteDma,       WriteSound,     WritePort1,     WritePort2,      // $4010
    IgnoreRegister, IgnoreRegister, IgnoreRegister, IgnoreRegister, IgnoreRegister, IgnoreRegister, IgnoreRegister, IgnoreRegister,  // $4018
};

// $4020-$5FFF: only a board's registers, on the boards that have them.
void WriteCartridgeLow(uint32_t address, uint8_t value) {
    if (cart::currentMapper.WriteLow) cart::currentMapper.WriteLow(address, value);
}

// $4020-$5FFF: a board's registers, on the boards that have readable ones;
// elsewhere nothing answers and a read gives `unconnected`.
uint8_t ReadExpansionArea(uint32_t address, uint8_t unconnected) {
    if (cart::currentMapper.ReadExpansion) return cart::currentMapper.ReadExpansion(address);
    return unconnected;
}

uint8_t ReadPage5(uint32_t address) { return ReadExpansionArea(address, 0x50); }


uint8_t ReadPrg(uint32_t address) { return cpu::PrgMemory[cpu::PrgOffset(address)]; }
void WriteMapper(uint32_t address, uint8_t value) {
    LatchWrite(value);
    cart::currentMapper.WriteRegister(address, value);
}

constexpr R PAGE_READS[16] = {
    ReadWorkRam, ReadWorkRam, ReadPpu, ReadPpu, ReadPage4, ReadPage5, cart::ReadCartRam, cart::ReadCartRam,  // $0000-$7FFF
    ReadPrg,     ReadPrg,     ReadPrg, ReadPrg, ReadPrg,   ReadPrg,   ReadPrg,  ReadPrg,   // $8000-$FFFF
};
// The CPU does some accesses of pages 2, 3, 4, 6 and 7 in place, as their
// handlers here would (see bus.h). Cartridge RAM (pages 6 and 7) is the
// cartridge's: the bank its board shows, the board's own reader, or none.
constexpr W PAGE_WRITES[16] = {
    WriteWorkRam, WriteWorkRam, WritePicturePage,  WritePicturePage,  WritePage4,  WriteCartridgeLow, cart::WriteCartRam, cart::WriteCartRam,  // $0000-$7FFF
    WriteMapper,  WriteMapper,  WriteMapper,       WriteMapper,       WriteMapper, WriteMapper,       WriteMapper,        WriteMapper,         // $8000-$FFFF
};

}  // namespace

// Page 4: the registers below $4020; above, a board's registers or nothing,
// which reads as $40.
uint8_t ReadPage4(uint32_t address) {
    // The first controller port before the table: games poll it all frame.
    if (address == 0x4016) return input::ReadPort(1);
    if (address < 0x4020) return REGISTER_READS[address & 0x1F](address & 0x1F);
    return ReadExpansionArea(address, 0x40);
}
void WritePage4(uint32_t address, uint8_t value) {
    if (address >= 0x4020) {
        WriteCartridgeLow(address, value);
        return;
    }
    LatchWrite(value);
    REGISTER_WRITES[address & 0x1F](address & 0x1F, value);
}
void WritePicturePage(uint32_t address, uint8_t value) { WritePictureRegister(address, value); }

void WireAddressSpace() {
    for (int page = 0; page < 16; ++page) {
        cpu::ReadPageHandlers[page] = PAGE_READS[page];
        cpu::WritePageHandlers[page] = PAGE_WRITES[page];
    }
}

}  // namespace machine
