// The 6502 interpreter: flags, addressing, cycle budget, interrupts, the
// extra and inert opcodes, and how instructions touch memory.
//
// Most programs are a few bytes poked into PRG memory: with every bank table
// entry 0, $8000-$FFFF shows PrgMemory[0..$7FFF] unchanged.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cartridge/mapper.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "input/ports.h"
#include "ppu/registers.h"
#include "support/machine_fixture.h"
#include "video/palette.h"

namespace {

using cpu::regs;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

// Stores a byte where a CPU read of `address` finds it (bank table all 0),
// without going through the CPU's own write path.
void Poke(uint32_t address, uint8_t value) {
    if (address >= 0x8000) {
        cpu::PrgMemory[address - 0x8000] = value;
    } else if (address < 0x2000) {
        cpu::workRam[address & 0x7FF] = value;
    } else if (address >= 0x6000) {
        cpu::Sram[address & 0x1FFF] = value;
    } else {
        ADD_FAILURE() << "no memory to poke at " << address;
    }
}

void Load(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) Poke(address++ & 0xFFFF, b);
}

void SetVector(uint32_t vector, uint16_t target) {
    Poke(vector, static_cast<uint8_t>(target));
    Poke(vector + 1, static_cast<uint8_t>(target >> 8));
}

uint8_t Stack(uint32_t s) { return cpu::workRam[0x100 + (s & 0xFF)]; }

// Runs the one instruction at pc through RunCpu and returns the cycles it
// took: from a budget of 0 the first instruction always runs and leaves the
// budget negative, so the slice ends right after it.
int32_t StepCycles() {
    const int32_t saved = cpu::cycleBudget;
    cpu::cycleBudget = 0;
    cpu::RunCpu(0);
    const int32_t used = -cpu::cycleBudget;
    cpu::cycleBudget = saved - used;
    return used;
}

// The same through Step, the single-instruction entry.
int32_t StepOnlyCycles() {
    const int32_t before = cpu::cycleBudget;
    cpu::Step();
    return before - cpu::cycleBudget;
}

// Loads `code` at `address`, points pc at it and runs one instruction.
int32_t RunOne(uint32_t address, const std::vector<uint8_t>& code) {
    Load(address, code);
    regs.pc = address;
    return StepCycles();
}

uint8_t PackedStatus() {
    cpu::PackStatus();
    return regs.p;
}

std::string Hex(uint32_t value, int digits = 2) {
    char text[16];
    std::snprintf(text, sizeof text, "$%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// Every register and flag, for comparisons that show what differs.
std::string Describe(const cpu::CpuRegisters& r) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "a=%02X x=%02X y=%02X s=%02X pc=%04X C=%d Z=%d I=%d D=%d B=%d V=%d N=%d latch=%02X", r.a, r.x,
                  r.y, r.s, static_cast<unsigned>(r.pc), r.carry, r.zero, r.irqDisable, r.decimal, r.breakBit,
                  r.overflow, r.negative, r.dataLatch);
    return text;
}

// The flags that arithmetic sets, as one comparable value.
struct Flags {
    int c, z, v, n;
    bool operator==(const Flags&) const = default;
};
Flags CurrentFlags() { return {regs.carry, regs.zero, regs.overflow, regs.negative}; }
void PrintTo(const Flags& f, std::ostream* os) {
    *os << "C=" << f.c << " Z=" << f.z << " V=" << f.v << " N=" << f.n;
}

// --- A record of every call into a page handler. ---
// Accesses that the address space serves inline (PRG reads at least) never
// reach a handler; the log shows what does.
struct Access {
    bool write;
    uint16_t address;
    uint8_t value;
    bool operator==(const Access&) const = default;
};
void PrintTo(const Access& a, std::ostream* os) {
    *os << (a.write ? "W " : "R ") << Hex(a.address, 4) << "=" << Hex(a.value);
}
Access R(uint16_t address, uint8_t value) { return {false, address, value}; }
Access W(uint16_t address, uint8_t value) { return {true, address, value}; }

std::vector<Access> accessLog;
cpu::ReadHandler realReads[16];
cpu::WriteHandler realWrites[16];

template <size_t P>
uint8_t SpyRead(uint32_t address) {
    uint8_t value = realReads[P](address);
    accessLog.push_back(R(static_cast<uint16_t>(address), value));
    return value;
}
template <size_t P>
void SpyWrite(uint32_t address, uint8_t value) {
    accessLog.push_back(W(static_cast<uint16_t>(address), value));
    realWrites[P](address, value);
}
template <size_t... P>
void InstallSpies(std::index_sequence<P...>) {
    ((realReads[P] = cpu::ReadPageHandlers[P], realWrites[P] = cpu::WritePageHandlers[P],
      cpu::ReadPageHandlers[P] = SpyRead<P>, cpu::WritePageHandlers[P] = SpyWrite<P>),
     ...);
}
// Wraps every page handler so that each access is logged and then served as
// before.
void WatchAccesses() {
    accessLog.clear();
    InstallSpies(std::make_index_sequence<16>{});
}

// --- Other observers: the mapper's register writes, the PPU's video memory
// accesses (each data-port access makes one), the trace of instructions. ---
std::vector<std::pair<uint32_t, uint8_t>> mapperWrites;
void RecordMapperWrite(uint32_t address, uint8_t value) { mapperWrites.push_back({address, value}); }
std::vector<uint32_t> videoAccesses;
void RecordVideoAccess(uint32_t address) { videoAccesses.push_back(address); }
std::vector<uint32_t> tracedPcs;
void RecordPc() { tracedPcs.push_back(regs.pc); }

// The machine at start-up, with nothing recorded yet.
void FreshMachine() {
    testing_support::ResetMachine();
    accessLog.clear();
    mapperWrites.clear();
    videoAccesses.clear();
    tracedPcs.clear();
}

// The opcode values of the NMOS 6502's official instruction set, by
// mnemonic, written out independently of the interpreter's tables.
constexpr uint8_t OFFICIAL_OPCODES[] = {
    0x69, 0x65, 0x75, 0x6D, 0x7D, 0x79, 0x61, 0x71,  // ADC
    0x29, 0x25, 0x35, 0x2D, 0x3D, 0x39, 0x21, 0x31,  // AND
    0x0A, 0x06, 0x16, 0x0E, 0x1E,                    // ASL
    0x90, 0xB0, 0xF0, 0x30, 0xD0, 0x10, 0x50, 0x70,  // BCC BCS BEQ BMI BNE BPL BVC BVS
    0x24, 0x2C,                                      // BIT
    0x00,                                            // BRK
    0x18, 0xD8, 0x58, 0xB8,                          // CLC CLD CLI CLV
    0xC9, 0xC5, 0xD5, 0xCD, 0xDD, 0xD9, 0xC1, 0xD1,  // CMP
    0xE0, 0xE4, 0xEC,                                // CPX
    0xC0, 0xC4, 0xCC,                                // CPY
    0xC6, 0xD6, 0xCE, 0xDE,                          // DEC
    0xCA, 0x88,                                      // DEX DEY
    0x49, 0x45, 0x55, 0x4D, 0x5D, 0x59, 0x41, 0x51,  // EOR
    0xE6, 0xF6, 0xEE, 0xFE,                          // INC
    0xE8, 0xC8,                                      // INX INY
    0x4C, 0x6C, 0x20,                                // JMP abs, JMP ind, JSR
    0xA9, 0xA5, 0xB5, 0xAD, 0xBD, 0xB9, 0xA1, 0xB1,  // LDA
    0xA2, 0xA6, 0xB6, 0xAE, 0xBE,                    // LDX
    0xA0, 0xA4, 0xB4, 0xAC, 0xBC,                    // LDY
    0x4A, 0x46, 0x56, 0x4E, 0x5E,                    // LSR
    0xEA,                                            // NOP
    0x09, 0x05, 0x15, 0x0D, 0x1D, 0x19, 0x01, 0x11,  // ORA
    0x48, 0x08, 0x68, 0x28,                          // PHA PHP PLA PLP
    0x2A, 0x26, 0x36, 0x2E, 0x3E,                    // ROL
    0x6A, 0x66, 0x76, 0x6E, 0x7E,                    // ROR
    0x40, 0x60,                                      // RTI RTS
    0xE9, 0xE5, 0xF5, 0xED, 0xFD, 0xF9, 0xE1, 0xF1,  // SBC
    0x38, 0xF8, 0x78,                                // SEC SED SEI
    0x85, 0x95, 0x8D, 0x9D, 0x99, 0x81, 0x91,        // STA
    0x86, 0x96, 0x8E,                                // STX
    0x84, 0x94, 0x8C,                                // STY
    0xAA, 0xA8, 0xBA, 0x8A, 0x9A, 0x98,              // TAX TAY TSX TXA TXS TYA
};
static_assert(std::size(OFFICIAL_OPCODES) == 151);

// INC A, DEC A, PHX, PHY, PLX, PLY.
constexpr uint8_t EXTRA_OPCODES[] = {0x1A, 0x3A, 0xDA, 0x5A, 0xFA, 0x7A};

constexpr bool NoDuplicates() {
    std::array<int, 256> seen{};
    for (uint8_t op : OFFICIAL_OPCODES) ++seen[op];
    for (uint8_t op : EXTRA_OPCODES) ++seen[op];
    for (int count : seen)
        if (count > 1) return false;
    return true;
}
static_assert(NoDuplicates());

std::vector<uint8_t> InertOpcodes() {
    std::array<bool, 256> known{};
    for (uint8_t op : OFFICIAL_OPCODES) known[op] = true;
    for (uint8_t op : EXTRA_OPCODES) known[op] = true;
    std::vector<uint8_t> inert;
    for (int op = 0; op < 256; ++op)
        if (!known[op]) inert.push_back(static_cast<uint8_t>(op));
    return inert;
}

// Test names from each case's own name.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
        return test.param.name;
    }
};

class CpuTest : public ::testing::Test {
protected:
    void SetUp() override { FreshMachine(); }
};

// ---------------------------------------------------------------------------
// ADC and SBC: binary only, whatever the decimal flag holds
// ---------------------------------------------------------------------------

struct ArithmeticCase {
    const char* name;
    uint8_t opcode;  // immediate form
    uint8_t a, operand, carryIn, decimal;
    uint8_t result;
    Flags flags;
};
void PrintTo(const ArithmeticCase& c, std::ostream* os) { *os << c.name; }

class CpuArithmeticTest : public CpuTest, public ::testing::WithParamInterface<ArithmeticCase> {};

