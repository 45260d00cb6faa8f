// The CPU's address space: RAM mirrors, register dispatch, the unconnected
// area, cartridge RAM, the PRG mapping and writes to the mapper.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/mapper.h"
#include "cartridge/rom_image.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "input/ports.h"
#include "ppu/registers.h"
#include "support/machine_fixture.h"

namespace {

using cpu::CpuRead;
using cpu::CpuWrite;
using cpu::regs;

// Formats an address for trace messages as $ followed by four or more upper-case hex digits, e.g.
// 0x2002 gives $2002.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "$%04X", static_cast<unsigned>(value));
    return text;
}

// Records every (address, value) handed to the mapper hook, in call order. Tests that install
// RecordMapperWrite check that it stays empty or matches their writes.
std::vector<std::pair<uint32_t, uint8_t>> mapperWrites;
void RecordMapperWrite(uint32_t address, uint8_t value) { mapperWrites.push_back({address, value}); }

// Starts from a reset machine and an empty write record. Loops also call it so each case starts
// over.
void FreshMachine() {
    testing_support::ResetMachine();
    mapperWrites.clear();
}

class AddressSpaceTest : public ::testing::Test {
protected:
    void SetUp() override { FreshMachine(); }
};

// Appends the object's raw bytes, so whole arrays and structs such as ppu::state compare byte for
// byte.
template <class T>
void Append(std::vector<uint8_t>& out, const T& object) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&object);
    out.insert(out.end(), bytes, bytes + sizeof object);
}

// Everything a CPU write could disturb, as one comparable byte string.
std::vector<uint8_t> MachineState(bool includeDataLatch) {
    // With includeDataLatch false the latch is left out, for tests whose writes may set it.
    std::vector<uint8_t> out;
    Append(out, cpu::workRam);
    Append(out, cpu::Sram);
    Append(out, cpu::PrgMemory);
    Append(out, cpu::PrgBankTable);
    Append(out, ppu::state);
    Append(out, ppu::oam);
    Append(out, ppu::nameTableRam);
    Append(out, ppu::paletteRam);
    Append(out, input::readPosition);
    Append(out, input::portBytes);
    Append(out, cpu::cycleBudget);
    // The register fields go in one at a time, so only these fields, pc and optionally the latch
    // are compared, not the rest of regs.
    for (uint8_t field : {regs.a, regs.x, regs.y, regs.s, regs.p, regs.carry, regs.zero, regs.irqDisable,
                          regs.decimal, regs.breakBit, regs.overflow, regs.negative})
        out.push_back(field);
    Append(out, regs.pc);
    if (includeDataLatch) out.push_back(regs.dataLatch);
    return out;
}

// A state in which most things are not at their reset values, so that a
// stray write that zeroes something shows.
void DisturbMachine() {
    // Fills each array with its own index-based pattern, so a write landing in the wrong array or
    // cell changes the snapshot.
    for (uint32_t i = 0; i < cpu::WORK_RAM_SIZE; ++i) cpu::workRam[i] = static_cast<uint8_t>(i * 3 + 1);
    for (uint32_t i = 0; i < cpu::SRAM_SIZE; ++i) cpu::Sram[i] = static_cast<uint8_t>(i * 5 + 2);
    for (uint32_t i = 0; i < 0x8000; ++i) cpu::PrgMemory[i] = static_cast<uint8_t>(i * 7 + 3);
    ppu::state.vramAddress = 0x2345;
    ppu::state.tempAddress = 0x1234;
    ppu::state.writeToggle = 1;
    ppu::state.status = 0xC0;
    ppu::state.oamAddress = 0x44;
    input::readPosition[0] = 3;
    input::readPosition[1] = 5;
    regs.a = 0x11;
    regs.x = 0x22;
    regs.y = 0x33;
    regs.pc = 0x8765;
    regs.dataLatch = 0x5A;
    cpu::cycleBudget = 77;
}

// ---------------------------------------------------------------------------
// Work RAM
// ---------------------------------------------------------------------------

