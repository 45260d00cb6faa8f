// The console's bus as the CPU sees it: what the CPU does in place instead
// of calling a page handler (the picture unit's data, address and mask
// ports, the first controller port, cartridge RAM), by the same inline
// functions the handlers call, and the open-bus byte. Included by the wiring
// and by the one file that instantiates the CPU on it.
#pragma once
#include <cstdint>

#include "cartridge/banks.h"
#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "input/ports.h"
#include "ppu/registers.h"

namespace machine {

// Every write to a register port or the cartridge leaves its byte on the
// data bus, where the next read of an unconnected address finds it.
inline void LatchWrite(uint8_t value) { cpu::regs.dataLatch = value; }

// The page handlers the in-place paths stand in for (wiring.cpp).
void WritePicturePage(uint32_t address, uint8_t value);
uint8_t ReadPage4(uint32_t address);
void WritePage4(uint32_t address, uint8_t value);

// A write of a picture-unit register ($2000-$3FFF, repeating every 8 bytes).
inline void WritePictureRegister(uint32_t address, uint8_t value) {
    LatchWrite(value);
    ppu::WritePpuRegister(address & 7, value);
}

struct ConsoleBus {
    // Whether writes of the data and address ports, and of the mask, are
    // done in place: their pages have their usual handler and no cartridge
    // hook watches video memory. Looked at where a run begins, since the
    // wiring and the cartridge change it only between runs. Held as the mask
    // that picks out the ports' addresses among their repeats ($E006; with
    // bit 0 added, the mask's), or 0, which picks out neither.
    static inline uint32_t portsInPlaceMask = 0;

    static void BeginRun() {
        const bool picture = cpu::WritePageHandlers[2] == WritePicturePage &&
                             cpu::WritePageHandlers[3] == WritePicturePage && !ppu::ppuAccessHook;
        portsInPlaceMask = picture ? 0xE006 : 0;
    }

    // Reads of $2000-$7FFF: cartridge RAM while its first bank is shown
    // there; the first controller port, which games poll all frame and whose
    // read needs none of the CPU's state, while page 4 has its usual handler,
    // which would read it the same way.
    static bool ReadInPlace(uint32_t address, uint8_t& value) {
        if (address >= 0x6000 && cart::ramReadsInPlace) {
            value = cpu::Sram[address & 0x1FFF];
            return true;
        }
        if (address == 0x4016 && cpu::ReadPageHandlers[4] == ReadPage4) {
            value = input::ReadPort(1);
            return true;
        }
        return false;
    }

    // Writes of $2000-$7FFF. The data and address ports, written thousands of
    // times a frame by games that fill palettes or name tables, need nothing
    // of the CPU's state; the mask likewise, unless the palette's colours must
    // follow it; the first controller port's strobe, which games write before
    // every poll, while page 4 has its usual handler, which would write it the
    // same way; cartridge RAM while its first bank is shown there, writable.
    static bool WriteInPlace(uint32_t address, uint8_t value) {
        if ((address & portsInPlaceMask) == 0x2006) {
            LatchWrite(value);
            if (address & 1)
                ppu::WriteDataPort(value);
            else
                ppu::WriteAddressPort(value);
            return true;
        }
        if ((address & (portsInPlaceMask | 1)) == 0x2001 && !ppu::MaskChangesEffects(value)) {
            LatchWrite(value);
            ppu::SetMask(value);
            return true;
        }
        if (address == 0x4016 && cpu::WritePageHandlers[4] == WritePage4) {
            LatchWrite(value);
            input::WritePortRewind(1, value);
            return true;
        }
        if (address - 0x6000 < 0x2000 && cart::ramWritesInPlace) {
            cpu::Sram[address & 0x1FFF] = value;
            return true;
        }
        return false;
    }

    // An absolute store to the data port itself, tested before anything else.
    static bool StoreToDataPort(uint32_t address, uint8_t value) {
        if (address != 0x2007 || portsInPlaceMask == 0) return false;
        LatchWrite(value);
        ppu::WriteDataPort(value);
        return true;
    }

    // Whether a write through the page handlers may have switched PRG banks:
    // at $8000 up, or $4020 up on a board with registers below $8000.
    static bool MaySwitchBanks(uint32_t address) {
        return address >= (cart::currentMapper.WriteLow ? 0x4020u : 0x8000u);
    }

    static bool CartRamReadsInPlace() { return cart::ramReadsInPlace; }

    // The picture unit's status register, $2002 and its repeats: the one
    // register a waiting loop may read again and again.
    static bool IsStatusRead(uint32_t address) { return (address & 0xE007) == 0x2002; }
    static uint8_t Status() { return ppu::state.status; }
    static bool StatusReadChangesNothing() { return ppu::StatusReadChangesNothing(); }
};

}  // namespace machine