TEST_P(CpuArithmeticTest, ImmediateGivesResultAndFlags) {
    const ArithmeticCase& c = GetParam();
    regs.a = c.a;
    regs.carry = c.carryIn;
    regs.decimal = c.decimal;
    EXPECT_EQ(RunOne(0x8000, {c.opcode, c.operand}), 2);
    EXPECT_EQ(regs.a, c.result);
    EXPECT_EQ(CurrentFlags(), c.flags);
    EXPECT_EQ(regs.decimal, c.decimal) << "the decimal flag is kept, only never consulted";
    EXPECT_EQ(regs.pc, 0x8002u);
}

constexpr uint8_t ADC = 0x69, SBC = 0xE9;
INSTANTIATE_TEST_SUITE_P(Cpu, CpuArithmeticTest, ::testing::ValuesIn(std::vector<ArithmeticCase>{
    //  name                       op   a     operand C  D  result  C  Z  V  N
    {"AdcSignedOverflowUp",       ADC, 0x7F, 0x00, 1, 0, 0x80, {0, 0, 1, 1}},
    {"AdcSignedOverflowUpDecimal", ADC, 0x7F, 0x00, 1, 1, 0x80, {0, 0, 1, 1}},
    {"AdcNoDecimalAdjust",        ADC, 0x09, 0x01, 0, 1, 0x0A, {0, 0, 0, 0}},
    {"AdcCarryOutToZero",         ADC, 0xFF, 0x01, 0, 0, 0x00, {1, 1, 0, 0}},
    {"AdcTwoNegativesOverflow",   ADC, 0x80, 0x80, 0, 0, 0x00, {1, 1, 1, 0}},
    {"AdcTwoPositivesOverflow",   ADC, 0x50, 0x50, 0, 0, 0xA0, {0, 0, 1, 1}},
    {"AdcNegativesCarryOverflow", ADC, 0xD0, 0x90, 0, 0, 0x60, {1, 0, 1, 0}},
    {"AdcMixedSignsNoOverflow",   ADC, 0x50, 0xD0, 0, 0, 0x20, {1, 0, 0, 0}},
    {"AdcCarryInAdded",           ADC, 0x01, 0x01, 1, 0, 0x03, {0, 0, 0, 0}},
    {"AdcCarryInCarriesOut",      ADC, 0xFF, 0x00, 1, 0, 0x00, {1, 1, 0, 0}},
    {"SbcBorrowBelowZero",        SBC, 0x00, 0x01, 1, 0, 0xFF, {0, 0, 0, 1}},
    {"SbcBorrowBelowZeroDecimal", SBC, 0x00, 0x01, 1, 1, 0xFF, {0, 0, 0, 1}},
    {"SbcNoDecimalAdjust",        SBC, 0x10, 0x01, 1, 1, 0x0F, {1, 0, 0, 0}},
    {"SbcEqualGivesZero",         SBC, 0x10, 0x10, 1, 0, 0x00, {1, 1, 0, 0}},
    {"SbcClearCarryBorrowsOne",   SBC, 0x05, 0x03, 0, 0, 0x01, {1, 0, 0, 0}},
    {"SbcPositiveMinusNegative",  SBC, 0x50, 0xB0, 1, 0, 0xA0, {0, 0, 1, 1}},
    {"SbcNegativeMinusPositive",  SBC, 0xD0, 0x70, 1, 0, 0x60, {1, 0, 1, 0}},
    {"SbcNoOverflowInRange",      SBC, 0x50, 0xF0, 1, 0, 0x60, {0, 0, 0, 0}},
}), CaseName());

// Every addressing form of ADC and SBC does the same arithmetic.
TEST_F(CpuTest, AdcAndSbcAgreeAcrossAddressingModes) {
    struct Form {
        std::vector<uint8_t> adc, sbc;
    };
    // The operand $7F sits at $0040, reached by every mode below with x = y = 0.
    const std::vector<Form> forms = {
        {{0x65, 0x40}, {0xE5, 0x40}},              // zero page
        {{0x75, 0x40}, {0xF5, 0x40}},              // zero page,X
        {{0x6D, 0x40, 0x00}, {0xED, 0x40, 0x00}},  // absolute
        {{0x7D, 0x40, 0x00}, {0xFD, 0x40, 0x00}},  // absolute,X
        {{0x79, 0x40, 0x00}, {0xF9, 0x40, 0x00}},  // absolute,Y
        {{0x61, 0x10}, {0xE1, 0x10}},              // (zero page,X): pointer at $10
        {{0x71, 0x10}, {0xF1, 0x10}},              // (zero page),Y
    };
    for (const Form& form : forms) {
        for (bool subtract : {false, true}) {
            SCOPED_TRACE(Hex(subtract ? form.sbc[0] : form.adc[0]));
            FreshMachine();
            cpu::workRam[0x40] = 0x7F;
            cpu::workRam[0x10] = 0x40;
            cpu::workRam[0x11] = 0x00;
            regs.a = subtract ? 0xFE : 0x01;
            regs.carry = 1;
            RunOne(0x8000, subtract ? form.sbc : form.adc);
            // $01 + $7F + 1 = $81 overflows; $FE - $7F = $7F overflows.
            EXPECT_EQ(regs.a, subtract ? 0x7F : 0x81);
            EXPECT_EQ(CurrentFlags(), (subtract ? Flags{1, 0, 1, 0} : Flags{0, 0, 1, 1}));
        }
    }
}

// ---------------------------------------------------------------------------
// CMP, CPX, CPY and BIT
// ---------------------------------------------------------------------------

struct CompareCase {
    const char* name;
    uint8_t opcode;  // immediate form of CMP, CPX or CPY
    uint8_t reg, operand;
    Flags flags;  // overflow is never touched: kept at its preset 1
};
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class CpuCompareTest : public CpuTest, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(CpuCompareTest, SetsFlagsAndKeepsRegister) {
    const CompareCase& c = GetParam();
    regs.a = regs.x = regs.y = 0x33;
    uint8_t& reg = c.opcode == 0xC9 ? regs.a : c.opcode == 0xE0 ? regs.x : regs.y;
    reg = c.reg;
    regs.overflow = 1;
    regs.carry = c.flags.c ? 0 : 1;  // the opposite of the outcome
    EXPECT_EQ(RunOne(0x8000, {c.opcode, c.operand}), 2);
    EXPECT_EQ(CurrentFlags(), c.flags);
    EXPECT_EQ(reg, c.reg);
    EXPECT_EQ(regs.a + regs.x + regs.y, 0x33 * 2 + c.reg) << "the other registers are untouched";
}

constexpr uint8_t CMP = 0xC9, CPX = 0xE0, CPY = 0xC0;
INSTANTIATE_TEST_SUITE_P(Cpu, CpuCompareTest, ::testing::ValuesIn(std::vector<CompareCase>{
    //  name                     op   reg   operand  C  Z  V  N
    {"CmpLessSignedLooking",    CMP, 0x7F, 0x80, {0, 0, 1, 1}},
    {"CmpEqual",                CMP, 0x42, 0x42, {1, 1, 1, 0}},
    {"CmpGreaterUnsigned",      CMP, 0x80, 0x7F, {1, 0, 1, 0}},
    {"CmpZeroAgainstFF",        CMP, 0x00, 0xFF, {0, 0, 1, 0}},
    {"CmpFFAgainstZero",        CMP, 0xFF, 0x00, {1, 0, 1, 1}},
    {"CpxLess",                 CPX, 0x10, 0x20, {0, 0, 1, 1}},
    {"CpxEqual",                CPX, 0x00, 0x00, {1, 1, 1, 0}},
    {"CpyGreaterNegativeDiff",  CPY, 0xFF, 0x00, {1, 0, 1, 1}},
    {"CpyLessPositiveDiff",     CPY, 0x01, 0xF0, {0, 0, 1, 0}},
}), CaseName());

TEST_F(CpuTest, BitCopiesOperandBitsAndTestsAgainstA) {
    struct Case {
        uint8_t a, memory;
        uint8_t n, v, z;
    };
    const std::vector<Case> cases = {
        {0x01, 0xC0, 1, 1, 1},
        {0xFF, 0x3F, 0, 0, 0},
        {0x40, 0x40, 0, 1, 0},
        {0x80, 0x80, 1, 0, 0},
        {0x00, 0xFF, 1, 1, 1},
    };
    for (uint8_t opcode : {0x24, 0x2C}) {  // zero page, absolute
        for (const Case& c : cases) {
            SCOPED_TRACE(Hex(opcode) + " a=" + Hex(c.a) + " m=" + Hex(c.memory));
            FreshMachine();
            cpu::workRam[0x0044] = c.memory;
            regs.a = c.a;
            regs.negative = !c.n;
            regs.overflow = !c.v;
            regs.zero = !c.z;
            regs.carry = 1;
            RunOne(0x8000, {opcode, 0x44, 0x00});
            EXPECT_EQ(regs.negative, c.n);
            EXPECT_EQ(regs.overflow, c.v);
            EXPECT_EQ(regs.zero, c.z);
            EXPECT_EQ(regs.carry, 1);
            EXPECT_EQ(regs.a, c.a);
            EXPECT_EQ(regs.pc, opcode == 0x24 ? 0x8002u : 0x8003u);
        }
    }
}

// ---------------------------------------------------------------------------
// Shifts and rotates, on A and on memory
// ---------------------------------------------------------------------------

struct ShiftCase {
    const char* name;
    uint8_t accumulatorOpcode, zeroPageOpcode;
    uint8_t value, carryIn;
    uint8_t result, carry, zero, negative;
};
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

class CpuShiftTest : public CpuTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(CpuShiftTest, OnAccumulator) {
    const ShiftCase& c = GetParam();
    regs.a = c.value;
    regs.carry = c.carryIn;
    EXPECT_EQ(RunOne(0x8000, {c.accumulatorOpcode}), 2);
    EXPECT_EQ(regs.a, c.result);
    EXPECT_EQ(regs.carry, c.carry);
    EXPECT_EQ(regs.zero, c.zero);
    EXPECT_EQ(regs.negative, c.negative);
    EXPECT_EQ(regs.pc, 0x8001u);
}

TEST_P(CpuShiftTest, OnMemory) {
    const ShiftCase& c = GetParam();
    cpu::workRam[0x20] = c.value;
    regs.a = 0x5A;
    regs.carry = c.carryIn;
    EXPECT_EQ(RunOne(0x8000, {c.zeroPageOpcode, 0x20}), 5);
    EXPECT_EQ(cpu::workRam[0x20], c.result);
    EXPECT_EQ(regs.a, 0x5A);
    EXPECT_EQ(regs.carry, c.carry);
    EXPECT_EQ(regs.zero, c.zero);
    EXPECT_EQ(regs.negative, c.negative);
}