TEST_F(AddressSpaceTest, WorkRamRepeatsEvery2K) {
    // Each case gives an address to write and three others that must read back the same value. The
    // three are the other copies of address & 0x7FF within $0000-$1FFF; e.g. 0x1234 maps to cell
    // 0x234, with mirrors at $0234, $0A34 and $1A34.
    struct Case {
        uint16_t written;
        std::vector<uint16_t> mirrors;
    };
    const std::vector<Case> cases = {
        {0x0801, {0x0001, 0x1001, 0x1801}},
        {0x0000, {0x0800, 0x1000, 0x1800}},
        {0x1FFF, {0x07FF, 0x0FFF, 0x17FF}},
        {0x1234, {0x0234, 0x0A34, 0x1A34}},
    };
    // A new value per case, so a leftover from the previous case cannot pass.
    uint8_t value = 0x90;
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.written));
        ++value;
        CpuWrite(c.written, value);
        EXPECT_EQ(cpu::workRam[c.written & 0x7FF], value);
        EXPECT_EQ(CpuRead(c.written), value);
        for (uint16_t mirror : c.mirrors) EXPECT_EQ(CpuRead(mirror), value) << Hex(mirror);
    }
    EXPECT_EQ(regs.dataLatch, 0) << "RAM writes do not reach the data latch";
}

// After the 4-cycle store, 3 cycles remain, so the 4-cycle load still runs and the budget ends at
// -1.
TEST_F(AddressSpaceTest, InstructionsSeeTheSameMirrors) {
    // STA $0801; LDX $1801
    std::vector<uint8_t> code = {0x8D, 0x01, 0x08, 0xAE, 0x01, 0x18};
    std::memcpy(cpu::PrgMemory, code.data(), code.size());
    regs.pc = 0x8000;
    regs.a = 0x6B;
    cpu::RunCpu(7);  // 4 + 4 cycles
    EXPECT_EQ(regs.pc, 0x8006u);
    EXPECT_EQ(regs.x, 0x6B);
    EXPECT_EQ(cpu::workRam[0x001], 0x6B);
}

// ---------------------------------------------------------------------------
// The picture unit's registers repeat every 8 bytes through $3FFF
// ---------------------------------------------------------------------------

TEST_F(AddressSpaceTest, StatusReadsAtEveryMirrorOf2002) {
    // Visits $2002, $200A and every eighth address after them, up to $3FFA.
    for (uint32_t address = 0x2002; address < 0x4000; address += 8) {
        SCOPED_TRACE(Hex(address));
        ppu::state.status = 0xC0;
        ppu::state.writeToggle = 1;
        EXPECT_EQ(CpuRead(address), 0xC0);
        // Reading clears bit 7 (0xC0 becomes 0x40) and resets the write toggle set just above.
        EXPECT_EQ(ppu::state.status, 0x40) << "reading the status ends vertical blank";
        EXPECT_EQ(ppu::state.writeToggle, 0);
    }
}

TEST_F(AddressSpaceTest, ControlWritesAtEveryMirrorOf2000) {
    for (uint32_t address = 0x2000; address < 0x4000; address += 8) {
        SCOPED_TRACE(Hex(address));
        // address >> 3 cut to 8 bits gives each mirror its own value: $2000 writes 0x00, $2008
        // writes 0x01, and $3FF8 writes 0xFF.
        const uint8_t value = static_cast<uint8_t>(address >> 3);
        CpuWrite(address, value);
        EXPECT_EQ(ppu::state.control, value);
        EXPECT_EQ(regs.dataLatch, value);
    }
    // 0x84 sets bit 2, which makes the video address step by 32.
    CpuWrite(0x2008, 0x84);
    EXPECT_EQ(ppu::state.control, 0x84);
    EXPECT_EQ(ppu::state.addressIncrement, 32);
}

