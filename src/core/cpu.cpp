#include "core/cpu.h"

#include "core/address_space.h"

namespace cpu {

CpuRegisters regs{0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
int32_t cycleBudget = 0;
Handler OpcodeTable[256];
void (*traceHook)() = nullptr;

namespace {

// --- Stack: page 1 of work RAM, reached directly (never through CpuRead). ---
// A push stores then decrements s; a pull increments s then loads; s wraps
// within 8 bits.
inline void Push(uint8_t value) {
    workRam[0x100 + regs.s] = value;
    regs.s = static_cast<uint8_t>(regs.s - 1);
}
inline uint8_t Pull() {
    regs.s = static_cast<uint8_t>(regs.s + 1);
    return workRam[0x100 + regs.s];
}
inline void PushWord(uint32_t value) {
    Push(static_cast<uint8_t>(value >> 8));
    Push(static_cast<uint8_t>(value));
}
inline uint32_t ReadVector(uint32_t address) {
    return CpuRead(address) | (CpuRead(address + 1) << 8);
}

inline void SetNZ(uint8_t value) {
    regs.zero = value == 0;
    regs.negative = value >> 7;
}

// --- Addressing modes. Each returns the effective address and moves pc past
// the instruction, so pc is already the next instruction's address when the
// data access calls into another unit. ---
enum class Mode { Imm, Zp, ZpX, ZpY, Abs, AbsX, AbsY, IndX, IndY };

inline uint8_t Operand8() { return CpuRead((regs.pc + 1) & 0xFFFF); }
inline uint32_t Operand16() {
    return CpuRead((regs.pc + 1) & 0xFFFF) | (CpuRead((regs.pc + 2) & 0xFFFF) << 8);
}
inline void Advance(uint32_t length) { regs.pc = (regs.pc + length) & 0xFFFF; }

template <Mode M>
inline uint32_t Address() {
    if constexpr (M == Mode::Imm) {
        uint32_t address = (regs.pc + 1) & 0xFFFF;
        Advance(2);
        return address;
    } else if constexpr (M == Mode::Zp || M == Mode::ZpX || M == Mode::ZpY) {
        uint32_t address = Operand8();
        if constexpr (M == Mode::ZpX) address = (address + regs.x) & 0xFF;
        if constexpr (M == Mode::ZpY) address = (address + regs.y) & 0xFF;
        Advance(2);
        return address;
    } else if constexpr (M == Mode::Abs || M == Mode::AbsX || M == Mode::AbsY) {
        uint32_t address = Operand16();
        if constexpr (M == Mode::AbsX) address = (address + regs.x) & 0xFFFF;
        if constexpr (M == Mode::AbsY) address = (address + regs.y) & 0xFFFF;
        Advance(3);
        return address;
    } else if constexpr (M == Mode::IndX) {
        // The pointer lives in page zero: both its bytes wrap within it.
        uint32_t pointer = (Operand8() + regs.x) & 0xFF;
        Advance(2);
        return CpuRead(pointer) | (CpuRead((pointer + 1) & 0xFF) << 8);
    } else {  // IndY
        uint32_t pointer = Operand8();
        Advance(2);
        uint32_t base = CpuRead(pointer) | (CpuRead((pointer + 1) & 0xFF) << 8);
        return (base + regs.y) & 0xFFFF;
    }
}

// --- Operations on a data byte. ---
inline void Lda(uint8_t v) { regs.a = v; SetNZ(v); }
inline void Ldx(uint8_t v) { regs.x = v; SetNZ(v); }
inline void Ldy(uint8_t v) { regs.y = v; SetNZ(v); }
inline void And(uint8_t v) { regs.a &= v; SetNZ(regs.a); }
inline void Ora(uint8_t v) { regs.a |= v; SetNZ(regs.a); }
inline void Eor(uint8_t v) { regs.a ^= v; SetNZ(regs.a); }
// Binary only: the decimal flag is stored but never consulted.
inline void Adc(uint8_t v) {
    uint32_t sum = regs.a + v + regs.carry;
    regs.overflow = ((~(regs.a ^ v) & (regs.a ^ sum)) >> 7) & 1;
    regs.carry = sum >> 8;
    regs.a = static_cast<uint8_t>(sum);
    SetNZ(regs.a);
}
inline void Sbc(uint8_t v) { Adc(static_cast<uint8_t>(v ^ 0xFF)); }
inline void Compare(uint8_t reg, uint8_t v) {
    regs.carry = reg >= v;
    SetNZ(static_cast<uint8_t>(reg - v));
}
inline void Cmp(uint8_t v) { Compare(regs.a, v); }
inline void Cpx(uint8_t v) { Compare(regs.x, v); }
inline void Cpy(uint8_t v) { Compare(regs.y, v); }
inline void Bit(uint8_t v) {
    regs.negative = v >> 7;
    regs.overflow = (v >> 6) & 1;
    regs.zero = (regs.a & v) == 0;
}

// Read-modify-write operations: take the old byte, set flags, give the new.
inline uint8_t Asl(uint8_t v) { regs.carry = v >> 7; v = static_cast<uint8_t>(v << 1); SetNZ(v); return v; }
inline uint8_t Lsr(uint8_t v) { regs.carry = v & 1; v >>= 1; SetNZ(v); return v; }
inline uint8_t Rol(uint8_t v) {
    uint8_t out = static_cast<uint8_t>((v << 1) | regs.carry);
    regs.carry = v >> 7;
    SetNZ(out);
    return out;
}
inline uint8_t Ror(uint8_t v) {
    uint8_t out = static_cast<uint8_t>((v >> 1) | (regs.carry << 7));
    regs.carry = v & 1;
    SetNZ(out);
    return out;
}
inline uint8_t Inc(uint8_t v) { ++v; SetNZ(v); return v; }
inline uint8_t Dec(uint8_t v) { --v; SetNZ(v); return v; }

// --- Handler shapes. ---
template <Mode M, void (*OP)(uint8_t)>
void Read() { OP(CpuRead(Address<M>())); }

enum class Reg { A, X, Y };
template <Reg R>
inline uint8_t& Register() {
    if constexpr (R == Reg::A) return regs.a;
    else if constexpr (R == Reg::X) return regs.x;
    else return regs.y;
}

template <Mode M, Reg R>
void Store() {
    uint32_t address = Address<M>();
    CpuWrite(address, Register<R>());
}

// One read and one write of the same address, whatever page it is on.
template <Mode M, uint8_t (*OP)(uint8_t)>
void Modify() {
    uint32_t address = Address<M>();
    uint8_t value = OP(CpuRead(address));
    CpuWrite(address, value);
}

template <uint8_t (*OP)(uint8_t)>
void ModifyA() { regs.a = OP(regs.a); Advance(1); }

// Branch on flag F equal to V: 2 cycles, 3 when taken, wherever the target.
template <uint8_t CpuRegisters::*F, uint8_t V>
void Branch() {
    int8_t offset = static_cast<int8_t>(Operand8());
    Advance(2);
    if ((regs.*F != 0) == V) {
        regs.pc = (regs.pc + offset) & 0xFFFF;
        cycleBudget -= 1;
    }
}

template <uint8_t CpuRegisters::*F, uint8_t V>
void SetFlag() { regs.*F = V; Advance(1); }

template <Reg FROM, Reg TO>
void Transfer() { Register<TO>() = Register<FROM>(); SetNZ(Register<TO>()); Advance(1); }

template <Reg R, int DELTA>
void Step1() { Register<R>() = static_cast<uint8_t>(Register<R>() + DELTA); SetNZ(Register<R>()); Advance(1); }

template <Reg R>
void PushRegister() { Push(Register<R>()); Advance(1); }

template <Reg R>
void PullRegister() { Register<R>() = Pull(); SetNZ(Register<R>()); Advance(1); }

void Brk() {
    regs.breakBit = 1;
    PackStatus();
    PushWord((regs.pc + 2) & 0xFFFF);
    Push(regs.p);
    regs.irqDisable = 1;
    regs.pc = ReadVector(0xFFFE);
}

void Php() { PackStatus(); Push(regs.p | 0x10); Advance(1); }
void Plp() { regs.p = Pull(); UnpackStatus(); Advance(1); }
void Txs() { regs.s = regs.x; Advance(1); }
void Tsx() { regs.x = regs.s; SetNZ(regs.x); Advance(1); }

void Jsr() {
    uint32_t target = Operand16();
    PushWord((regs.pc + 2) & 0xFFFF);  // the address of JSR's own last byte
    regs.pc = target;
}
void Rts() {
    uint32_t low = Pull();
    uint32_t high = Pull();
    regs.pc = (((high << 8) | low) + 1) & 0xFFFF;
}
void Rti() {
    regs.p = Pull();
    UnpackStatus();
    uint32_t low = Pull();
    uint32_t high = Pull();
    regs.pc = (high << 8) | low;
}
void JmpAbs() { regs.pc = Operand16(); }
// The pointer's high byte comes from the next address with a full 16-bit
// carry: JMP ($10FF) reads $10FF and $1100.
void JmpInd() {
    uint32_t pointer = Operand16();
    regs.pc = CpuRead(pointer) | (CpuRead((pointer + 1) & 0xFFFF) << 8);
}
void Nop() { Advance(1); }

using enum Mode;
using C = CpuRegisters;
#define ___ nullptr

// Handlers of the 157 implemented opcodes. Empty slots get the one-byte,
// two-cycle handler in InitCpu.
constexpr Handler IMPLEMENTED[256] = {
//  x0                   x1                  x2                  x3   x4                  x5                  x6                   x7   x8                  x9                  xA                   xB   xC                  xD                  xE                   xF
    Brk,                 Read<IndX, Ora>,    ___,                ___, ___,                Read<Zp, Ora>,      Modify<Zp, Asl>,     ___, Php,                Read<Imm, Ora>,     ModifyA<Asl>,        ___, ___,                Read<Abs, Ora>,     Modify<Abs, Asl>,    ___,  // 0x
    Branch<&C::negative, 0>, Read<IndY, Ora>, ___,               ___, ___,                Read<ZpX, Ora>,     Modify<ZpX, Asl>,    ___, SetFlag<&C::carry, 0>, Read<AbsY, Ora>, Step1<Reg::A, 1>,    ___, ___,                Read<AbsX, Ora>,    Modify<AbsX, Asl>,   ___,  // 1x
    Jsr,                 Read<IndX, And>,    ___,                ___, Read<Zp, Bit>,      Read<Zp, And>,      Modify<Zp, Rol>,     ___, Plp,                Read<Imm, And>,     ModifyA<Rol>,        ___, Read<Abs, Bit>,     Read<Abs, And>,     Modify<Abs, Rol>,    ___,  // 2x
    Branch<&C::negative, 1>, Read<IndY, And>, ___,               ___, ___,                Read<ZpX, And>,     Modify<ZpX, Rol>,    ___, SetFlag<&C::carry, 1>, Read<AbsY, And>, Step1<Reg::A, -1>,   ___, ___,                Read<AbsX, And>,    Modify<AbsX, Rol>,   ___,  // 3x
    Rti,                 Read<IndX, Eor>,    ___,                ___, ___,                Read<Zp, Eor>,      Modify<Zp, Lsr>,     ___, PushRegister<Reg::A>, Read<Imm, Eor>,   ModifyA<Lsr>,        ___, JmpAbs,             Read<Abs, Eor>,     Modify<Abs, Lsr>,    ___,  // 4x
    Branch<&C::overflow, 0>, Read<IndY, Eor>, ___,               ___, ___,                Read<ZpX, Eor>,     Modify<ZpX, Lsr>,    ___, SetFlag<&C::irqDisable, 0>, Read<AbsY, Eor>, PushRegister<Reg::Y>, ___, ___,         Read<AbsX, Eor>,    Modify<AbsX, Lsr>,   ___,  // 5x
    Rts,                 Read<IndX, Adc>,    ___,                ___, ___,                Read<Zp, Adc>,      Modify<Zp, Ror>,     ___, PullRegister<Reg::A>, Read<Imm, Adc>,   ModifyA<Ror>,        ___, JmpInd,             Read<Abs, Adc>,     Modify<Abs, Ror>,    ___,  // 6x
    Branch<&C::overflow, 1>, Read<IndY, Adc>, ___,               ___, ___,                Read<ZpX, Adc>,     Modify<ZpX, Ror>,    ___, SetFlag<&C::irqDisable, 1>, Read<AbsY, Adc>, PullRegister<Reg::Y>, ___, ___,         Read<AbsX, Adc>,    Modify<AbsX, Ror>,   ___,  // 7x
    ___,                 Store<IndX, Reg::A>, ___,               ___, Store<Zp, Reg::Y>,  Store<Zp, Reg::A>,  Store<Zp, Reg::X>,   ___, Step1<Reg::Y, -1>,  ___,                Transfer<Reg::X, Reg::A>, ___, Store<Abs, Reg::Y>, Store<Abs, Reg::A>, Store<Abs, Reg::X>, ___,  // 8x
    Branch<&C::carry, 0>, Store<IndY, Reg::A>, ___,              ___, Store<ZpX, Reg::Y>, Store<ZpX, Reg::A>, Store<ZpY, Reg::X>,  ___, Transfer<Reg::Y, Reg::A>, Store<AbsY, Reg::A>, Txs,           ___, ___,                Store<AbsX, Reg::A>, ___,                ___,  // 9x
    Read<Imm, Ldy>,      Read<IndX, Lda>,    Read<Imm, Ldx>,     ___, Read<Zp, Ldy>,      Read<Zp, Lda>,      Read<Zp, Ldx>,       ___, Transfer<Reg::A, Reg::Y>, Read<Imm, Lda>, Transfer<Reg::A, Reg::X>, ___, Read<Abs, Ldy>, Read<Abs, Lda>,     Read<Abs, Ldx>,      ___,  // Ax
    Branch<&C::carry, 1>, Read<IndY, Lda>,   ___,                ___, Read<ZpX, Ldy>,     Read<ZpX, Lda>,     Read<ZpY, Ldx>,      ___, SetFlag<&C::overflow, 0>, Read<AbsY, Lda>, Tsx,            ___, Read<AbsX, Ldy>,    Read<AbsX, Lda>,    Read<AbsY, Ldx>,     ___,  // Bx
    Read<Imm, Cpy>,      Read<IndX, Cmp>,    ___,                ___, Read<Zp, Cpy>,      Read<Zp, Cmp>,      Modify<Zp, Dec>,     ___, Step1<Reg::Y, 1>,   Read<Imm, Cmp>,     Step1<Reg::X, -1>,   ___, Read<Abs, Cpy>,     Read<Abs, Cmp>,     Modify<Abs, Dec>,    ___,  // Cx
    Branch<&C::zero, 0>, Read<IndY, Cmp>,    ___,                ___, ___,                Read<ZpX, Cmp>,     Modify<ZpX, Dec>,    ___, SetFlag<&C::decimal, 0>, Read<AbsY, Cmp>, PushRegister<Reg::X>, ___, ___,           Read<AbsX, Cmp>,    Modify<AbsX, Dec>,   ___,  // Dx
    Read<Imm, Cpx>,      Read<IndX, Sbc>,    ___,                ___, Read<Zp, Cpx>,      Read<Zp, Sbc>,      Modify<Zp, Inc>,     ___, Step1<Reg::X, 1>,   Read<Imm, Sbc>,     Nop,                 ___, Read<Abs, Cpx>,     Read<Abs, Sbc>,     Modify<Abs, Inc>,    ___,  // Ex
    Branch<&C::zero, 1>, Read<IndY, Sbc>,    ___,                ___, ___,                Read<ZpX, Sbc>,     Modify<ZpX, Inc>,    ___, SetFlag<&C::decimal, 1>, Read<AbsY, Sbc>, PullRegister<Reg::X>, ___, ___,           Read<AbsX, Sbc>,    Modify<AbsX, Inc>,   ___,  // Fx
};
#undef ___

// Cycles of each opcode: the NMOS base counts, no page-crossing additions,
// indexed stores as long as indexed loads; a taken branch adds 1 in its
// handler. Unimplemented opcodes take 2.
constexpr uint8_t CYCLES[256] = {
//  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    7, 6, 2, 2, 2, 3, 5, 2, 3, 2, 2, 2, 2, 4, 6, 2,  // 0x
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 2, 2, 2, 4, 7, 2,  // 1x
    6, 6, 2, 2, 3, 3, 5, 2, 4, 2, 2, 2, 4, 4, 6, 2,  // 2x
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 2, 2, 2, 4, 7, 2,  // 3x
    6, 6, 2, 2, 2, 3, 5, 2, 3, 2, 2, 2, 3, 4, 6, 2,  // 4x
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 3, 2, 2, 4, 7, 2,  // 5x
    6, 6, 2, 2, 2, 3, 5, 2, 4, 2, 2, 2, 5, 4, 6, 2,  // 6x
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 4, 2, 2, 4, 7, 2,  // 7x
    2, 6, 2, 2, 3, 3, 3, 2, 2, 2, 2, 2, 4, 4, 4, 2,  // 8x
    2, 5, 2, 2, 4, 4, 4, 2, 2, 4, 2, 2, 2, 4, 2, 2,  // 9x
    2, 6, 2, 2, 3, 3, 3, 2, 2, 2, 2, 2, 4, 4, 4, 2,  // Ax
    2, 5, 2, 2, 4, 4, 4, 2, 2, 4, 2, 2, 4, 4, 4, 2,  // Bx
    2, 6, 2, 2, 3, 3, 5, 2, 2, 2, 2, 2, 4, 4, 6, 2,  // Cx
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 3, 2, 2, 4, 7, 2,  // Dx
    2, 6, 2, 2, 3, 3, 5, 2, 2, 2, 2, 2, 4, 4, 6, 2,  // Ex
    2, 5, 2, 2, 2, 4, 6, 2, 2, 4, 4, 2, 2, 4, 7, 2,  // Fx
};

}  // namespace

void PackStatus() {
    regs.p = static_cast<uint8_t>((regs.negative != 0) << 7 | (regs.overflow != 0) << 6 | 0x20 |
                                  (regs.breakBit != 0) << 4 | (regs.decimal != 0) << 3 |
                                  (regs.irqDisable != 0) << 2 | (regs.zero != 0) << 1 |
                                  (regs.carry != 0));
}

void UnpackStatus() {
    regs.negative = (regs.p >> 7) & 1;
    regs.overflow = (regs.p >> 6) & 1;
    regs.breakBit = (regs.p >> 4) & 1;
    regs.decimal = (regs.p >> 3) & 1;
    regs.irqDisable = (regs.p >> 2) & 1;
    regs.zero = (regs.p >> 1) & 1;
    regs.carry = regs.p & 1;
}

void InitCpu() {
    for (int op = 0; op < 256; ++op) OpcodeTable[op] = Nop;
    for (int op = 0; op < 256; ++op)
        if (IMPLEMENTED[op]) OpcodeTable[op] = IMPLEMENTED[op];
    InitAddressSpace();
}

void Step() {
    uint8_t opcode = CpuRead(regs.pc);
    cycleBudget -= CYCLES[opcode];
    OpcodeTable[opcode]();
}

void RunCpu(int32_t cycles) {
    cycleBudget += cycles;
    // The trace hook is tested once per slice, never per instruction.
    if (traceHook) {
        do {
            traceHook();
            Step();
        } while (cycleBudget >= 0);
        return;
    }
    do {
        Step();
    } while (cycleBudget >= 0);
}

void ResetCpu() {
    regs.pc = ReadVector(0xFFFC);
    regs.p = 0x20;
    UnpackStatus();
    regs.s = 0xFF;
}

void TriggerNmi() {
    PackStatus();
    PushWord(regs.pc);
    Push(regs.p);
    regs.irqDisable = 1;
    regs.pc = ReadVector(0xFFFA);
}

void TriggerIrq() {
    if (regs.irqDisable) return;
    PackStatus();
    PushWord(regs.pc);
    Push(regs.p);
    regs.irqDisable = 1;
    regs.pc = ReadVector(0xFFFE);
}

}  // namespace cpu
