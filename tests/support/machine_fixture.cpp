#include "support/machine_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "apu/registers.h"
#include "cartridge/banks.h"
#include "cartridge/mapper.h"
#include "cartridge/rom_image.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "machine/frame.h"
#include "core/host.h"
#include "input/ports.h"
#include "ppu/registers.h"
#include "ppu/renderer.h"
#include "sound/stream.h"

namespace testing_support {

void ResetMachine() {
    host::InstallDefaultHost();
    machine::InitMachine();
    cpu::regs = {};
    cpu::regs.s = 0xFF;
    cpu::cycleBudget = 0;
    cpu::traceHook = nullptr;
    std::memset(cpu::workRam, 0, sizeof cpu::workRam);
    std::memset(cpu::Sram, 0, sizeof cpu::Sram);
    std::memset(cpu::PrgBankTable, 0, sizeof cpu::PrgBankTable);
    ppu::ClearPpu();
    ppu::state.readBuffer = 0;
    ppu::state.spriteZeroPending = 0;
    ppu::chrRamEnabled = 0;
    ppu::chrRamFirst = ppu::chrRamEnd = 0;
    cart::header = {};
    cart::currentMapper = {cart::IgnoreWrite, cart::NoLineWork, nullptr};
    cart::ShowDefaultCartRam();
    ppu::ppuAccessHook = nullptr;
    ppu::MapChrAddress = cart::PlainChrAddress;
    // No frame buffer: a test that draws sets its own up.
    ppu::frameBuffer = {};
    ppu::SetUpRenderer(0);
    cart::currentMapper = {cart::IgnoreWrite, cart::NoLineWork, nullptr};
    input::readPosition[0] = input::readPosition[1] = 0;
    machine::gameLoaded = false;
    machine::paused = false;
    apu::soundSettings = apu::DEFAULT_SOUND_SETTINGS;
    apu::ClearSoundState();
    sound::ReleaseSoundOutput();
}

std::vector<uint8_t> BuildImage(const RomLayout& layout) {
    size_t trainer = layout.trainer ? 512 : 0;
    size_t prg = static_cast<size_t>(layout.prgBanks) * 16384;
    size_t chr = static_cast<size_t>(layout.chrBanks) * 8192;
    std::vector<uint8_t> bytes(16 + trainer + prg + chr, 0);
    const uint8_t header[8] = {'N', 'E', 'S', 0x1A, static_cast<uint8_t>(layout.prgBanks),
                               static_cast<uint8_t>(layout.chrBanks), layout.flags6, layout.flags7};
    std::memcpy(bytes.data(), header, sizeof header);
    // Counts beyond a byte need an NES 2.0 header: byte 9 holds their high nibbles.
    if (layout.prgBanks > 255 || layout.chrBanks > 255) {
        bytes[7] = static_cast<uint8_t>((bytes[7] & 0xF3) | 0x08);
        bytes[9] = static_cast<uint8_t>((layout.prgBanks >> 8 & 0x0F) | (layout.chrBanks >> 8 & 0x0F) << 4);
    }
    std::memset(bytes.data() + 16, 0x55, trainer);
    std::memset(bytes.data() + 16 + trainer, layout.prgFill, prg);
    std::memset(bytes.data() + 16 + trainer + prg, layout.chrFill, chr);
    return bytes;
}

void SetResetVector(std::vector<uint8_t>& image, uint16_t address) {
    // The vector is the last bank's bytes $3FFC-$3FFD.
    size_t prgEnd = 16 + static_cast<size_t>(image[4]) * 16384 + ((image[6] & 4) ? 512 : 0);
    image[prgEnd - 4] = static_cast<uint8_t>(address);
    image[prgEnd - 3] = static_cast<uint8_t>(address >> 8);
}

void MachineTest::SetUp() {
    ResetMachine();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    scratch = std::filesystem::temp_directory_path() / ("quivela-test-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    machine::startDirectory = scratch.string();
}

void MachineTest::TearDown() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

std::string MachineTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path = scratch / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::vector<uint8_t> MachineTest::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