TEST_F(AddressSpaceTest, EachMirrorReachesItsOwnRegister) {
    // $3FFA reads the status, not any neighbour.
    ppu::state.status = 0x80;
    ppu::state.readBuffer = 0x17;
    EXPECT_EQ(CpuRead(0x3FFA), 0x80);

    // The top mirror of every writable register.
    CpuWrite(0x3FF9, 0x1E);  // mask
    EXPECT_EQ(ppu::state.mask, 0x1E);
    CpuWrite(0x3FFB, 0x10);  // sprite memory address
    EXPECT_EQ(ppu::state.oamAddress, 0x10);
    // Each data write stores at oamAddress and then advances it by one.
    CpuWrite(0x3FFC, 0xAB);  // sprite memory data
    EXPECT_EQ(ppu::oam[0x10], 0xAB);
    EXPECT_EQ(ppu::state.oamAddress, 0x11);
    // The first write is the high byte and the second the low byte: 0x21 then 0x08 give $2108.
    CpuWrite(0x3FFE, 0x21);  // video address, high then low
    CpuWrite(0x3FFE, 0x08);
    EXPECT_EQ(ppu::state.vramAddress, 0x2108);
    // Stores at $2108 and steps the address by 1.
    CpuWrite(0x3FFF, 0x5C);  // video data
    EXPECT_EQ(ppu::NameTableByte(0x2108), 0x5C);
    EXPECT_EQ(ppu::state.vramAddress, 0x2109);
    // 0x7D's low three bits are 5, the fine X, and the toggle now waits for the second write.
    CpuWrite(0x3FFD, 0x7D);  // scroll: first write sets coarse and fine X
    EXPECT_EQ(ppu::state.fineX, 5);
    EXPECT_EQ(ppu::state.writeToggle, 1);

    // Reading the data port at its top mirror returns the buffered byte.
    EXPECT_EQ(CpuRead(0x3FFF), 0x17);
    // The read also advances the video address, from $2109 to $210A.
    EXPECT_EQ(ppu::state.vramAddress, 0x210A);
}

// ---------------------------------------------------------------------------
// $4000-$5FFF: sound and input registers, then nothing
// ---------------------------------------------------------------------------

TEST_F(AddressSpaceTest, UnconnectedAndWriteOnlyAddressesReadAConstant) {
    // Each expected read equals the high byte of the address: 0x40 across $4000-$4FFF and 0x50
    // across $5000-$5FFF.
    struct Case {
        uint16_t address;
        uint8_t value;
    };
    const std::vector<Case> cases = {
        {0x4000, 0x40}, {0x4003, 0x40}, {0x4013, 0x40}, {0x4014, 0x40}, {0x4018, 0x40}, {0x401F, 0x40},
        {0x4020, 0x40}, {0x4100, 0x40}, {0x4FFF, 0x40}, {0x5000, 0x50}, {0x5ABC, 0x50}, {0x5FFF, 0x50},
    };
    for (const Case& c : cases) EXPECT_EQ(CpuRead(c.address), c.value) << Hex(c.address);

    // The whole area with nothing connected: $40 on page 4, $50 on page 5,
    // whatever the low bits.
    for (uint32_t address = 0x4020; address < 0x6000; ++address)
        ASSERT_EQ(CpuRead(address), address < 0x5000 ? 0x40 : 0x50) << Hex(address);
    // The write-only sound registers and the unused ones.
    for (uint32_t address = 0x4000; address < 0x4020; ++address) {
        // $4015, $4016 and $4017 are skipped because they return sound status and port bits.
        if (address == 0x4015 || address == 0x4016 || address == 0x4017) continue;
        ASSERT_EQ(CpuRead(address), 0x40) << Hex(address);
    }
}

// Port 2 starts at position 6, so its two reads return bytes 6 and 7 (0x4E, 0x4F) and then wrap
// its position to 0. Port 1 only moves from 0 to 2.
TEST_F(AddressSpaceTest, ControllerPortsReadInSequence) {
    for (int i = 0; i < 8; ++i) {
        input::portBytes[0][i] = static_cast<uint8_t>(0x40 | i);
        input::portBytes[1][i] = static_cast<uint8_t>(0x48 | i);
    }
    input::readPosition[0] = 0;
    input::readPosition[1] = 6;
    EXPECT_EQ(CpuRead(0x4016), 0x40);
    EXPECT_EQ(CpuRead(0x4016), 0x41);
    EXPECT_EQ(CpuRead(0x4017), 0x4E);
    EXPECT_EQ(CpuRead(0x4017), 0x4F);
    EXPECT_EQ(input::readPosition[0], 2u);
    EXPECT_EQ(input::readPosition[1], 0u);
}