INSTANTIATE_TEST_SUITE_P(Cpu, CpuShiftTest, ::testing::ValuesIn(std::vector<ShiftCase>{
    //  name                       A     zp    value  Cin  result C  Z  N
    {"AslShiftsOutBit7",          0x0A, 0x06, 0x80, 0, 0x00, 1, 1, 0},
    {"AslIgnoresCarryIn",         0x0A, 0x06, 0x41, 1, 0x82, 0, 0, 1},
    {"LsrShiftsOutBit0",          0x4A, 0x46, 0x01, 0, 0x00, 1, 1, 0},
    {"LsrIgnoresCarryIn",         0x4A, 0x46, 0xFE, 1, 0x7F, 0, 0, 0},
    {"RolCarryOutNoCarryIn",      0x2A, 0x26, 0x80, 0, 0x00, 1, 1, 0},
    {"RolCarryInToBit0",          0x2A, 0x26, 0x40, 1, 0x81, 0, 0, 1},
    {"RorCarryOutNoCarryIn",      0x6A, 0x66, 0x01, 0, 0x00, 1, 1, 0},
    {"RorCarryInToBit7",          0x6A, 0x66, 0x02, 1, 0x81, 0, 0, 1},
    {"RorBothWays",               0x6A, 0x66, 0x03, 1, 0x81, 1, 0, 1},
}), CaseName());

// ---------------------------------------------------------------------------
// Loads, transfers, counters and flag instructions
// ---------------------------------------------------------------------------

TEST_F(CpuTest, RegisterInstructionsSetOnlyTheirFlags) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        uint8_t a, x, y, s;  // before
        uint8_t a2, x2, y2, s2;  // after
        int zero, negative;  // -1: the flag keeps its preset value
    };
    const std::vector<Case> cases = {
        {"LDA #0", {0xA9, 0x00}, 0x11, 0x22, 0x33, 0xF0, 0x00, 0x22, 0x33, 0xF0, 1, 0},
        {"LDX #$80", {0xA2, 0x80}, 0x11, 0x22, 0x33, 0xF0, 0x11, 0x80, 0x33, 0xF0, 0, 1},
        {"LDY #$7F", {0xA0, 0x7F}, 0x11, 0x22, 0x33, 0xF0, 0x11, 0x22, 0x7F, 0xF0, 0, 0},
        {"TAX", {0xAA}, 0x80, 0x22, 0x33, 0xF0, 0x80, 0x80, 0x33, 0xF0, 0, 1},
        {"TAY", {0xA8}, 0x00, 0x22, 0x33, 0xF0, 0x00, 0x22, 0x00, 0xF0, 1, 0},
        {"TXA", {0x8A}, 0x11, 0x00, 0x33, 0xF0, 0x00, 0x00, 0x33, 0xF0, 1, 0},
        {"TYA", {0x98}, 0x11, 0x22, 0x90, 0xF0, 0x90, 0x22, 0x90, 0xF0, 0, 1},
        {"TSX", {0xBA}, 0x11, 0x22, 0x33, 0x00, 0x11, 0x00, 0x33, 0x00, 1, 0},
        {"TXS changes no flag", {0x9A}, 0x11, 0x00, 0x33, 0xF0, 0x11, 0x00, 0x33, 0x00, -1, -1},
        {"INX wraps", {0xE8}, 0x11, 0xFF, 0x33, 0xF0, 0x11, 0x00, 0x33, 0xF0, 1, 0},
        {"INY", {0xC8}, 0x11, 0x22, 0x7F, 0xF0, 0x11, 0x22, 0x80, 0xF0, 0, 1},
        {"DEX", {0xCA}, 0x11, 0x01, 0x33, 0xF0, 0x11, 0x00, 0x33, 0xF0, 1, 0},
        {"DEY wraps", {0x88}, 0x11, 0x22, 0x00, 0xF0, 0x11, 0x22, 0xFF, 0xF0, 0, 1},
        {"AND #", {0x29, 0x0F}, 0xF0, 0x22, 0x33, 0xF0, 0x00, 0x22, 0x33, 0xF0, 1, 0},
        {"ORA #", {0x09, 0x80}, 0x01, 0x22, 0x33, 0xF0, 0x81, 0x22, 0x33, 0xF0, 0, 1},
        {"EOR #", {0x49, 0xFF}, 0xFF, 0x22, 0x33, 0xF0, 0x00, 0x22, 0x33, 0xF0, 1, 0},
    };
    for (const Case& c : cases) {
        for (uint8_t preset : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + " flags preset " + std::to_string(preset));
            FreshMachine();
            regs.a = c.a;
            regs.x = c.x;
            regs.y = c.y;
            regs.s = c.s;
            regs.zero = regs.negative = regs.carry = regs.overflow = preset;
            RunOne(0x8000, c.code);
            EXPECT_EQ(regs.a, c.a2);
            EXPECT_EQ(regs.x, c.x2);
            EXPECT_EQ(regs.y, c.y2);
            EXPECT_EQ(regs.s, c.s2);
            EXPECT_EQ(regs.zero, c.zero < 0 ? preset : c.zero);
            EXPECT_EQ(regs.negative, c.negative < 0 ? preset : c.negative);
            EXPECT_EQ(regs.carry, preset);
            EXPECT_EQ(regs.overflow, preset);
        }
    }
}

TEST_F(CpuTest, FlagInstructionsSetAndClearOneFlagEach) {
    struct Case {
        uint8_t opcode;
        uint8_t cpu::CpuRegisters::*flag;
        uint8_t value;
    };
    const std::vector<Case> cases = {
        {0x18, &cpu::CpuRegisters::carry, 0},      {0x38, &cpu::CpuRegisters::carry, 1},
        {0x58, &cpu::CpuRegisters::irqDisable, 0}, {0x78, &cpu::CpuRegisters::irqDisable, 1},
        {0xB8, &cpu::CpuRegisters::overflow, 0},   {0xD8, &cpu::CpuRegisters::decimal, 0},
        {0xF8, &cpu::CpuRegisters::decimal, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.opcode));
        FreshMachine();
        regs.p = c.value ? 0x20 : 0xFF;  // every flag the opposite way
        cpu::UnpackStatus();
        uint8_t expected = static_cast<uint8_t>(regs.p | 0x20);
        EXPECT_EQ(RunOne(0x8000, {c.opcode}), 2);
        regs.*c.flag = static_cast<uint8_t>(regs.*c.flag ^ 1);  // undo the one expected change
        EXPECT_EQ(PackedStatus(), expected) << "only the instruction's own flag changes";
        EXPECT_EQ(regs.pc, 0x8001u);
    }
}

TEST_F(CpuTest, PackAndUnpackStatusFollowTheBitLayout) {
    regs.carry = 1;
    regs.zero = 0;
    regs.irqDisable = 1;
    regs.decimal = 0;
    regs.breakBit = 1;
    regs.overflow = 0;
    regs.negative = 1;
    EXPECT_EQ(PackedStatus(), 0xB5);

    // A flag byte that is not 0 counts as set.
    regs = {};
    regs.zero = 0x80;
    regs.overflow = 2;
    EXPECT_EQ(PackedStatus(), 0x62);

    // Unpacking gives 0 or 1 per flag and ignores bit 5.
    regs.p = 0xDB;  // 1101 1011
    cpu::UnpackStatus();
    EXPECT_EQ(CurrentFlags(), (Flags{1, 1, 1, 1}));
    EXPECT_EQ(regs.breakBit, 1);
    EXPECT_EQ(regs.decimal, 1);
    EXPECT_EQ(regs.irqDisable, 0);
    regs.p = 0x00;
    cpu::UnpackStatus();
    EXPECT_EQ(PackedStatus(), 0x20);
}

// ---------------------------------------------------------------------------
// Addressing modes: where the data comes from and goes to
// ---------------------------------------------------------------------------

// Each case pokes the right byte at the effective address and decoys where a
// wrong wrap or carry would land. After the instruction, a load holds the
// expected byte, and work RAM differs from before in at most the one byte
// that a store or read-modify-write put there.
struct AddressingCase {
    const char* name;
    std::vector<uint8_t> code;  // at $8000
    uint8_t x, y;
    std::vector<std::pair<uint16_t, uint8_t>> memory;  // work RAM bytes before
    int loaded;                                          // a (x for LDX) after, or -1
    int written;                                         // work RAM address written, or -1
    uint8_t writtenValue;
    uint16_t pcAfter;
};
void PrintTo(const AddressingCase& c, std::ostream* os) { *os << c.name; }

class CpuAddressingTest : public CpuTest, public ::testing::WithParamInterface<AddressingCase> {};

TEST_P(CpuAddressingTest, ReachesTheEffectiveAddress) {
    const AddressingCase& c = GetParam();
    for (uint32_t i = 0; i < cpu::WORK_RAM_SIZE; ++i) cpu::workRam[i] = static_cast<uint8_t>(0xC3 ^ (i >> 3));
    for (const auto& [address, value] : c.memory) cpu::workRam[address & 0x7FF] = value;
    regs.x = c.x;
    regs.y = c.y;
    regs.a = 0xA5;
    const std::vector<uint8_t> before(cpu::workRam, cpu::workRam + cpu::WORK_RAM_SIZE);

    RunOne(0x8000, c.code);

    EXPECT_EQ(regs.pc, c.pcAfter);
    if (c.loaded >= 0) {
        EXPECT_EQ(c.code[0] == 0xB6 ? regs.x : regs.a, c.loaded);
    }
    for (uint32_t i = 0; i < cpu::WORK_RAM_SIZE; ++i) {
        uint8_t expected = static_cast<int>(i) == c.written ? c.writtenValue : before[i];
        ASSERT_EQ(cpu::workRam[i], expected) << "work RAM " << Hex(i, 4);
    }
}

