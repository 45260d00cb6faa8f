// Helpers shared by the mapper tests: a game loaded from an image whose bank
// placement can be read back, and the banks the CPU and the PPU see.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/mapper.h"
#include "cartridge/rom_image.h"
#include "core/address_space.h"
#include "machine/frame.h"
#include "ppu/registers.h"
#include "support/machine_fixture.h"

namespace mapper_test {

// A bank seen through a window that is not one whole, aligned bank of the
// window's size.
constexpr int TORN = -1;

class MapperTest : public testing_support::MachineTest {
protected:
    // Loads a game as the program does, from an image of `prgBanks` 16 KB and
    // `chrBanks` 8 KB banks for mapper `number`, with header byte 6 bits
    // 0-3 from `flags6Low`, and an NES 2.0 header naming `submapper` when
    // it is not negative. Every PRG byte holds the number of its 4 KB page
    // and every CHR byte the number of its 1 KB bank, so a wrong offset shows.
    // `ramSizes` are NES 2.0 header bytes 10 (PRG RAM and battery-backed PRG
    // RAM) and 11 (CHR RAM), for an NES 2.0 header.
    void Load(int number, int prgBanks, int chrBanks, uint8_t flags6Low = 0, int submapper = -1,
              uint16_t ramSizes = 0) {
        std::vector<uint8_t> bytes = Image(number, prgBanks, chrBanks, flags6Low, submapper, ramSizes);
        ASSERT_EQ(machine::LoadGame(WriteFile("Mapper" + std::to_string(number) + ".nes", bytes)), cart::LOAD_OK);
    }

    // The image Load loads.
    static std::vector<uint8_t> Image(int number, int prgBanks, int chrBanks, uint8_t flags6Low, int submapper,
                                      uint16_t ramSizes = 0) {
        testing_support::RomLayout layout;
        layout.prgBanks = prgBanks;
        layout.chrBanks = chrBanks;
        layout.flags6 = static_cast<uint8_t>((number & 0x0F) << 4 | (flags6Low & 0x0F));
        layout.flags7 = static_cast<uint8_t>((number & 0xF0) | (submapper >= 0 ? 0x08 : 0));
        std::vector<uint8_t> bytes = testing_support::BuildImage(layout);
        if (submapper >= 0) {
            bytes[8] = static_cast<uint8_t>(submapper << 4 | (number >> 8 & 0x0F));
            bytes[10] = static_cast<uint8_t>(ramSizes >> 8);
            bytes[11] = static_cast<uint8_t>(ramSizes);
        }
        size_t prgSize = static_cast<size_t>(prgBanks) * cart::PRG_BANK_SIZE;
        for (size_t i = 0; i < prgSize; ++i) bytes[16 + i] = static_cast<uint8_t>(i >> 12);
        for (size_t i = 0; i < static_cast<size_t>(chrBanks) * cart::CHR_BANK_SIZE; ++i)
            bytes[16 + prgSize + i] = static_cast<uint8_t>(i >> 10);
        return bytes;
    }

    // The current mapper's state block, byte for byte as save states store it.
    std::vector<uint8_t> StateBytes() {
        const uint32_t* block = cart::currentMapper.stateBlock;
        if (block == nullptr) return {};
        std::vector<uint8_t> bytes(*block);
        std::memcpy(bytes.data(), block, bytes.size());
        return bytes;
    }
    uint32_t StateWord(size_t offset) {
        std::vector<uint8_t> bytes = StateBytes();
        uint32_t word = 0;
        if (offset + 4 <= bytes.size()) std::memcpy(&word, bytes.data() + offset, 4);
        return word;
    }
    uint8_t StateByte(size_t offset) {
        std::vector<uint8_t> bytes = StateBytes();
        return offset < bytes.size() ? bytes[offset] : 0xEE;
    }
};

// Loads an MMC1 register: five writes to `address`, bit 0 of `value` first.
// The other bits of each write are set (bit 7 excepted) to show that only
// bit 0 counts.
inline void LoadMmc1Register(uint32_t address, uint8_t value) {
    for (int bit = 0; bit < 5; ++bit) cpu::CpuWrite(address, static_cast<uint8_t>(0x7E | ((value >> bit) & 1)));
}

// The PRG banks of `size` bytes shown at $8000-$FFFF, window by window, as
// numbers of `size`-byte banks of the image: every byte of a window must come
// from one aligned bank, in order, or the window reads TORN.
inline std::vector<int> VisiblePrgBanks(uint32_t size) {
    std::vector<int> banks;
    for (uint32_t window = 0x8000; window < 0x10000; window += size) {
        uint32_t base = cpu::PrgOffset(window);
        bool whole = base % size == 0;
        for (uint32_t at = 0; at < size && whole; at += 0x400) {
            whole = cpu::PrgOffset(window + at) == base + at && cpu::PrgOffset(window + at + 0x3FF) == base + at + 0x3FF;
        }
        banks.push_back(whole ? static_cast<int>(base / size) : TORN);
    }
    return banks;
}

// The CHR banks of `size` bytes shown at pattern addresses $0000-$1FFF, as
// for VisiblePrgBanks.
inline std::vector<int> VisibleChrBanks(uint32_t size) {
    std::vector<int> banks;
    for (uint32_t window = 0; window < 0x2000; window += size) {
        uint32_t base = ppu::MapChrAddress(window);
        bool whole = base % size == 0;
        for (uint32_t at = 0; at < size && whole; at += 0x400) {
            whole = ppu::MapChrAddress(window + at) == base + at &&
                    ppu::MapChrAddress(window + at + 0x3FF) == base + at + 0x3FF;
        }
        banks.push_back(whole ? static_cast<int>(base / size) : TORN);
    }
    return banks;
}

}  // namespace mapper_test