// Positions start at 3 and 5. Only a write of 0 rewinds, and only for the written port. Every case
// sets the data latch to the written value, including 0x80 to $4017, which rewinds nothing.
TEST_F(AddressSpaceTest, PortWritesRewindOnlyTheirOwnPortOnZero) {
    struct Case {
        uint16_t address;
        uint8_t value;
        uint32_t port1, port2;  // read positions after, from 3 and 5
    };
    const std::vector<Case> cases = {
        {0x4016, 0x00, 0, 5},
        {0x4016, 0x01, 3, 5},
        {0x4017, 0x00, 3, 0},
        {0x4017, 0x01, 3, 5},
        {0x4017, 0x80, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.address) + " <- " + std::to_string(c.value));
        // Each case needs a fresh machine, because the previous write may have moved a position.
        FreshMachine();
        input::readPosition[0] = 3;
        input::readPosition[1] = 5;
        CpuWrite(c.address, c.value);
        EXPECT_EQ(input::readPosition[0], c.port1);
        EXPECT_EQ(input::readPosition[1], c.port2);
        EXPECT_EQ(regs.dataLatch, c.value);
    }
}

// Writes 0x00, 0xFF and the address's low byte to every address from $4020 to $5FFF. It then
// checks the whole snapshot, data latch included, and that the mapper hook was never called.
TEST_F(AddressSpaceTest, WritesToTheUnconnectedAreaChangeNothing) {
    DisturbMachine();
    const std::vector<uint8_t> before = MachineState(true);
    cart::currentMapper.WriteRegister = RecordMapperWrite;
    for (uint32_t address = 0x4020; address < 0x6000; ++address) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(address)}) CpuWrite(address, value);
    }
    EXPECT_TRUE(MachineState(true) == before) << "including the data latch";
    EXPECT_TRUE(mapperWrites.empty());
}

// Runs the same check as the unconnected-area test, but leaves the latch out of the comparison.
TEST_F(AddressSpaceTest, WritesToTheUnusedRegistersChangeNothing) {
    // $4018-$401F are register addresses with nothing behind them.
    DisturbMachine();
    const std::vector<uint8_t> before = MachineState(false);
    cart::currentMapper.WriteRegister = RecordMapperWrite;
    for (uint32_t address = 0x4018; address < 0x4020; ++address) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(address)}) CpuWrite(address, value);
    }
    EXPECT_TRUE(MachineState(false) == before);
    EXPECT_TRUE(mapperWrites.empty());
}

// Page 3 of work RAM holds a falling pattern (255 down to 0), so a copy from the wrong page or
// offset would not match OAM. The write of 0x03 copies that page and takes 512 cycles, so 600
// becomes 88.
TEST_F(AddressSpaceTest, SpriteDmaWriteCopiesAPageAndTakes512Cycles) {
    for (int i = 0; i < 256; ++i) cpu::workRam[0x300 + i] = static_cast<uint8_t>(255 - i);
    cpu::cycleBudget = 600;
    CpuWrite(0x4014, 0x03);
    EXPECT_EQ(cpu::cycleBudget, 600 - 512);
    EXPECT_EQ(std::memcmp(ppu::oam, cpu::workRam + 0x300, 256), 0);
    EXPECT_EQ(regs.dataLatch, 0x03);
}