constexpr int NONE = -1;
INSTANTIATE_TEST_SUITE_P(Cpu, CpuAddressingTest, ::testing::ValuesIn(std::vector<AddressingCase>{
    // Indexed zero page stays in page zero.
    {"LdaZeroPageXWraps", {0xB5, 0xF0}, 0x20, 0, {{0x0010, 0x66}, {0x0110, 0x77}}, 0x66, NONE, 0, 0x8002},
    {"LdxZeroPageYWraps", {0xB6, 0xF0}, 0, 0x20, {{0x0010, 0x66}, {0x0110, 0x77}}, 0x66, NONE, 0, 0x8002},
    {"StxZeroPageYWraps", {0x96, 0xF0}, 0x3C, 0x20, {}, NONE, 0x0010, 0x3C, 0x8002},
    {"StyZeroPageXWraps", {0x94, 0xF0}, 0x20, 0x3D, {}, NONE, 0x0010, 0x3D, 0x8002},
    {"IncZeroPageXWraps", {0xF6, 0xF0}, 0x20, 0, {{0x0010, 0x41}}, NONE, 0x0010, 0x42, 0x8002},
    // (zp,X): both pointer bytes come from page zero.
    {"LdaIndirectXPointerFromFFAnd00", {0xA1, 0xFF}, 0, 0,
     {{0x00FF, 0x34}, {0x0000, 0x02}, {0x0100, 0x07}, {0x0234, 0x5E}, {0x0734, 0x99}}, 0x5E, NONE, 0, 0x8002},
    {"LdaIndirectXSumWrapsInPageZero", {0xA1, 0x80}, 0x81, 0,
     {{0x0001, 0x00}, {0x0002, 0x03}, {0x0101, 0x00}, {0x0102, 0x04}, {0x0300, 0x4D}, {0x0400, 0x99}},
     0x4D, NONE, 0, 0x8002},
    {"StaIndirectXPointerFromFFAnd00", {0x81, 0xFE}, 0x01, 0,
     {{0x00FF, 0x00}, {0x0000, 0x05}, {0x0100, 0x06}}, NONE, 0x0500, 0xA5, 0x8002},
    // (zp),Y: pointer high byte from $00 after $FF; Y is added over 16 bits.
    {"LdaIndirectYPointerFromFFAnd00", {0xB1, 0xFF}, 0, 0x10,
     {{0x00FF, 0xF8}, {0x0000, 0x02}, {0x0100, 0x07}, {0x0308, 0x3C}, {0x0008, 0x99}}, 0x3C, NONE, 0, 0x8002},
    {"LdaIndirectYCarriesIntoHighByte", {0xB1, 0x20}, 0, 0x01,
     {{0x0020, 0xFF}, {0x0021, 0x02}, {0x0300, 0x2E}, {0x0200, 0x99}}, 0x2E, NONE, 0, 0x8002},
    {"LdaIndirectYSumWrapsAt64K", {0xB1, 0x10}, 0, 0x20,
     {{0x0010, 0xF0}, {0x0011, 0xFF}}, 0xF0, NONE, 0, 0x8002},
    {"StaIndirectYCarriesIntoHighByte", {0x91, 0x20}, 0, 0x01,
     {{0x0020, 0xFF}, {0x0021, 0x02}}, NONE, 0x0300, 0xA5, 0x8002},
    // Absolute indexed: a full 16-bit sum.
    {"LdaAbsoluteXWrapsAt64K", {0xBD, 0xFF, 0xFF}, 0x02, 0, {{0x0001, 0x19}}, 0x19, NONE, 0, 0x8003},
    {"LdaAbsoluteYAcrossPage", {0xB9, 0xFF, 0x02}, 0, 0x01, {{0x0300, 0x2B}, {0x0200, 0x99}}, 0x2B, NONE, 0, 0x8003},
    {"StaAbsoluteXIntoMirror", {0x9D, 0xFF, 0x07}, 0x01, 0, {}, NONE, 0x0000, 0xA5, 0x8003},
    {"DecAbsoluteX", {0xDE, 0x00, 0x06}, 0x10, 0, {{0x0610, 0x00}}, NONE, 0x0610, 0xFF, 0x8003},
    {"AslAbsolute", {0x0E, 0x00, 0x03}, 0, 0, {{0x0300, 0x41}}, NONE, 0x0300, 0x82, 0x8003},
    // The indirect jump carries into the pointer's high byte.
    {"JmpIndirectHighByteFrom1100", {0x6C, 0xFF, 0x10}, 0, 0,
     {{0x00FF, 0x34}, {0x0100, 0x92}, {0x0000, 0x11}}, NONE, NONE, 0, 0x9234},
    {"JmpIndirectAbsolute", {0x6C, 0x00, 0x03}, 0, 0, {{0x0300, 0xCD}, {0x0301, 0xAB}}, NONE, NONE, 0, 0xABCD},
}), CaseName());

TEST_F(CpuTest, JmpIndirectPointerCarriesInPrgToo) {
    // Pointer $80FF: low byte there, high byte at $8100 (not $8000, where
    // the JMP opcode itself sits).
    Poke(0x80FF, 0x00);
    Poke(0x8100, 0xA0);
    EXPECT_EQ(RunOne(0x8000, {0x6C, 0xFF, 0x80}), 5);
    EXPECT_EQ(regs.pc, 0xA000u);
}

TEST_F(CpuTest, InstructionAtFFFFTakesItsOperandFrom0000) {
    cpu::workRam[0x0000] = 0x5C;
    RunOne(0xFFFF, {0xA9});  // LDA #
    EXPECT_EQ(regs.a, 0x5C);
    EXPECT_EQ(regs.pc, 0x0001u);
}

// ---------------------------------------------------------------------------
// No dummy accesses: counted at the PPU data port, where every access moves
// the video address on
// ---------------------------------------------------------------------------

struct DataPortCase {
    const char* name;
    std::vector<uint8_t> code;  // at $8000; reaches $2007 through its mode
    uint8_t x, y;
    std::vector<uint32_t> videoAccesses;  // video addresses touched, in order
    int stored;                           // byte expected at video $2000, or -1
};
void PrintTo(const DataPortCase& c, std::ostream* os) { *os << c.name; }

class CpuDataPortTest : public CpuTest, public ::testing::WithParamInterface<DataPortCase> {};