// RunCpu(100) on a budget of 0 leaves 100. LDA takes 2, the store 4 and the DMA 512, so the budget
// falls to -418 and the run stops before INX with pc at $8005.
TEST_F(AddressSpaceTest, SpriteDmaEndsTheSliceAfterItsInstruction) {
    // LDA #$02; STA $4014; INX; INX
    const std::vector<uint8_t> code = {0xA9, 0x02, 0x8D, 0x14, 0x40, 0xE8, 0xE8};
    std::memcpy(cpu::PrgMemory, code.data(), code.size());
    cpu::workRam[0x200] = 0x99;
    regs.pc = 0x8000;
    cpu::cycleBudget = 0;
    cpu::RunCpu(100);
    EXPECT_EQ(regs.pc, 0x8005u) << "the CPU stops right after the store";
    EXPECT_EQ(regs.x, 0);
    EXPECT_EQ(cpu::cycleBudget, 100 - 2 - 4 - 512);
    EXPECT_EQ(ppu::oam[0], 0x99);

    // The debt carries: the next slice of 400 runs only its first
    // instruction.
    cpu::RunCpu(400);
    // -418 + 400 is -18, yet one INX still runs and takes the budget to -20. The expected numbers
    // show that an instruction runs before the budget is checked.
    EXPECT_EQ(regs.pc, 0x8006u);
    EXPECT_EQ(regs.x, 1);
    EXPECT_EQ(cpu::cycleBudget, 100 - 2 - 4 - 512 + 400 - 2);
}

// ---------------------------------------------------------------------------
// Cartridge RAM
// ---------------------------------------------------------------------------

TEST_F(AddressSpaceTest, CartridgeRamIsAlwaysReadableAndWritable) {
    // For both values of sramEnabled, writes to $6000-$7FFF land in Sram at address - $6000 and
    // read back. They never reach the mapper hook.
    for (int32_t enabled : {0, 1}) {
        SCOPED_TRACE("sramEnabled " + std::to_string(enabled));
        FreshMachine();
        cart::sramEnabled = enabled;
        cart::currentMapper.WriteRegister = RecordMapperWrite;
        const std::vector<std::pair<uint16_t, uint8_t>> cells = {{0x6000, 0x12}, {0x6ABC, 0x34}, {0x7FFF, 0x56}};
        for (const auto& [address, value] : cells) CpuWrite(address, value);
        for (const auto& [address, value] : cells) {
            EXPECT_EQ(CpuRead(address), value) << Hex(address);
            EXPECT_EQ(cpu::Sram[address - 0x6000], value) << Hex(address);
        }
        EXPECT_TRUE(mapperWrites.empty());
    }
}

// ---------------------------------------------------------------------------
// PRG memory through the bank table
// ---------------------------------------------------------------------------