TEST_P(CpuDataPortTest, AccessesThePortExactlyAsOftenAsTheInstructionNeeds) {
    const DataPortCase& c = GetParam();
    regs.x = c.x;
    regs.y = c.y;
    regs.a = 0x5D;
    cpu::workRam[0x10] = 0x00;  // ($10),Y -> $2000 + y
    cpu::workRam[0x11] = 0x20;
    cpu::workRam[0x27] = 0x07;  // ($20,X) with x = 7 -> $2007
    cpu::workRam[0x28] = 0x20;
    ppu::state.vramAddress = 0x2000;
    ppu::state.readBuffer = 0x31;
    ppu::ppuAccessHook = RecordVideoAccess;
    RunOne(0x8000, c.code);
    EXPECT_EQ(videoAccesses, c.videoAccesses);
    EXPECT_EQ(ppu::state.vramAddress, 0x2000 + c.videoAccesses.size());
    if (c.stored >= 0) {
        EXPECT_EQ(ppu::NameTableByte(0x2000), c.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Cpu, CpuDataPortTest, ::testing::ValuesIn(std::vector<DataPortCase>{
    {"LdaAbsolute",          {0xAD, 0x07, 0x20}, 0, 0, {0x2000}, NONE},
    {"LdaAbsoluteX",         {0xBD, 0x00, 0x20}, 7, 0, {0x2000}, NONE},
    {"LdaAbsoluteYMirror",   {0xB9, 0xF8, 0x3F}, 0, 7, {0x2000}, NONE},
    {"LdaIndirectX",         {0xA1, 0x20}, 7, 0, {0x2000}, NONE},
    {"LdaIndirectY",         {0xB1, 0x10}, 0, 7, {0x2000}, NONE},
    {"BitAbsolute",          {0x2C, 0x07, 0x20}, 0, 0, {0x2000}, NONE},
    {"StaAbsolute",          {0x8D, 0x07, 0x20}, 0, 0, {0x2000}, 0x5D},
    {"StaAbsoluteX",         {0x9D, 0x00, 0x20}, 7, 0, {0x2000}, 0x5D},
    {"StaAbsoluteY",         {0x99, 0x00, 0x20}, 0, 7, {0x2000}, 0x5D},
    {"StaIndirectX",         {0x81, 0x20}, 7, 0, {0x2000}, 0x5D},
    {"StaIndirectY",         {0x91, 0x10}, 0, 7, {0x2000}, 0x5D},
    {"StxAbsolute",          {0x8E, 0x07, 0x20}, 0x6E, 0, {0x2000}, 0x6E},
    // Read-modify-write: one read (refilling the buffer from $2000), one
    // write (at $2001, where the read left the address).
    {"IncAbsolute",          {0xEE, 0x07, 0x20}, 0, 0, {0x2000, 0x2001}, NONE},
    {"IncAbsoluteX",         {0xFE, 0x00, 0x20}, 7, 0, {0x2000, 0x2001}, NONE},
    {"LsrAbsolute",          {0x4E, 0x07, 0x20}, 0, 0, {0x2000, 0x2001}, NONE},
    {"RolAbsoluteXMirror",   {0x3E, 0x00, 0x3F}, 0xFF, 0, {0x2000, 0x2001}, NONE},
}), CaseName());

// INC $2007 takes the buffered byte, then writes it plus one at the address
// the read moved on to, which moves it on a second time.
TEST_F(CpuTest, IncOfPpuDataPortWritesTheIncrementedBufferedByte) {
    struct Case {
        uint8_t control;  // bit 2: add 32 instead of 1
        uint16_t step;
    };
    for (const Case& c : {Case{0x00, 1}, Case{0x04, 32}}) {
        SCOPED_TRACE("increment " + std::to_string(c.step));
        FreshMachine();
        ppu::WritePpuRegister(0, c.control);
        ppu::state.vramAddress = 0x2000;
        ppu::state.readBuffer = 0x41;
        ppu::NameTableByte(0x2000) = 0x99;
        ppu::NameTableByte(0x2000 + c.step) = 0x00;
        EXPECT_EQ(RunOne(0x8000, {0xEE, 0x07, 0x20}), 6);  // INC $2007
        EXPECT_EQ(ppu::state.vramAddress, 0x2000 + 2 * c.step);
        EXPECT_EQ(ppu::NameTableByte(0x2000 + c.step), 0x42) << "the buffered byte plus one";
        EXPECT_EQ(ppu::NameTableByte(0x2000), 0x99);
        EXPECT_EQ(ppu::state.readBuffer, 0x99) << "the read refilled the buffer from the old address";
        EXPECT_EQ(regs.dataLatch, 0x42);
        EXPECT_EQ(regs.zero, 0);
        EXPECT_EQ(regs.negative, 0);
    }
}

// Stores to the picture unit's registers leave it exactly as its page
// handler would: the address port's two writes (and the palette read they
// preload), data and mask writes, with and without a change of emphasis,
// through the registers' repeats too.
TEST_F(CpuTest, StoresToPictureRegistersLeaveWhatTheirHandlerWould) {
    struct Write {
        uint16_t address;
        uint8_t value;
    };
    const Write writes[] = {
        {0x2001, 0x1E}, {0x2006, 0x3F}, {0x3F0E, 0x01}, {0x2007, 0x16}, {0x2007, 0x2A},
        {0x2001, 0x3E}, {0x2001, 0x3E}, {0x2006, 0x3F}, {0x2006, 0x10}, {0x3FFF, 0x05},
        {0x2006, 0x21}, {0x2006, 0x08}, {0x2007, 0x77}, {0x2001, 0x19}, {0x2006, 0x3F},
        {0x2006, 0x02},
    };
    // Colours that follow emphasis and greyscale.
    auto useColours = [] {
        video::LoadBuiltInPalettes();
        video::SelectPalette(video::PALETTE_DEFAULT);
    };
    useColours();
    std::vector<uint8_t> code;
    for (const Write& w : writes)
        code.insert(code.end(), {0xA9, w.value, 0x8D, static_cast<uint8_t>(w.address), static_cast<uint8_t>(w.address >> 8)});
    Load(0x8000, code);
    regs.pc = 0x8000;
    cpu::cycleBudget = 0;
    cpu::RunCpu(6 * static_cast<int32_t>(std::size(writes)) - 1);
    ASSERT_EQ(regs.pc, 0x8000 + code.size());
    const ppu::Ppu byCpu = ppu::state;
    std::vector<uint8_t> palette(std::begin(ppu::paletteRam), std::end(ppu::paletteRam));
    std::vector<uint32_t> colours(std::begin(ppu::paletteColours32), std::end(ppu::paletteColours32));
    const uint8_t latch = regs.dataLatch;
    const uint8_t name = ppu::NameTableByte(0x2108);

    FreshMachine();
    useColours();
    for (const Write& w : writes) cpu::WritePageHandlers[w.address >> 12](w.address, w.value);
    EXPECT_EQ(byCpu.mask, ppu::state.mask);
    EXPECT_EQ(byCpu.emphasis, ppu::state.emphasis);
    EXPECT_EQ(byCpu.showBackground, ppu::state.showBackground);
    EXPECT_EQ(byCpu.vramAddress, ppu::state.vramAddress);
    EXPECT_EQ(byCpu.tempAddress, ppu::state.tempAddress);
    EXPECT_EQ(byCpu.writeToggle, ppu::state.writeToggle);
    EXPECT_EQ(byCpu.readBuffer, ppu::state.readBuffer);
    EXPECT_EQ(palette, std::vector<uint8_t>(std::begin(ppu::paletteRam), std::end(ppu::paletteRam)));
    EXPECT_EQ(colours, std::vector<uint32_t>(std::begin(ppu::paletteColours32), std::end(ppu::paletteColours32)));
    EXPECT_EQ(latch, regs.dataLatch);
    EXPECT_EQ(name, ppu::NameTableByte(0x2108));
    EXPECT_EQ(name, 0x77);
}

// Stores to the first controller port rewind it on 0 and leave their byte
// on the bus, as its page handler does; with a watcher on page 4 they go
// through it.
TEST_F(CpuTest, StoresToTheFirstPortLeaveWhatTheirHandlerWould) {
    for (const uint8_t value : {0x00, 0x01, 0x80}) {
        SCOPED_TRACE(Hex(value));
        FreshMachine();
        input::readPosition[0] = 3;
        input::readPosition[1] = 5;
        regs.a = value;
        EXPECT_EQ(RunOne(0x8000, {0x8D, 0x16, 0x40}), 4);  // STA $4016
        const uint32_t port1 = input::readPosition[0];
        const uint32_t port2 = input::readPosition[1];
        const uint8_t latch = regs.dataLatch;

        FreshMachine();
        input::readPosition[0] = 3;
        input::readPosition[1] = 5;
        cpu::WritePageHandlers[4](0x4016, value);
        EXPECT_EQ(port1, input::readPosition[0]);
        EXPECT_EQ(port2, input::readPosition[1]);
        EXPECT_EQ(latch, regs.dataLatch);
        EXPECT_EQ(port1, value == 0 ? 0u : 3u);
    }
    FreshMachine();
    WatchAccesses();
    regs.a = 0x01;
    RunOne(0x8000, {0x8D, 0x16, 0x40});
    EXPECT_EQ(accessLog, std::vector<Access>{W(0x4016, 0x01)});
}

TEST_F(CpuTest, ReadModifyWriteOfCartridgeSendsOneWriteToTheMapper) {
    cart::currentMapper.WriteRegister = RecordMapperWrite;
    Poke(0xC123, 0x80);
    regs.carry = 1;
    regs.x = 0x23;
    EXPECT_EQ(RunOne(0x8000, {0x3E, 0x00, 0xC1}), 7);  // ROL $C100,X
    ASSERT_EQ(mapperWrites.size(), 1u);
    EXPECT_EQ(mapperWrites[0].first, 0xC123u);
    EXPECT_EQ(mapperWrites[0].second, 0x01);
    EXPECT_EQ(regs.carry, 1);
    EXPECT_EQ(cpu::PrgMemory[0x4123], 0x80) << "PRG memory is read-only to the CPU";
}

TEST_F(CpuTest, StoresToTheCartridgeReachTheMapperOnceWithTheFullAddress) {
    cart::currentMapper.WriteRegister = RecordMapperWrite;
    regs.a = 0x11;
    regs.x = 0x01;
    regs.y = 0x02;
    cpu::workRam[0x40] = 0xFE;  // ($40),Y -> $FFFE + 2 = $0000: not the cartridge
    cpu::workRam[0x41] = 0xFF;
    Load(0x8000, {0x8D, 0x00, 0x80,   // STA $8000
                  0x9D, 0xFE, 0xFF,   // STA $FFFE,X
                  0x8E, 0xCD, 0xAB,   // STX $ABCD
                  0x91, 0x40});       // STA ($40),Y
    regs.pc = 0x8000;
    for (int i = 0; i < 4; ++i) StepCycles();
    const std::vector<std::pair<uint32_t, uint8_t>> expected = {{0x8000, 0x11}, {0xFFFF, 0x11}, {0xABCD, 0x01}};
    EXPECT_EQ(mapperWrites, expected);
    EXPECT_EQ(cpu::workRam[0x0000], 0x11);
}

// ---------------------------------------------------------------------------
// Stack traffic never passes through the page handlers
// ---------------------------------------------------------------------------

// Pushes and pulls of instructions and interrupt entries go straight to page
// 1: no page handler is called at all while they run from PRG memory.
TEST_F(CpuTest, StackAccessesBypassThePageHandlers) {
    SetVector(0xFFFA, 0x9100);
    SetVector(0xFFFE, 0x9200);
    Load(0x9100, {0x40});  // RTI
    Load(0x9200, {0x40});  // RTI
    Load(0x9000, {0x60});  // RTS
    Load(0x8000, {0x48, 0x08, 0xDA, 0x5A, 0x7A, 0xFA, 0x28, 0x68,  // PHA PHP PHX PHY PLY PLX PLP PLA
                  0x20, 0x00, 0x90,                                // JSR $9000
                  0x00});                                          // BRK (returns to $800D)
    regs.pc = 0x8000;
    regs.s = 0x00;  // across the wrap, too
    WatchAccesses();
    for (int i = 0; i < 12; ++i) StepCycles();
    EXPECT_EQ(regs.pc, 0x800Du);
    cpu::TriggerNmi();
    StepCycles();  // RTI
    regs.irqDisable = 0;
    cpu::TriggerIrq();
    StepCycles();  // RTI
    EXPECT_EQ(regs.pc, 0x800Du);
    EXPECT_EQ(regs.s, 0x00);
    EXPECT_TRUE(accessLog.empty()) << accessLog.size() << " accesses, first "
                                   << ::testing::PrintToString(accessLog.front());
}

// ---------------------------------------------------------------------------
// Cycle counts and instruction lengths
// ---------------------------------------------------------------------------

struct CycleCase {
    const char* name;
    uint16_t at;
    std::vector<uint8_t> code;
    int32_t cycles;
    uint16_t pcAfter;
};
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class CpuCycleTest : public CpuTest, public ::testing::WithParamInterface<CycleCase> {};

// One machine for every case: x = y = 1, zero and carry clear, s = $F0.
// Pointers: $10/$11 -> $0300, $20/$21 -> $02FF (plus y crosses a page),
// $30/$31 -> $0300 for (zp,X) with operand $2F. RTS and RTI pull from $01F1.
// Checked through both RunCpu and Step.
TEST_P(CpuCycleTest, TakesCyclesAndLength) {
    const CycleCase& c = GetParam();
    for (bool throughStep : {false, true}) {
        SCOPED_TRACE(throughStep ? "Step" : "RunCpu");
        FreshMachine();
        regs.x = regs.y = 1;
        regs.s = 0xF0;
        for (auto [address, value] : std::vector<std::pair<uint16_t, uint8_t>>{
                 {0x10, 0x00}, {0x11, 0x03}, {0x20, 0xFF}, {0x21, 0x02}, {0x30, 0x00}, {0x31, 0x03},
                 {0x1F1, 0x20}, {0x1F2, 0x00}, {0x1F3, 0x90}})
            cpu::workRam[address] = value;
        SetVector(0xFFFE, 0x9000);
        Load(c.at, c.code);
        regs.pc = c.at;
        EXPECT_EQ(throughStep ? StepOnlyCycles() : StepCycles(), c.cycles);
        EXPECT_EQ(regs.pc, c.pcAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Cpu, CpuCycleTest, ::testing::ValuesIn(std::vector<CycleCase>{
    // Loads in each addressing mode; indexed reads never pay for a page cross.
    {"LdaImmediate",              0x8000, {0xA9, 0x05}, 2, 0x8002},
    {"LdaZeroPage",               0x8000, {0xA5, 0x10}, 3, 0x8002},
    {"LdaZeroPageX",              0x8000, {0xB5, 0x10}, 4, 0x8002},
    {"LdaAbsolute",               0x8000, {0xAD, 0x00, 0x03}, 4, 0x8003},
    {"LdaAbsoluteXCrossingPage",  0x8000, {0xBD, 0xFF, 0x02}, 4, 0x8003},
    {"LdaAbsoluteYCrossingPage",  0x8000, {0xB9, 0xFF, 0x02}, 4, 0x8003},
    {"LdaIndirectX",              0x8000, {0xA1, 0x2F}, 6, 0x8002},
    {"LdaIndirectYCrossingPage",  0x8000, {0xB1, 0x20}, 5, 0x8002},
    {"LdaIndirectYSamePage",      0x8000, {0xB1, 0x10}, 5, 0x8002},
    {"LdxZeroPageY",              0x8000, {0xB6, 0x10}, 4, 0x8002},
    {"LdxAbsoluteYCrossingPage",  0x8000, {0xBE, 0xFF, 0x02}, 4, 0x8003},
    {"LdyAbsoluteXCrossingPage",  0x8000, {0xBC, 0xFF, 0x02}, 4, 0x8003},
    {"CmpIndirectYCrossingPage",  0x8000, {0xD1, 0x20}, 5, 0x8002},
    {"SbcAbsoluteXCrossingPage",  0x8000, {0xFD, 0xFF, 0x02}, 4, 0x8003},
    {"EorAbsoluteY",              0x8000, {0x59, 0x00, 0x03}, 4, 0x8003},
    {"AdcImmediate",              0x8000, {0x69, 0x01}, 2, 0x8002},
    {"CpxZeroPage",               0x8000, {0xE4, 0x10}, 3, 0x8002},
    {"CpyAbsolute",               0x8000, {0xCC, 0x00, 0x03}, 4, 0x8003},
    {"BitZeroPage",               0x8000, {0x24, 0x10}, 3, 0x8002},
    {"BitAbsolute",               0x8000, {0x2C, 0x00, 0x03}, 4, 0x8003},
    // Stores: the indexed ones take as long as the indexed loads.
    {"StaZeroPage",               0x8000, {0x85, 0x10}, 3, 0x8002},
    {"StaZeroPageX",              0x8000, {0x95, 0x10}, 4, 0x8002},
    {"StaAbsolute",               0x8000, {0x8D, 0x00, 0x03}, 4, 0x8003},
    {"StaAbsoluteX",              0x8000, {0x9D, 0x00, 0x03}, 4, 0x8003},
    {"StaAbsoluteY",              0x8000, {0x99, 0x00, 0x03}, 4, 0x8003},
    {"StaIndirectX",              0x8000, {0x81, 0x2F}, 6, 0x8002},
    {"StaIndirectY",              0x8000, {0x91, 0x20}, 5, 0x8002},
    {"StxZeroPageY",              0x8000, {0x96, 0x10}, 4, 0x8002},
    {"StyAbsolute",               0x8000, {0x8C, 0x00, 0x03}, 4, 0x8003},
    // Read-modify-write.
    {"AslAccumulator",            0x8000, {0x0A}, 2, 0x8001},
    {"AslZeroPage",               0x8000, {0x06, 0x10}, 5, 0x8002},
    {"AslZeroPageX",              0x8000, {0x16, 0x10}, 6, 0x8002},
    {"AslAbsolute",               0x8000, {0x0E, 0x00, 0x03}, 6, 0x8003},
    {"AslAbsoluteX",              0x8000, {0x1E, 0x00, 0x03}, 7, 0x8003},
    {"LsrZeroPageX",              0x8000, {0x56, 0x10}, 6, 0x8002},
    {"RolAbsoluteX",              0x8000, {0x3E, 0x00, 0x03}, 7, 0x8003},
    {"RorAbsolute",               0x8000, {0x6E, 0x00, 0x03}, 6, 0x8003},
    {"IncAbsoluteX",              0x8000, {0xFE, 0x00, 0x03}, 7, 0x8003},
    {"DecZeroPage",               0x8000, {0xC6, 0x10}, 5, 0x8002},
    // Implied.
    {"Inx",                       0x8000, {0xE8}, 2, 0x8001},
    {"Dey",                       0x8000, {0x88}, 2, 0x8001},
    {"Tax",                       0x8000, {0xAA}, 2, 0x8001},
    {"Txs",                       0x8000, {0x9A}, 2, 0x8001},
    {"Clc",                       0x8000, {0x18}, 2, 0x8001},
    {"Sei",                       0x8000, {0x78}, 2, 0x8001},
    {"Nop",                       0x8000, {0xEA}, 2, 0x8001},
    // Stack and flow of control.
    {"Pha",                       0x8000, {0x48}, 3, 0x8001},
    {"Php",                       0x8000, {0x08}, 3, 0x8001},
    {"Pla",                       0x8000, {0x68}, 4, 0x8001},
    {"Plp",                       0x8000, {0x28}, 4, 0x8001},
    {"JmpAbsolute",               0x8000, {0x4C, 0x00, 0x90}, 3, 0x9000},
    {"JmpIndirect",               0x8000, {0x6C, 0x30, 0x00}, 5, 0x0300},
    {"Jsr",                       0x8000, {0x20, 0x00, 0x90}, 6, 0x9000},
    {"Rts",                       0x8000, {0x60}, 6, 0x0021},
    {"Rti",                       0x8000, {0x40}, 6, 0x9000},
    {"Brk",                       0x8000, {0x00}, 7, 0x9000},
    // Branches: 2 not taken, 3 taken, wherever the target lies.
    {"BeqNotTaken",               0x8000, {0xF0, 0x10}, 2, 0x8002},
    {"BcsNotTaken",               0x8000, {0xB0, 0x10}, 2, 0x8002},
    {"BneTakenSamePage",          0x8000, {0xD0, 0x10}, 3, 0x8012},
    {"BccTakenSamePage",          0x8000, {0x90, 0x10}, 3, 0x8012},
    {"BneTakenForwardNextPage",   0x80F0, {0xD0, 0x20}, 3, 0x8112},
    {"BneTakenBackwardPrevPage",  0x8100, {0xD0, 0x80}, 3, 0x8082},
    {"BneTakenWrapsBelowZero",    0x0002, {0xD0, 0xF0}, 3, 0xFFF4},
    // The extra opcodes.
    {"IncA",                      0x8000, {0x1A}, 2, 0x8001},
    {"DecA",                      0x8000, {0x3A}, 2, 0x8001},
    {"Phx",                       0x8000, {0xDA}, 3, 0x8001},
    {"Phy",                       0x8000, {0x5A}, 3, 0x8001},
    {"Plx",                       0x8000, {0xFA}, 4, 0x8001},
    {"Ply",                       0x8000, {0x7A}, 4, 0x8001},
    // Opcodes outside both sets: one byte, two cycles.
    {"Inert04",                   0x8000, {0x04, 0x10}, 2, 0x8001},
    {"Inert0C",                   0x8000, {0x0C, 0x00, 0x03}, 2, 0x8001},
    {"Inert02",                   0x8000, {0x02}, 2, 0x8001},
    {"InertFF",                   0x8000, {0xFF}, 2, 0x8001},
}), CaseName());

// Each branch tests its own flag in its own sense.
TEST_F(CpuTest, BranchesFollowTheirFlag) {
    struct Case {
        uint8_t opcode;
        uint8_t cpu::CpuRegisters::*flag;
        uint8_t takenWhen;
    };
    const std::vector<Case> cases = {
        {0x10, &cpu::CpuRegisters::negative, 0}, {0x30, &cpu::CpuRegisters::negative, 1},
        {0x50, &cpu::CpuRegisters::overflow, 0}, {0x70, &cpu::CpuRegisters::overflow, 1},
        {0x90, &cpu::CpuRegisters::carry, 0},    {0xB0, &cpu::CpuRegisters::carry, 1},
        {0xD0, &cpu::CpuRegisters::zero, 0},     {0xF0, &cpu::CpuRegisters::zero, 1},
    };
    for (const Case& c : cases) {
        for (uint8_t value : {0, 1}) {
            SCOPED_TRACE(Hex(c.opcode) + " flag " + std::to_string(value));
            FreshMachine();
            regs.p = value ? 0xFF : 0x00;  // the other flags agree, so only the tested one decides
            cpu::UnpackStatus();
            regs.*c.flag = value;
            bool taken = value == c.takenWhen;
            EXPECT_EQ(RunOne(0x8040, {c.opcode, 0xFA}), taken ? 3 : 2);  // -6
            EXPECT_EQ(regs.pc, taken ? 0x803Cu : 0x8042u);
        }
    }
}

// ---------------------------------------------------------------------------
// The cycle budget
// ---------------------------------------------------------------------------

// Fills the whole PRG window with one single-byte opcode, so the number of
// instructions run is how far pc moved.
void FillWith(uint8_t opcode) {
    std::memset(cpu::PrgMemory, opcode, 0x8000);
    regs.pc = 0x8000;
}
uint32_t InstructionsRun(uint32_t startPc) { return (regs.pc - startPc) & 0xFFFF; }

TEST_F(CpuTest, BudgetRunsUntilNegative) {
    struct Case {
        const char* what;
        uint8_t filler;
        int32_t budgetBefore, cycles;
        uint32_t instructions;
        int32_t budgetAfter;
    };
    constexpr uint8_t NOP = 0xEA, PHA = 0x48, PLA = 0x68;  // 2, 3 and 4 cycles
    const std::vector<Case> cases = {
        // 107 cycles available: stop once more than 107 are used.
        {"112 from -5, 2-cycle", NOP, -5, 112, 54, -1},
        {"112 from -5, 3-cycle", PHA, -5, 112, 36, -1},
        {"112 from -5, 4-cycle", PLA, -5, 112, 27, -1},
        {"112 from -3, 4-cycle", PLA, -3, 112, 28, -3},
        // The first instruction runs however deep the debt.
        {"1 from -100", NOP, -100, 1, 1, -101},
        {"0 from -1", PLA, -1, 0, 1, -5},
        // Exactly 0 left is not negative: one more instruction runs.
        {"4 from 0, 4-cycle", PLA, 0, 4, 2, -4},
        {"3 from 0, 4-cycle", PLA, 0, 3, 1, -1},
        {"2 from 0, 2-cycle", NOP, 0, 2, 2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshMachine();
        FillWith(c.filler);
        cpu::cycleBudget = c.budgetBefore;
        cpu::RunCpu(c.cycles);
        EXPECT_EQ(InstructionsRun(0x8000), c.instructions);
        EXPECT_EQ(cpu::cycleBudget, c.budgetAfter);
    }
}

TEST_F(CpuTest, OvershootShortensTheNextSlice) {
    FillWith(0x68);  // PLA, 4 cycles
    cpu::cycleBudget = 0;
    cpu::RunCpu(112);  // 29 instructions, 116 cycles
    EXPECT_EQ(InstructionsRun(0x8000), 29u);
    EXPECT_EQ(cpu::cycleBudget, -4);
    uint32_t pc = regs.pc;
    cpu::RunCpu(112);  // 108 available: 27 instructions leave 0, one more runs
    EXPECT_EQ(InstructionsRun(pc), 28u);
    EXPECT_EQ(cpu::cycleBudget, -4);
}

TEST_F(CpuTest, BudgetIsTestedOnlyBetweenWholeInstructions) {
    // A 7-cycle instruction with 1 cycle left still completes, and the
    // instruction after it does not start.
    Load(0x8000, {0xEA, 0xFE, 0x00, 0x03, 0xE8});  // NOP; INC $0300,X; INX
    regs.pc = 0x8000;
    cpu::cycleBudget = -2;
    cpu::RunCpu(5);  // 3: NOP leaves 1, INC runs and ends at -6
    EXPECT_EQ(regs.pc, 0x8004u);
    EXPECT_EQ(cpu::workRam[0x300], 1);
    EXPECT_EQ(regs.x, 0);
    EXPECT_EQ(cpu::cycleBudget, -6);
}

// With an instruction trace installed the slice ends at the same place, and
// the trace sees each instruction before it runs.
// A tour of the places code is read from: across the end of a 4 KB PRG page
// (the last instructions before it, one straddling it, a branch back over
// it), into RAM code and out of it past its last 2 KB, and over the end of
// memory into RAM. The traced run records every instruction's address; the
// untraced run must end with the same registers.
TEST_F(CpuTest, CodeRunsOnAcrossPagesRamAndTheEndOfMemory) {
    Load(0x8FFB, {0xA2, 0x00,          // $8FFB LDX #$00
                  0xA0, 0x02,          // $8FFD LDY #$02
                  0xE8,                // $8FFF INX
                  0x88,                // $9000 DEY
                  0xD0, 0xFC,          // $9001 BNE $8FFF
                  0x20, 0xFB, 0x07,    // $9003 JSR $07FB
                  0x4C, 0xFD, 0x9F});  // $9006 JMP $9FFD
    Load(0x9FFD, {0xE8, 0xE8,          // $9FFD INX; INX
                  0xA9, 0x5A,          // $9FFF LDA #$5A (operand at $A000)
                  0x4C, 0xFD, 0xFF});  // $A001 JMP $FFFD
    Load(0xFFFD, {0xEA, 0xA0, 0x07});  // $FFFD NOP; LDY #$07 (operand at $FFFF)
    Load(0x0000, {0x4C, 0x00, 0xC0});  // $0000 JMP $C000
    Load(0x07FB, {0xE8, 0xE8, 0xEA, 0xEA, 0x60});  // $07FB INX; INX; NOP; NOP; RTS
    Load(0xC000, {0x4C, 0x00, 0xC0});  // $C000 JMP $C000
    const std::vector<uint32_t> tour = {0x8FFB, 0x8FFD, 0x8FFF, 0x9000, 0x9001, 0x8FFF, 0x9000, 0x9001,
                                        0x9003, 0x07FB, 0x07FC, 0x07FD, 0x07FE, 0x07FF, 0x9006, 0x9FFD,
                                        0x9FFE, 0x9FFF, 0xA001, 0xFFFD, 0xFFFE, 0x0000, 0xC000};
    for (bool traced : {true, false}) {
        SCOPED_TRACE(traced ? "traced" : "untraced");
        regs.pc = 0x8FFB;
        regs.s = 0xFF;
        cpu::cycleBudget = 0;
        tracedPcs.clear();
        cpu::traceHook = traced ? RecordPc : nullptr;
        cpu::RunCpu(200);
        cpu::traceHook = nullptr;
        if (traced) {
            ASSERT_GE(tracedPcs.size(), tour.size());
            EXPECT_EQ(std::vector<uint32_t>(tracedPcs.begin(), tracedPcs.begin() + tour.size()), tour);
        }
        EXPECT_EQ(regs.pc, 0xC000u);
        EXPECT_EQ(regs.x, 6);
        EXPECT_EQ(regs.y, 7);
        EXPECT_EQ(regs.a, 0x5A);
        EXPECT_EQ(regs.s, 0xFF);
    }
}

TEST_F(CpuTest, TracedSliceRunsTheSameInstructions) {
    FillWith(0xEA);  // NOP
    cpu::traceHook = RecordPc;
    cpu::cycleBudget = -1;
    cpu::RunCpu(7);  // 6: three NOPs leave 0, a fourth runs
    EXPECT_EQ(tracedPcs, (std::vector<uint32_t>{0x8000, 0x8001, 0x8002, 0x8003}));
    EXPECT_EQ(regs.pc, 0x8004u);
    EXPECT_EQ(cpu::cycleBudget, -2);
}

// Between slices the bank table may change (a state restored, a board's
// counter) and memory may be written from outside: the next slice runs what
// is mapped and held there now, in PRG and in work RAM alike.
TEST_F(CpuTest, NextSliceRunsWhatTheMappingAndMemoryHoldNow) {
    Load(0x8000, {0xE8, 0xE8, 0xE8, 0xE8});                     // bank 0: INX x4
    cpu::PrgMemory[0x4000 + 2] = 0xC8;                          // bank 1: INY at $8002
    cpu::PrgMemory[0x4000 + 3] = 0xC8;
    Load(0x0300, {0xE8, 0xE8, 0xE8, 0xE8});                     // RAM: INX x4
    struct Case {
        const char* what;
        uint32_t pc;
        void (*between)();
        int x, y;  // after four instructions, two per slice
    };
    const Case cases[] = {
        {"same bank", 0x8000, [] {}, 4, 0},
        {"bank switched", 0x8000, [] { cpu::PrgBankTable[8] = 0x4000; }, 2, 2},
        {"RAM written", 0x0300, [] { cpu::workRam[0x302] = cpu::workRam[0x303] = 0xC8; }, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cpu::PrgBankTable[8] = 0;
        cpu::workRam[0x302] = cpu::workRam[0x303] = 0xE8;
        regs.pc = c.pc;
        regs.x = regs.y = 0;
        cpu::cycleBudget = 0;
        cpu::RunCpu(3);  // two instructions of 2 cycles
        c.between();
        cpu::RunCpu(4);
        EXPECT_EQ(regs.pc, c.pc + 4);
        EXPECT_EQ(regs.x, c.x);
        EXPECT_EQ(regs.y, c.y);
    }
    cpu::PrgBankTable[8] = 0;
}

// ---------------------------------------------------------------------------
// Reset and interrupts
// ---------------------------------------------------------------------------

TEST_F(CpuTest, ResetLoadsVectorClearsFlagsAndStack) {
    SetVector(0xFFFC, 0x8123);
    SetVector(0xFFFA, 0x9999);
    SetVector(0xFFFE, 0xAAAA);
    regs.p = 0xFF;
    cpu::UnpackStatus();
    regs.s = 0x12;
    regs.a = 0x05;
    regs.x = 0x06;
    regs.y = 0x07;
    regs.pc = 0x4321;
    cpu::cycleBudget = 17;
    cpu::ResetCpu();
    EXPECT_EQ(regs.pc, 0x8123u);
    EXPECT_EQ(regs.s, 0xFF);
    EXPECT_EQ(PackedStatus(), 0x20);
    EXPECT_EQ(regs.breakBit, 0);
    EXPECT_EQ(regs.irqDisable, 0);
    EXPECT_EQ(regs.a, 0x05);
    EXPECT_EQ(regs.x, 0x06);
    EXPECT_EQ(regs.y, 0x07);
    EXPECT_EQ(cpu::cycleBudget, 17) << "entries take no cycles";
}

TEST_F(CpuTest, ResetVectorFollowsTheBankTable) {
    cpu::PrgBankTable[15] = 0x4000;  // $F000 shows PrgMemory[$B000]
    cpu::PrgMemory[0xBFFC] = 0x34;
    cpu::PrgMemory[0xBFFD] = 0xC2;
    cpu::ResetCpu();
    EXPECT_EQ(regs.pc, 0xC234u);
}

struct InterruptCase {
    const char* name;
    void (*trigger)();
    uint16_t vector;
};
void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class CpuInterruptTest : public CpuTest, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(CpuInterruptTest, PushesPcHighLowThenStatus) {
    const InterruptCase& c = GetParam();
    SetVector(0xFFFA, 0x9100);
    SetVector(0xFFFC, 0x9200);
    SetVector(0xFFFE, 0x9300);
    regs.pc = 0x8234;
    regs.s = 0xFF;
    regs.carry = 1;
    regs.negative = 1;
    regs.decimal = 1;
    regs.a = 0x44;
    cpu::cycleBudget = 10;
    c.trigger();
    EXPECT_EQ(Stack(0xFF), 0x82);
    EXPECT_EQ(Stack(0xFE), 0x34);
    EXPECT_EQ(Stack(0xFD), 0xA9) << "N, bit 5, D and C; B and I were clear";
    EXPECT_EQ(regs.s, 0xFC);
    EXPECT_EQ(regs.irqDisable, 1);
    EXPECT_EQ(regs.pc, c.vector);
    EXPECT_EQ(regs.carry, 1);
    EXPECT_EQ(regs.decimal, 1);
    EXPECT_EQ(regs.a, 0x44);
    EXPECT_EQ(cpu::cycleBudget, 10) << "entries take no cycles";

    // RTI brings the interrupted state back.
    Load(c.vector, {0x40});
    regs.carry = regs.negative = regs.decimal = 0;
    StepCycles();
    EXPECT_EQ(regs.pc, 0x8234u);
    EXPECT_EQ(regs.s, 0xFF);
    EXPECT_EQ(PackedStatus(), 0xA9);
}

INSTANTIATE_TEST_SUITE_P(Cpu, CpuInterruptTest, ::testing::ValuesIn(std::vector<InterruptCase>{
    {"Nmi", cpu::TriggerNmi, 0x9100},
    {"Irq", cpu::TriggerIrq, 0x9300},
}), CaseName());

TEST_F(CpuTest, NmiRunsWithIrqDisableSet) {
    SetVector(0xFFFA, 0x9100);
    regs.pc = 0x8000;
    regs.irqDisable = 1;
    cpu::TriggerNmi();
    EXPECT_EQ(regs.pc, 0x9100u);
    EXPECT_EQ(Stack(0xFD), 0x24);
}

TEST_F(CpuTest, IrqWhileDisabledIsDroppedNotHeld) {
    SetVector(0xFFFE, 0x9300);
    Load(0x8000, {0x58, 0xEA, 0xEA});  // CLI; NOP; NOP
    regs.pc = 0x8000;
    regs.irqDisable = 1;
    regs.a = 0x12;
    std::memset(cpu::workRam + 0x100, 0xCC, 0x100);
    const std::string before = Describe(regs);
    cpu::TriggerIrq();
    EXPECT_EQ(Describe(regs), before) << "a masked IRQ changes nothing";

    cpu::RunCpu(5);  // CLI and two NOPs
    EXPECT_EQ(regs.pc, 0x8003u) << "the dropped request does not come back after CLI";
    EXPECT_EQ(regs.s, 0xFF);
    for (int i = 0; i < 0x100; ++i) ASSERT_EQ(cpu::workRam[0x100 + i], 0xCC);

    cpu::TriggerIrq();  // now enabled, a new request is taken
    EXPECT_EQ(regs.pc, 0x9300u);
}

TEST_F(CpuTest, BrkPushesPcPlus2AndBreakStatusEvenWithIrqDisabled) {
    SetVector(0xFFFE, 0x9300);
    Poke(0xC000, 0x00);
    regs.pc = 0xC000;
    regs.irqDisable = 1;
    regs.zero = 1;
    EXPECT_EQ(StepCycles(), 7);
    EXPECT_EQ(Stack(0xFF), 0xC0);
    EXPECT_EQ(Stack(0xFE), 0x02);
    EXPECT_EQ(Stack(0xFD), 0x36) << "bits 4 and 5 set, with I and Z";
    EXPECT_EQ(regs.s, 0xFC);
    EXPECT_EQ(regs.pc, 0x9300u);
    EXPECT_EQ(regs.breakBit, 1);
    EXPECT_EQ(regs.irqDisable, 1);

    // RTI returns past BRK's padding byte.
    Load(0x9300, {0x40});
    StepCycles();
    EXPECT_EQ(regs.pc, 0xC002u);
}

// The break flag is stored: PLP loads it, and later interrupt entries push
// it as it is.
TEST_F(CpuTest, StatusPushedByNmiCarriesThePulledBreakBit) {
    struct Case {
        uint8_t pulled, pushedByNmi;
    };
    const std::vector<Case> cases = {{0xFF, 0xFF}, {0x00, 0x20}, {0x10, 0x30}, {0xEF, 0xEF}};
    for (const Case& c : cases) {
        SCOPED_TRACE("PLP of " + Hex(c.pulled));
        FreshMachine();
        SetVector(0xFFFA, 0x9100);
        regs.s = 0xF0;
        cpu::workRam[0x1F1] = c.pulled;
        RunOne(0x8000, {0x28});  // PLP
        EXPECT_EQ(regs.breakBit, (c.pulled >> 4) & 1);
        cpu::TriggerNmi();
        EXPECT_EQ(Stack(0xEF), c.pushedByNmi);
    }
}

TEST_F(CpuTest, PhpForcesBit4WithoutSettingBreakBit) {
    regs.s = 0xF0;
    regs.carry = 1;
    regs.breakBit = 0;
    RunOne(0x8000, {0x08});  // PHP
    EXPECT_EQ(Stack(0xF0), 0x31);
    EXPECT_EQ(regs.breakBit, 0);
    EXPECT_EQ(regs.s, 0xEF);
    // Pulling that byte back does load the bit.
    RunOne(0x8001, {0x28});  // PLP
    EXPECT_EQ(regs.breakBit, 1);
    EXPECT_EQ(regs.carry, 1);
    EXPECT_EQ(regs.s, 0xF0);
}

// ---------------------------------------------------------------------------
// Stack, subroutines
// ---------------------------------------------------------------------------

TEST_F(CpuTest, JsrPushesAddressOfItsLastByteAndRtsResumesAfterIt) {
    Load(0x8000, {0x20, 0x34, 0x92});  // JSR $9234
    Load(0x9234, {0x60});              // RTS
    regs.pc = 0x8000;
    regs.s = 0xF0;
    EXPECT_EQ(StepCycles(), 6);
    EXPECT_EQ(regs.pc, 0x9234u);
    EXPECT_EQ(Stack(0xF0), 0x80);
    EXPECT_EQ(Stack(0xEF), 0x02);
    EXPECT_EQ(regs.s, 0xEE);
    EXPECT_EQ(StepCycles(), 6);
    EXPECT_EQ(regs.pc, 0x8003u);
    EXPECT_EQ(regs.s, 0xF0);
}

TEST_F(CpuTest, StackPointerWrapsWithinPageOne) {
    // A push with s = 0 stores at $0100 and leaves s = $FF.
    for (uint8_t opcode : {0x48, 0xDA, 0x5A, 0x08}) {  // PHA PHX PHY PHP
        SCOPED_TRACE(Hex(opcode));
        FreshMachine();
        regs.a = regs.x = regs.y = 0x77;
        regs.p = 0x77;
        cpu::UnpackStatus();  // PHP then pushes $77 as well
        regs.s = 0x00;
        RunOne(0x8000, {opcode});
        EXPECT_EQ(cpu::workRam[0x100], 0x77);
        EXPECT_EQ(cpu::workRam[0x1FF], 0x00);
        EXPECT_EQ(regs.s, 0xFF);
    }

    // A pull with s = $FF loads from $0100 and leaves s = 0.
    FreshMachine();
    cpu::workRam[0x100] = 0x81;
    regs.s = 0xFF;
    RunOne(0x8000, {0x68});  // PLA
    EXPECT_EQ(regs.a, 0x81);
    EXPECT_EQ(regs.s, 0x00);
    EXPECT_EQ(regs.negative, 1);

    // JSR straddling the wrap: high byte at $0100, low byte at $01FF.
    FreshMachine();
    regs.s = 0x00;
    RunOne(0x8000, {0x20, 0x00, 0x90});
    EXPECT_EQ(cpu::workRam[0x100], 0x80);
    EXPECT_EQ(cpu::workRam[0x1FF], 0x02);
    EXPECT_EQ(regs.s, 0xFE);
}

// ---------------------------------------------------------------------------
// The six extra opcodes, and the 99 inert ones
// ---------------------------------------------------------------------------

TEST_F(CpuTest, ExtraOpcodesIncDecA) {
    struct Case {
        uint8_t opcode, a, result, zero, negative;
    };
    const std::vector<Case> cases = {
        {0x1A, 0xFF, 0x00, 1, 0}, {0x1A, 0x7F, 0x80, 0, 1}, {0x1A, 0x10, 0x11, 0, 0},
        {0x3A, 0x00, 0xFF, 0, 1}, {0x3A, 0x01, 0x00, 1, 0}, {0x3A, 0x80, 0x7F, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.opcode) + " a=" + Hex(c.a));
        FreshMachine();
        regs.a = c.a;
        regs.carry = 1;
        regs.overflow = 1;
        EXPECT_EQ(RunOne(0x8000, {c.opcode}), 2);
        EXPECT_EQ(regs.a, c.result);
        EXPECT_EQ(regs.zero, c.zero);
        EXPECT_EQ(regs.negative, c.negative);
        EXPECT_EQ(regs.carry, 1);
        EXPECT_EQ(regs.overflow, 1);
        EXPECT_EQ(regs.pc, 0x8001u);
    }
}

TEST_F(CpuTest, ExtraOpcodesPushAndPullXY) {
    // PHX and PHY push without touching flags.
    regs.s = 0xF0;
    regs.x = 0x00;
    regs.y = 0x80;
    regs.zero = 0;
    regs.negative = 0;
    Load(0x8000, {0xDA, 0x5A, 0xFA, 0x7A});  // PHX PHY PLX PLY
    regs.pc = 0x8000;
    EXPECT_EQ(StepCycles(), 3);
    EXPECT_EQ(StepCycles(), 3);
    EXPECT_EQ(Stack(0xF0), 0x00);
    EXPECT_EQ(Stack(0xEF), 0x80);
    EXPECT_EQ(regs.s, 0xEE);
    EXPECT_EQ(regs.zero, 0);
    EXPECT_EQ(regs.negative, 0);
    // PLX takes the last push (y's $80), PLY the one before (x's $00).
    EXPECT_EQ(StepCycles(), 4);
    EXPECT_EQ(regs.x, 0x80);
    EXPECT_EQ(regs.negative, 1);
    EXPECT_EQ(regs.zero, 0);
    EXPECT_EQ(StepCycles(), 4);
    EXPECT_EQ(regs.y, 0x00);
    EXPECT_EQ(regs.zero, 1);
    EXPECT_EQ(regs.negative, 0);
    EXPECT_EQ(regs.s, 0xF0);
    EXPECT_EQ(regs.pc, 0x8004u);
}

TEST_F(CpuTest, ListsSplitTheOpcodeSpace) {
    EXPECT_EQ(InertOpcodes().size(), 99u);
}

// Every opcode outside the official set and the six extras is a one-byte,
// two-cycle instruction that changes nothing but pc, and touches no memory.
TEST_F(CpuTest, EveryInertOpcodeOnlyAdvancesPc) {
    for (uint8_t opcode : InertOpcodes()) {
        for (bool throughStep : {false, true}) {
            SCOPED_TRACE("opcode " + Hex(opcode) + (throughStep ? " via Step" : " via RunCpu"));
            FreshMachine();
            for (uint32_t i = 0; i < cpu::WORK_RAM_SIZE; ++i) cpu::workRam[i] = static_cast<uint8_t>(i * 7 + 3);
            for (uint32_t i = 0; i < cpu::SRAM_SIZE; ++i) cpu::Sram[i] = static_cast<uint8_t>(i * 5 + 1);
            regs.a = 0x3C;
            regs.x = 0x10;
            regs.y = 0x20;
            regs.s = 0xE7;
            regs.p = 0xE5;
            cpu::UnpackStatus();
            regs.dataLatch = 0x99;
            ppu::state.vramAddress = 0x2100;
            Load(0x9000, {opcode, 0x07, 0x20, 0x07, 0x20});  // operand bytes aim at $2007
            regs.pc = 0x9000;

            const std::vector<uint8_t> ram(cpu::workRam, cpu::workRam + cpu::WORK_RAM_SIZE);
            const std::vector<uint8_t> sram(cpu::Sram, cpu::Sram + cpu::SRAM_SIZE);
            uint8_t ppuBefore[sizeof ppu::state];
            std::memcpy(ppuBefore, &ppu::state, sizeof ppu::state);
            cpu::CpuRegisters expected = regs;
            expected.pc = 0x9001;

            cart::currentMapper.WriteRegister = RecordMapperWrite;
            WatchAccesses();
            EXPECT_EQ(throughStep ? StepOnlyCycles() : StepCycles(), 2);
            EXPECT_EQ(Describe(regs), Describe(expected));
            EXPECT_TRUE(accessLog.empty());
            EXPECT_TRUE(mapperWrites.empty());
            EXPECT_TRUE(std::equal(ram.begin(), ram.end(), cpu::workRam));
            EXPECT_TRUE(std::equal(sram.begin(), sram.end(), cpu::Sram));
            EXPECT_EQ(std::memcmp(ppuBefore, &ppu::state, sizeof ppu::state), 0);
        }
    }
}

TEST_F(CpuTest, InertOpcodeLeavesItsOperandBytesToRunNext) {
    Load(0x8000, {0x04, 0xE8, 0x0C, 0xC8, 0xC8});  // $04 INX $0C INY INY
    regs.pc = 0x8000;
    cpu::cycleBudget = 0;
    cpu::RunCpu(9);  // five 2-cycle instructions: 9 -> -1
    EXPECT_EQ(regs.x, 1);
    EXPECT_EQ(regs.y, 2);
    EXPECT_EQ(regs.pc, 0x8005u);
    EXPECT_EQ(cpu::cycleBudget, -1);
}

}  // namespace