TEST_F(AddressSpaceTest, PrgReadsFollowTheBankTable) {
    struct Case {
        const char* what;
        int32_t low, high;  // entries 8-11 and 12-15
        uint16_t address;
        uint32_t offset;  // into PrgMemory
    };
    // Each table entry is added to address - $8000; entries 8-11 serve $8000-$BFFF and entries
    // 12-15 serve $C000-$FFFF. Putting bank 4 at $C000 needs entry 4*0x4000 - 0x4000 = 0xC000, and
    // $FFFF then reads 0xC000 + 0x7FFF = 0x13FFF. The bank 31 case gives 0x78000 + 0x7FFF =
    // 0x7FFFF.
    const std::vector<Case> cases = {
        {"all 0: $8000", 0, 0, 0x8000, 0x0000},
        {"all 0: $FFFF", 0, 0, 0xFFFF, 0x7FFF},
        {"all 0: $C000", 0, 0, 0xC000, 0x4000},
        {"bank 4 at $C000: $C000", 0, 0xC000, 0xC000, 0x10000},
        {"bank 4 at $C000: $FFFF", 0, 0xC000, 0xFFFF, 0x13FFF},
        {"bank 4 at $C000: $8000 unchanged", 0, 0xC000, 0x8000, 0x0000},
        {"bank 3 at $8000: $8000", 0xC000, 0, 0x8000, 0xC000},
        {"bank 3 at $8000: $BFFF", 0xC000, 0, 0xBFFF, 0xFFFF},
        {"bank 31 at $C000: $FFFF", 0, 31 * 0x4000 - 0x4000, 0xFFFF, 0x7FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshMachine();
        for (int i = 8; i < 12; ++i) cpu::PrgBankTable[i] = c.low;
        for (int i = 12; i < 16; ++i) cpu::PrgBankTable[i] = c.high;
        // Two different values are planted in turn, so a read that matched by chance fails on the
        // second.
        cpu::PrgMemory[c.offset] = 0xA7;
        EXPECT_EQ(CpuRead(c.address), 0xA7);
        cpu::PrgMemory[c.offset] = 0x3B;
        EXPECT_EQ(CpuRead(c.address), 0x3B);
        // PrgOffset must give the same offset that the read used.
        EXPECT_EQ(cpu::PrgOffset(c.address), c.offset);
    }
}

// With no mapper hook installed, PRG writes must leave everything except the latch unchanged.
TEST_F(AddressSpaceTest, WriteToPrgWithoutAMapperChangesNothingButTheLatch) {
    DisturbMachine();
    const std::vector<uint8_t> before = MachineState(false);
    for (uint32_t address : {0x8000u, 0xA000u, 0xC000u, 0xFFFFu}) CpuWrite(address, 0x0F);
    EXPECT_TRUE(MachineState(false) == before);
    // $8000 still reads the PRG byte that DisturbMachine planted.
    EXPECT_EQ(CpuRead(0x8000), cpu::PrgMemory[0]);
    EXPECT_EQ(regs.dataLatch, 0x0F) << "the write still went to the cartridge";
}

// The hook must get every write in $8000-$FFFF with its full address, in order; the vector
// comparison checks both count and order.
TEST_F(AddressSpaceTest, MapperReceivesEveryPrgWriteWithItsFullAddress) {
    cart::currentMapper.WriteRegister = RecordMapperWrite;
    const std::vector<std::pair<uint32_t, uint8_t>> writes = {
        {0x8000, 0x01}, {0x9FFF, 0x02}, {0xA001, 0x03}, {0xC000, 0x04}, {0xE123, 0x05}, {0xFFFF, 0x06}};
    for (const auto& [address, value] : writes) CpuWrite(address, value);
    EXPECT_EQ(mapperWrites, writes);
    EXPECT_EQ(cpu::PrgMemory[0], 0) << "PRG memory itself is not written";
}

// A mapper that maps 16 KB bank `value` at $8000.
void SwitchLowBank(uint32_t, uint8_t value) {
    // Entries 8-11 get value * 0x4000, so by the offset rule $8000 reads PrgMemory[value *
    // 0x4000]; value 1 maps offset 0x4000.
    for (int i = 8; i < 12; ++i) cpu::PrgBankTable[i] = value * 0x4000;
}

// LDA #1 then STA $8000 switches to bank 1, so the fetch at $8005 reads PrgMemory[0x4005] and A
// gets 0x22 rather than 0x11. A budget of 7 covers 2 + 4, the third load runs with 1 cycle left,
// and pc ends at $8007.
TEST_F(AddressSpaceTest, NewMappingAppliesToTheVeryNextFetch) {
    cart::currentMapper.WriteRegister = SwitchLowBank;
    // Bank 0: LDA #1; STA $8000; then LDA #$11 at $8005.
    const std::vector<uint8_t> bank0 = {0xA9, 0x01, 0x8D, 0x00, 0x80, 0xA9, 0x11};
    std::memcpy(cpu::PrgMemory, bank0.data(), bank0.size());
    // Bank 1 at the same place: LDA #$22.
    cpu::PrgMemory[0x4005] = 0xA9;
    cpu::PrgMemory[0x4006] = 0x22;
    regs.pc = 0x8000;
    cpu::RunCpu(7);  // 2 + 4 + 2 cycles
    EXPECT_EQ(regs.a, 0x22);
    EXPECT_EQ(regs.pc, 0x8007u);
}

// A mapper that looks at the machine while a store is under way.
struct SeenByMapper {
    uint8_t dataLatch, a, x, y;
};
SeenByMapper seenByMapper;
// Records the registers as the hook sees them, then takes 100 cycles from the budget.
void InspectingMapper(uint32_t, uint8_t) {
    seenByMapper = {regs.dataLatch, regs.a, regs.x, regs.y};
    cpu::cycleBudget -= 100;  // like a unit that stalls the CPU
}

TEST_F(AddressSpaceTest, UnitsCalledDuringAStoreSeeTheRegistersAndMayTakeCycles) {
    cart::currentMapper.WriteRegister = InspectingMapper;
    // LDX #$22; LDY #$33; STA $9000; INX
    const std::vector<uint8_t> code = {0xA2, 0x22, 0xA0, 0x33, 0x8D, 0x00, 0x90, 0xE8};
    std::memcpy(cpu::PrgMemory, code.data(), code.size());
    regs.a = 0x11;
    regs.pc = 0x8000;
    cpu::cycleBudget = 0;
    cpu::RunCpu(50);
    // The latch already holds A's 0x11 when the hook runs, so the store sets the latch before
    // calling the mapper.
    EXPECT_EQ(seenByMapper.dataLatch, 0x11);
    EXPECT_EQ(seenByMapper.a, 0x11);
    EXPECT_EQ(seenByMapper.x, 0x22);
    EXPECT_EQ(seenByMapper.y, 0x33);
    EXPECT_EQ(regs.pc, 0x8007u) << "the taken cycles end the slice after the store";
    EXPECT_EQ(regs.x, 0x22);
    // 50 - 2 - 2 - 4 - 100 = -58 ends the run before INX, which is why X is still 0x22.
    EXPECT_EQ(cpu::cycleBudget, 50 - 2 - 2 - 4 - 100);
}

// ---------------------------------------------------------------------------
// The data latch
// ---------------------------------------------------------------------------

TEST_F(AddressSpaceTest, DataLatchKeepsTheLastRegisterOrCartridgeWrite) {
    // Writes to picture, sound, DMA, port and cartridge registers set the latch. Writes to work
    // RAM, cartridge RAM and the unconnected area leave it alone.
    struct Case {
        uint16_t address;
        bool latched;
    };
    const std::vector<Case> cases = {
        {0x2000, true}, {0x2005, true}, {0x3FFF, true},  // picture unit
        {0x4000, true}, {0x4013, true}, {0x4014, true},  // sound, sprite DMA
        {0x4015, true}, {0x4016, true}, {0x4017, true},  // sound status, ports
        {0x8000, true}, {0xFFFF, true},                  // cartridge
        {0x4020, false}, {0x4FFF, false}, {0x5000, false}, {0x5FFF, false},  // nothing connected
        {0x0000, false}, {0x1FFF, false},                // work RAM
        {0x6000, false}, {0x7FFF, false},                // cartridge RAM
    };
    cart::currentMapper.WriteRegister = RecordMapperWrite;
    uint8_t value = 0x80;
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.address));
        // The latch is reset to 0x3C before each write and each written value is new, so a latch
        // left alone can be told apart from one that was set.
        regs.dataLatch = 0x3C;
        ++value;
        CpuWrite(c.address, value);
        EXPECT_EQ(regs.dataLatch, c.latched ? value : 0x3C);
    }
}

// STA $2003 sets both the latch and the sprite address to 0x21. The stores to $4020 and $5000 go
// to the unconnected area and leave both alone.
TEST_F(AddressSpaceTest, DataLatchFollowsStoresOfRunningCode) {
    // STA $2003; STX $4020; STY $5000
    const std::vector<uint8_t> code = {0x8D, 0x03, 0x20, 0x8E, 0x20, 0x40, 0x8C, 0x00, 0x50};
    std::memcpy(cpu::PrgMemory, code.data(), code.size());
    regs.a = 0x21;
    regs.x = 0x42;
    regs.y = 0x63;
    regs.pc = 0x8000;
    // The first two stores use 4 + 4 of the 11 cycles, leaving 3, so the third store still runs.
    cpu::RunCpu(11);  // three stores of 4 cycles
    EXPECT_EQ(regs.pc, 0x8009u);
    EXPECT_EQ(regs.dataLatch, 0x21) << "ignored writes leave the latch alone";
    EXPECT_EQ(ppu::state.oamAddress, 0x21);
}

}  // namespace
