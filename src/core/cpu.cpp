#include "core/cpu.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/address_space.h"
#include "input/ports.h"
#include "ppu/registers.h"

namespace cpu {

CpuRegisters regs{0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
int32_t cycleBudget = 0;
Handler OpcodeTable[256];
void (*traceHook)() = nullptr;

namespace {

// The code window: instructions at pc = windowStart + 0 .. windowLast lie
// whole at window + (pc - windowStart), up to windowEnd. It is one 4 KB page
// of PRG as mapped when the window was set, or the first 2 KB of work RAM.
// A write to the cartridge's registers (which may switch banks) closes it,
// and so does a slice's start when its page is no longer mapped there (see
// WindowStillMapped). A closed window holds no instruction (windowEnd lies before
// window); instructions outside any window are read byte by byte into
// fetchBuffer, at window, with the window closed behind them.
uint32_t windowStart = 0;
uint32_t windowLast = 0;
uint8_t fetchBuffer[4];  // [0] unused: a closed window ends there
const uint8_t* window = fetchBuffer + 1;
const uint8_t* windowEnd = fetchBuffer;
// windowStart - window as integers: pc is the position's address plus this.
uintptr_t pcBias = 0 - reinterpret_cast<uintptr_t>(fetchBuffer + 1);

inline void SetWindow(uint32_t start, uint32_t last, const uint8_t* base, const uint8_t* end) {
    windowStart = start;
    windowLast = last;
    window = base;
    windowEnd = end;
    pcBias = start - reinterpret_cast<uintptr_t>(base);
}

// While instructions run, the position in the code (host pointer into the
// window) and the budget live in this local record (host registers, once the
// handlers are inlined into RunCpu); pc is derived from the position. They
// are written back to regs.pc and cycleBudget before any call into another
// unit, which may read the registers and take cycles (sprite DMA), and the
// budget is read again after it.
struct Run {
    const uint8_t* code;  // the next instruction's bytes, window + (pc - windowStart)
    int32_t budget;
    // Whether the rest of the slice may be taken at once when the CPU is
    // found waiting in a loop that cannot change anything (never while
    // single-stepping or tracing).
    bool mayIdle;
    // The registers most instructions use, taken from regs where a run
    // begins and given back where it ends. N and Z are one word: the last
    // result byte, which most instructions set whole. Z is set while its
    // low byte is 0, N while bit 7 or 15 is set (BIT and the pulled status
    // put N in bit 15 when it does not follow the low byte).
    uint8_t a;
    uint8_t x;
    uint8_t y;
    uint8_t carry;
    uint32_t nz;
};

inline bool ZeroSet(uint32_t nz) { return (nz & 0xFF) == 0; }
inline bool NegativeSet(uint32_t nz) { return (nz & 0x8080) != 0; }

// The flags of the run's record into regs' flag bytes and back.
inline void GiveFlags(const Run& r) {
    regs.carry = r.carry;
    regs.zero = ZeroSet(r.nz);
    regs.negative = NegativeSet(r.nz);
}
inline void TakeFlags(Run& r) {
    r.carry = regs.carry != 0;
    r.nz = (regs.zero ? 0u : 1u) | (regs.negative ? 0x8000u : 0u);
}
// The whole working state into regs and back: registers and flags.
inline void GiveRegisters(const Run& r) {
    regs.a = r.a;
    regs.x = r.x;
    regs.y = r.y;
    GiveFlags(r);
}
inline void TakeRegisters(Run& r) {
    r.a = regs.a;
    r.x = regs.x;
    r.y = regs.y;
    TakeFlags(r);
}

// pc of the position; moving past $FFFF wraps to $0000.
inline uint32_t Pc(const Run& r) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.code) + pcBias) & 0xFFFF; }

// Closes the window, keeping `pc` as the position.
inline void CloseWindowAt(Run& r, uint32_t pc) {
    SetWindow(pc, 0, fetchBuffer + 1, fetchBuffer);
    r.code = window;
}

// Moves the position to `offset` from the window's start: inside the window
// when it lies there, else to that address with the window closed.
inline void MoveTo(Run& r, uint32_t offset) {
    if (offset <= windowLast)
        r.code = window + offset;
    else
        CloseWindowAt(r, (windowStart + offset) & 0xFFFF);
}

// Moves the position to `pc` (16 bits).
inline void SetPc(Run& r, uint32_t pc) { MoveTo(r, pc - windowStart); }

// Whether writes of the data and address ports, and of the mask, are done
// in place (see BusWrite): taken where a run begins, since the wiring and
// the cartridge change what it depends on only between runs. Held as the
// mask that picks out the ports' addresses among their repeats ($E006; with
// bit 0 added, the mask's), or 0, which picks out neither, when the writes
// go through the page handlers.
uint32_t portsInPlaceMask = 0;

// Whether the open window still lies where its addresses are mapped: work
// RAM always is; a page of PRG while the bank table puts that page there
// (the mapping may change between runs; what memory holds is read in place
// and needs no check).
inline bool WindowStillMapped() {
    if (windowEnd < window) return false;  // closed
    return windowStart < 0x8000 || window == &PrgMemory[PrgOffset(windowStart)];
}

// A record at `pc` with `budget` and the registers of regs; the window is
// kept when it is still mapped and holds pc.
inline Run RunAt(uint32_t pc, int32_t budget, bool mayIdle) {
    const bool inPlace =
        WritePageHandlers[2] == WritePpuPage && WritePageHandlers[3] == WritePpuPage && !ppu::ppuAccessHook;
    portsInPlaceMask = inPlace ? 0xE006 : 0;
    Run r;  // every field is set below
    r.budget = budget;
    r.mayIdle = mayIdle;
    TakeRegisters(r);
    if (WindowStillMapped())
        SetPc(r, pc);
    else
        CloseWindowAt(r, pc);
    return r;
}

void SkipIdleTurns(Run& r, const uint8_t* branch, uint32_t branchAddress);

// Branches whose loops were ruled out of the shortcuts below, by where the
// branch's bytes lie in host memory (the slot chosen by the low bits of that
// address), so that a busy loop costs one comparison per turn. The same
// place holds the same bytes unless code in RAM changed, in which case the
// loop only misses the shortcut.
constexpr uint32_t RULED_OUT_SLOTS = 64;
const uint8_t* ruledOutBranches[RULED_OUT_SLOTS];
inline const uint8_t*& RuledOutSlot(const uint8_t* branch) {
    return ruledOutBranches[reinterpret_cast<uintptr_t>(branch) % RULED_OUT_SLOTS];
}
// The ruled-out branch met last, compared before the slots: a program that
// spends its time in one such loop pays one comparison with a fixed place.
const uint8_t* lastRuledOut = nullptr;
inline void RuleOut(const uint8_t* branch) {
    RuledOutSlot(branch) = branch;
    lastRuledOut = branch;
}

// Around a call into another unit: pc, a, x, y and the budget are written
// to regs and cycleBudget, where the unit may read them (and take cycles),
// and taken from there again after it.
inline void Leave(const Run& r) {
    regs.pc = Pc(r);
    regs.a = r.a;
    regs.x = r.x;
    regs.y = r.y;
    cycleBudget = r.budget;
}
inline void Return(Run& r) {
    r.a = regs.a;
    r.x = regs.x;
    r.y = regs.y;
    r.budget = cycleBudget;
}

// --- Memory access from inside an instruction. RAM, cartridge RAM and PRG
// are reached directly; the register pages and mapper writes go through the
// page handlers with the CPU state written back. ---
inline uint8_t BusRead(Run& r, uint32_t address) {
    if (address >= 0x8000) return PrgMemory[PrgOffset(address)];
    if (address < 0x2000) return workRam[address & 0x7FF];
    if (address >= 0x6000 && sramReadsInPlace) return Sram[address & 0x1FFF];
    if (address == 0x4016 && ReadPageHandlers[4] == portPageRead) return input::ReadPort(1);
    Leave(r);
    uint8_t value = ReadPageHandlers[address >> 12](address);
    Return(r);
    return value;
}

inline void BusWrite(Run& r, uint32_t address, uint8_t value) {
    if (address < 0x2000) {
        workRam[address & 0x7FF] = value;
        return;
    }
    // The data and address ports, written thousands of times a frame by
    // games that fill palettes or name tables: when their pages have their
    // usual handler and no cartridge hook watches video memory, a write
    // needs nothing of the CPU's state and is done in place. These are the
    // CPU's calls up into the picture unit (with the status-read test of the
    // loop shortcuts): they are the hot path of palette-heavy programs.
    if ((address & portsInPlaceMask) == 0x2006) {
        regs.dataLatch = value;
        if (address & 1)
            ppu::WriteDataPort(value);
        else
            ppu::WriteAddressPort(value);
        return;
    }
    // The mask likewise, unless the palette's colours must follow it.
    if ((address & (portsInPlaceMask | 1)) == 0x2001 && !ppu::MaskChangesEffects(value)) {
        regs.dataLatch = value;
        ppu::SetMask(value);
        return;
    }
    // Cartridge RAM, while its first bank is shown there and writable.
    if (address - 0x6000 < 0x2000 && sramWritesInPlace) {
        Sram[address & 0x1FFF] = value;
        return;
    }
    Leave(r);
    WritePageHandlers[address >> 12](address, value);
    Return(r);
    if (address >= bankWriteFloor) CloseWindowAt(r, Pc(r));  // the board may have switched banks
}

// --- Stack: page 1 of work RAM, reached directly (never through the page
// handlers). A push stores then decrements s; a pull increments s then
// loads; s wraps within 8 bits. ---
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
// Vectors are read through the PRG mapping as a CPU read would.
inline uint32_t ReadVector(uint32_t address) { return CpuRead(address) | (CpuRead(address + 1) << 8); }

inline void SetNZ(Run& r, uint8_t value) { r.nz = value; }

// --- Addressing modes. `code` holds the instruction's bytes as fetched: the
// opcode and its operand bytes. Each mode returns the effective address and
// moves pc past the instruction, so pc is already the next instruction's
// address when the data access calls into another unit. ---
enum class Mode { Imm, Zp, ZpX, ZpY, Abs, AbsX, AbsY, IndX, IndY };

inline uint32_t Operand16(const uint8_t* code) { return code[1] | (code[2] << 8); }
inline void Advance(Run& r, uint32_t length) { r.code += length; }

template <Mode M>
inline uint32_t Address(const uint8_t* code, Run& r) {
    if constexpr (M == Mode::Zp || M == Mode::ZpX || M == Mode::ZpY) {
        uint32_t address = code[1];
        if constexpr (M == Mode::ZpX) address = (address + r.x) & 0xFF;
        if constexpr (M == Mode::ZpY) address = (address + r.y) & 0xFF;
        Advance(r, 2);
        return address;
    } else if constexpr (M == Mode::Abs || M == Mode::AbsX || M == Mode::AbsY) {
        uint32_t address = Operand16(code);
        if constexpr (M == Mode::AbsX) address = (address + r.x) & 0xFFFF;
        if constexpr (M == Mode::AbsY) address = (address + r.y) & 0xFFFF;
        Advance(r, 3);
        return address;
    } else if constexpr (M == Mode::IndX) {
        // The pointer lives in page zero: both its bytes wrap within it.
        uint32_t pointer = (code[1] + r.x) & 0xFF;
        Advance(r, 2);
        return workRam[pointer] | (workRam[(pointer + 1) & 0xFF] << 8);
    } else {
        static_assert(M == Mode::IndY);
        uint32_t pointer = code[1];
        Advance(r, 2);
        uint32_t base = workRam[pointer] | (workRam[(pointer + 1) & 0xFF] << 8);
        return (base + r.y) & 0xFFFF;
    }
}

// Zero-page modes always land in work RAM.
constexpr bool IsZeroPage(Mode m) { return m == Mode::Zp || m == Mode::ZpX || m == Mode::ZpY; }

template <Mode M>
inline uint8_t Load(Run& r, uint32_t address) {
    if constexpr (IsZeroPage(M)) return workRam[address];
    else return BusRead(r, address);
}

template <Mode M>
inline void Keep(Run& r, uint32_t address, uint8_t value) {
    if constexpr (IsZeroPage(M)) workRam[address] = value;
    else BusWrite(r, address, value);
}

// --- Operations on a data byte. ---
inline void Lda(Run& r, uint8_t v) { r.a = v; SetNZ(r, v); }
inline void Ldx(Run& r, uint8_t v) { r.x = v; SetNZ(r, v); }
inline void Ldy(Run& r, uint8_t v) { r.y = v; SetNZ(r, v); }
inline void And(Run& r, uint8_t v) { r.a &= v; SetNZ(r, r.a); }
inline void Ora(Run& r, uint8_t v) { r.a |= v; SetNZ(r, r.a); }
inline void Eor(Run& r, uint8_t v) { r.a ^= v; SetNZ(r, r.a); }
// Binary only: the decimal flag is stored but never consulted.
inline void Adc(Run& r, uint8_t v) {
    uint32_t sum = r.a + v + r.carry;
    regs.overflow = ((~(r.a ^ v) & (r.a ^ sum)) >> 7) & 1;
    r.carry = static_cast<uint8_t>(sum >> 8);
    r.a = static_cast<uint8_t>(sum);
    SetNZ(r, r.a);
}
inline void Sbc(Run& r, uint8_t v) { Adc(r, static_cast<uint8_t>(v ^ 0xFF)); }
inline void Compare(Run& r, uint8_t reg, uint8_t v) {
    r.carry = reg >= v;
    SetNZ(r, static_cast<uint8_t>(reg - v));
}
inline void Cmp(Run& r, uint8_t v) { Compare(r, r.a, v); }
inline void Cpx(Run& r, uint8_t v) { Compare(r, r.x, v); }
inline void Cpy(Run& r, uint8_t v) { Compare(r, r.y, v); }
inline void Bit(Run& r, uint8_t v) {
    r.nz = (r.a & v) | (v & 0x80u) << 8;
    regs.overflow = (v >> 6) & 1;
}

// Read-modify-write operations: take the old byte, set flags, give the new.
inline uint8_t Asl(Run& r, uint8_t v) { r.carry = v >> 7; v = static_cast<uint8_t>(v << 1); SetNZ(r, v); return v; }
inline uint8_t Lsr(Run& r, uint8_t v) { r.carry = v & 1; v >>= 1; SetNZ(r, v); return v; }
inline uint8_t Rol(Run& r, uint8_t v) {
    uint8_t out = static_cast<uint8_t>((v << 1) | r.carry);
    r.carry = v >> 7;
    SetNZ(r, out);
    return out;
}
inline uint8_t Ror(Run& r, uint8_t v) {
    uint8_t out = static_cast<uint8_t>((v >> 1) | (r.carry << 7));
    r.carry = v & 1;
    SetNZ(r, out);
    return out;
}
inline uint8_t Inc(Run& r, uint8_t v) { ++v; SetNZ(r, v); return v; }
inline uint8_t Dec(Run& r, uint8_t v) { --v; SetNZ(r, v); return v; }

// --- Handler shapes. Each runs one whole instruction. ---
template <Mode M, void (*OP)(Run&, uint8_t)>
void Read(const uint8_t* code, Run& r) {
    if constexpr (M == Mode::Imm) {
        Advance(r, 2);
        OP(r, code[1]);
    } else {
        uint8_t value = Load<M>(r, Address<M>(code, r));
        OP(r, value);
    }
}

enum class Reg { A, X, Y };
template <Reg R>
inline uint8_t& Register(Run& r) {
    if constexpr (R == Reg::A) return r.a;
    else if constexpr (R == Reg::X) return r.x;
    else return r.y;
}

template <Mode M, Reg R>
void Store(const uint8_t* code, Run& r) {
    uint32_t address = Address<M>(code, r);
    // Stores to the data port itself, the way games fill palettes and name
    // tables, come first (see BusWrite).
    if constexpr (M == Mode::Abs) {
        if (address == 0x2007 && portsInPlaceMask != 0) {
            regs.dataLatch = Register<R>(r);
            ppu::WriteDataPort(Register<R>(r));
            return;
        }
    }
    Keep<M>(r, address, Register<R>(r));
}

// One read and one write of the same address, whatever page it is on.
template <Mode M, uint8_t (*OP)(Run&, uint8_t)>
void Modify(const uint8_t* code, Run& r) {
    uint32_t address = Address<M>(code, r);
    uint8_t value = OP(r, Load<M>(r, address));
    Keep<M>(r, address, value);
}

template <uint8_t (*OP)(Run&, uint8_t)>
void ModifyA(const uint8_t*, Run& r) { r.a = OP(r, r.a); Advance(r, 1); }

enum class Flag { Carry, Zero, Overflow, Negative, IrqDisable, Decimal };
template <Flag F>
inline bool IsSet(const Run& r) {
    if constexpr (F == Flag::Carry) return r.carry != 0;
    else if constexpr (F == Flag::Overflow) return regs.overflow != 0;
    else if constexpr (F == Flag::Zero) return ZeroSet(r.nz);
    else return NegativeSet(r.nz);
}

// Branch on flag F equal to V: 2 cycles, 3 when taken, wherever the target.
template <Flag F, bool V>
void Branch(const uint8_t* code, Run& r) {
    Advance(r, 2);
    if (IsSet<F>(r) == V) {
        // The target lies `displacement` bytes from the next instruction:
        // in the window when its offset from the window's start is within it.
        const int32_t displacement = static_cast<int8_t>(code[1]);
        const uintptr_t target = reinterpret_cast<uintptr_t>(r.code) + static_cast<uintptr_t>(displacement);
        r.budget -= 1;
        if (target - reinterpret_cast<uintptr_t>(window) <= windowLast)
            r.code = reinterpret_cast<const uint8_t*>(target);
        else
            CloseWindowAt(r, (Pc(r) + static_cast<uint32_t>(displacement)) & 0xFFFF);
        if (r.mayIdle && displacement < 0 && code != lastRuledOut) {
            if (RuledOutSlot(code) == code)
                lastRuledOut = code;
            else
                SkipIdleTurns(r, code, (Pc(r) - static_cast<uint32_t>(displacement) - 2) & 0xFFFF);
        }
    }
}

template <Flag F, uint8_t V>
void SetFlag(const uint8_t*, Run& r) {
    static_assert(F == Flag::Carry || F == Flag::Overflow || F == Flag::IrqDisable || F == Flag::Decimal);
    if constexpr (F == Flag::Carry) r.carry = V;
    else if constexpr (F == Flag::Overflow) regs.overflow = V;
    else if constexpr (F == Flag::IrqDisable) regs.irqDisable = V;
    else regs.decimal = V;
    Advance(r, 1);
}

template <Reg FROM, Reg TO>
void Transfer(const uint8_t*, Run& r) { Register<TO>(r) = Register<FROM>(r); SetNZ(r, Register<TO>(r)); Advance(r, 1); }

template <Reg R, int DELTA>
void Step1(const uint8_t*, Run& r) {
    Register<R>(r) = static_cast<uint8_t>(Register<R>(r) + DELTA);
    SetNZ(r, Register<R>(r));
    Advance(r, 1);
}

template <Reg R>
void PushRegister(const uint8_t*, Run& r) { Push(Register<R>(r)); Advance(r, 1); }

template <Reg R>
void PullRegister(const uint8_t*, Run& r) { Register<R>(r) = Pull(); SetNZ(r, Register<R>(r)); Advance(r, 1); }

void Brk(const uint8_t*, Run& r) {
    regs.breakBit = 1;
    GiveFlags(r);
    PackStatus();
    PushWord((Pc(r) + 2) & 0xFFFF);
    Push(regs.p);
    regs.irqDisable = 1;
    SetPc(r, ReadVector(0xFFFE));
}

void Php(const uint8_t*, Run& r) {
    GiveFlags(r);
    PackStatus();
    Push(regs.p | 0x10);
    Advance(r, 1);
}
void Plp(const uint8_t*, Run& r) {
    regs.p = Pull();
    UnpackStatus();
    TakeFlags(r);
    Advance(r, 1);
}
void Txs(const uint8_t*, Run& r) { regs.s = r.x; Advance(r, 1); }
void Tsx(const uint8_t*, Run& r) { r.x = regs.s; SetNZ(r, r.x); Advance(r, 1); }

void Jsr(const uint8_t* code, Run& r) {
    PushWord((Pc(r) + 2) & 0xFFFF);  // the address of JSR's own last byte
    SetPc(r, Operand16(code));
}
void Rts(const uint8_t*, Run& r) {
    uint32_t low = Pull();
    uint32_t high = Pull();
    SetPc(r, (((high << 8) | low) + 1) & 0xFFFF);
}
void Rti(const uint8_t*, Run& r) {
    regs.p = Pull();
    UnpackStatus();
    TakeFlags(r);
    uint32_t low = Pull();
    uint32_t high = Pull();
    SetPc(r, (high << 8) | low);
}
void JmpAbs(const uint8_t* code, Run& r) {
    uint32_t target = Operand16(code);
    // A jump onto itself waits for an interrupt: the rest of the slice is
    // spent in turns of 3 cycles, as many as running them would take.
    if (r.mayIdle && r.budget >= 0 && target == Pc(r)) r.budget = r.budget % 3 - 3;
    SetPc(r, target);
}
// The pointer's high byte comes from the next address with a full 16-bit
// carry: JMP ($10FF) reads $10FF and $1100.
void JmpInd(const uint8_t* code, Run& r) {
    uint32_t pointer = Operand16(code);
    uint32_t low = BusRead(r, pointer);
    SetPc(r, low | (BusRead(r, (pointer + 1) & 0xFFFF) << 8));
}
void Nop(const uint8_t*, Run& r) { Advance(r, 1); }

using Instruction = void (*)(const uint8_t* code, Run& r);
using enum Mode;
using C = CpuRegisters;
// Unimplemented opcodes: one byte, two cycles, nothing but pc changes.
#define ___ Nop

// The handler of every opcode: the 157 implemented ones and, in the empty
// slots (___), the one-byte Nop.
constexpr Instruction IMPLEMENTED[256] = {
//  x0                   x1                  x2                  x3   x4                  x5                  x6                   x7   x8                  x9                  xA                   xB   xC                  xD                  xE                   xF
    Brk,                 Read<IndX, Ora>,    ___,                ___, ___,                Read<Zp, Ora>,      Modify<Zp, Asl>,     ___, Php,                Read<Imm, Ora>,     ModifyA<Asl>,        ___, ___,                Read<Abs, Ora>,     Modify<Abs, Asl>,    ___,  // 0x
    Branch<Flag::Negative, 0>, Read<IndY, Ora>, ___,               ___, ___,                Read<ZpX, Ora>,     Modify<ZpX, Asl>,    ___, SetFlag<Flag::Carry, 0>, Read<AbsY, Ora>, Step1<Reg::A, 1>,    ___, ___,                Read<AbsX, Ora>,    Modify<AbsX, Asl>,   ___,  // 1x
    Jsr,                 Read<IndX, And>,    ___,                ___, Read<Zp, Bit>,      Read<Zp, And>,      Modify<Zp, Rol>,     ___, Plp,                Read<Imm, And>,     ModifyA<Rol>,        ___, Read<Abs, Bit>,     Read<Abs, And>,     Modify<Abs, Rol>,    ___,  // 2x
    Branch<Flag::Negative, 1>, Read<IndY, And>, ___,               ___, ___,                Read<ZpX, And>,     Modify<ZpX, Rol>,    ___, SetFlag<Flag::Carry, 1>, Read<AbsY, And>, Step1<Reg::A, -1>,   ___, ___,                Read<AbsX, And>,    Modify<AbsX, Rol>,   ___,  // 3x
    Rti,                 Read<IndX, Eor>,    ___,                ___, ___,                Read<Zp, Eor>,      Modify<Zp, Lsr>,     ___, PushRegister<Reg::A>, Read<Imm, Eor>,   ModifyA<Lsr>,        ___, JmpAbs,             Read<Abs, Eor>,     Modify<Abs, Lsr>,    ___,  // 4x
    Branch<Flag::Overflow, 0>, Read<IndY, Eor>, ___,               ___, ___,                Read<ZpX, Eor>,     Modify<ZpX, Lsr>,    ___, SetFlag<Flag::IrqDisable, 0>, Read<AbsY, Eor>, PushRegister<Reg::Y>, ___, ___,         Read<AbsX, Eor>,    Modify<AbsX, Lsr>,   ___,  // 5x
    Rts,                 Read<IndX, Adc>,    ___,                ___, ___,                Read<Zp, Adc>,      Modify<Zp, Ror>,     ___, PullRegister<Reg::A>, Read<Imm, Adc>,   ModifyA<Ror>,        ___, JmpInd,             Read<Abs, Adc>,     Modify<Abs, Ror>,    ___,  // 6x
    Branch<Flag::Overflow, 1>, Read<IndY, Adc>, ___,               ___, ___,                Read<ZpX, Adc>,     Modify<ZpX, Ror>,    ___, SetFlag<Flag::IrqDisable, 1>, Read<AbsY, Adc>, PullRegister<Reg::Y>, ___, ___,         Read<AbsX, Adc>,    Modify<AbsX, Ror>,   ___,  // 7x
    ___,                 Store<IndX, Reg::A>, ___,               ___, Store<Zp, Reg::Y>,  Store<Zp, Reg::A>,  Store<Zp, Reg::X>,   ___, Step1<Reg::Y, -1>,  ___,                Transfer<Reg::X, Reg::A>, ___, Store<Abs, Reg::Y>, Store<Abs, Reg::A>, Store<Abs, Reg::X>, ___,  // 8x
    Branch<Flag::Carry, 0>, Store<IndY, Reg::A>, ___,              ___, Store<ZpX, Reg::Y>, Store<ZpX, Reg::A>, Store<ZpY, Reg::X>,  ___, Transfer<Reg::Y, Reg::A>, Store<AbsY, Reg::A>, Txs,           ___, ___,                Store<AbsX, Reg::A>, ___,                ___,  // 9x
    Read<Imm, Ldy>,      Read<IndX, Lda>,    Read<Imm, Ldx>,     ___, Read<Zp, Ldy>,      Read<Zp, Lda>,      Read<Zp, Ldx>,       ___, Transfer<Reg::A, Reg::Y>, Read<Imm, Lda>, Transfer<Reg::A, Reg::X>, ___, Read<Abs, Ldy>, Read<Abs, Lda>,     Read<Abs, Ldx>,      ___,  // Ax
    Branch<Flag::Carry, 1>, Read<IndY, Lda>,   ___,                ___, Read<ZpX, Ldy>,     Read<ZpX, Lda>,     Read<ZpY, Ldx>,      ___, SetFlag<Flag::Overflow, 0>, Read<AbsY, Lda>, Tsx,           ___, Read<AbsX, Ldy>,    Read<AbsX, Lda>,    Read<AbsY, Ldx>,     ___,  // Bx
    Read<Imm, Cpy>,      Read<IndX, Cmp>,    ___,                ___, Read<Zp, Cpy>,      Read<Zp, Cmp>,      Modify<Zp, Dec>,     ___, Step1<Reg::Y, 1>,   Read<Imm, Cmp>,     Step1<Reg::X, -1>,   ___, Read<Abs, Cpy>,     Read<Abs, Cmp>,     Modify<Abs, Dec>,    ___,  // Cx
    Branch<Flag::Zero, 0>, Read<IndY, Cmp>,    ___,                ___, ___,                Read<ZpX, Cmp>,     Modify<ZpX, Dec>,    ___, SetFlag<Flag::Decimal, 0>, Read<AbsY, Cmp>, PushRegister<Reg::X>, ___, ___,           Read<AbsX, Cmp>,    Modify<AbsX, Dec>,   ___,  // Dx
    Read<Imm, Cpx>,      Read<IndX, Sbc>,    ___,                ___, Read<Zp, Cpx>,      Read<Zp, Sbc>,      Modify<Zp, Inc>,     ___, Step1<Reg::X, 1>,   Read<Imm, Sbc>,     Nop,                 ___, Read<Abs, Cpx>,     Read<Abs, Sbc>,     Modify<Abs, Inc>,    ___,  // Ex
    Branch<Flag::Zero, 1>, Read<IndY, Sbc>,    ___,                ___, ___,                Read<ZpX, Sbc>,     Modify<ZpX, Inc>,    ___, SetFlag<Flag::Decimal, 1>, Read<AbsY, Sbc>, PullRegister<Reg::X>, ___, ___,           Read<AbsX, Sbc>,    Modify<AbsX, Inc>,   ___,  // Fx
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

// Operand bytes fetched after each opcode (0 for the one-byte instructions;
// BRK reads none).
constexpr uint8_t OPERAND_BYTES[256] = {
//  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 2, 2, 0,  // 0x
    1, 1, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 2, 2, 0,  // 1x
    2, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 2, 2, 2, 0,  // 2x
    1, 1, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 2, 2, 0,  // 3x
    0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 2, 2, 2, 0,  // 4x
    1, 1, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 2, 2, 0,  // 5x
    0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 2, 2, 2, 0,  // 6x
    1, 1, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 2, 2, 0,  // 7x
    0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 2, 2, 2, 0,  // 8x
    1, 1, 0, 0, 1, 1, 1, 0, 0, 2, 0, 0, 0, 2, 0, 0,  // 9x
    1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 0, 2, 2, 2, 0,  // Ax
    1, 1, 0, 0, 1, 1, 1, 0, 0, 2, 0, 0, 2, 2, 2, 0,  // Bx
    1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 2, 2, 2, 0,  // Cx
    1, 1, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 2, 2, 0,  // Dx
    1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 2, 2, 2, 0,  // Ex
    1, 1, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 2, 2, 0,  // Fx
};

// The instruction's bytes at pc, outside the code window. When they lie
// within one 4 KB page of PRG memory, or within the first 2 KB of work RAM,
// they are read in place, exactly where CpuRead would read them, and that
// page becomes the window; otherwise they are read one by one into
// fetchBuffer, the opcode first, so that no byte beyond the instruction is
// touched.
inline const uint8_t* FetchOutsideWindow(Run& r) {
    const uint32_t pc = Pc(r);
    // One test for "pc in $8000-$FFFF and pc + 2 in the same 4 KB page".
    if ((pc & 0x8FFF) - 0x8000 <= 0xFFD) {
        const uint8_t* page = &PrgMemory[PrgOffset(pc & 0xF000)];
        SetWindow(pc & 0xF000, 0xFFD, page, page + 0xFFD);
    } else if (pc <= 0x7FD) {
        // Code copied to RAM, a common way to run fast loops; it runs from
        // the first repeat of work RAM, and the others take the byte-by-byte
        // path.
        SetWindow(0, 0x7FD, workRam, workRam + 0x7FD);
    } else {
        CloseWindowAt(r, pc);
        fetchBuffer[1] = BusRead(r, pc);
        for (uint32_t i = 1; i <= OPERAND_BYTES[fetchBuffer[1]]; ++i)
            fetchBuffer[1 + i] = BusRead(r, (pc + i) & 0xFFFF);
        return r.code;
    }
    r.code = window + (pc - windowStart);
    return r.code;
}

inline const uint8_t* Fetch(Run& r) {
    if (r.code <= windowEnd) return r.code;
    return FetchOutsideWindow(r);
}

// RunCpu dispatches through a switch over the same handlers that OpcodeTable
// holds: each case calls a handler known at compile time, so the handlers
// inline into the loop and dispatch is one indexed jump.
// One instruction of opcode OP: its cycles are taken up front (a taken
// branch takes its extra cycle in its handler), then the handler runs.
template <int OP>
inline void Execute(const uint8_t* code, Run& r) {
    constexpr Instruction handler = IMPLEMENTED[OP];
    r.budget -= CYCLES[OP];
    handler(code, r);
}

inline void Dispatch(const uint8_t* code, Run& r) {
#define CASE(n) \
    case n: Execute<n>(code, r); break;
#define ROW(h)                                                                                  \
    CASE(h + 0x0) CASE(h + 0x1) CASE(h + 0x2) CASE(h + 0x3) CASE(h + 0x4) CASE(h + 0x5)       \
    CASE(h + 0x6) CASE(h + 0x7) CASE(h + 0x8) CASE(h + 0x9) CASE(h + 0xA) CASE(h + 0xB)       \
    CASE(h + 0xC) CASE(h + 0xD) CASE(h + 0xE) CASE(h + 0xF)
    switch (code[0]) {
        ROW(0x00) ROW(0x10) ROW(0x20) ROW(0x30) ROW(0x40) ROW(0x50) ROW(0x60) ROW(0x70)
        ROW(0x80) ROW(0x90) ROW(0xA0) ROW(0xB0) ROW(0xC0) ROW(0xD0) ROW(0xE0) ROW(0xF0)
    }
#undef ROW
#undef CASE
}

inline void RunOne(Run& r) { Dispatch(Fetch(r), r); }

// The OpcodeTable entries: the same handlers with pc, the budget and the
// registers taken from and given back to regs and cycleBudget.
template <int OP>
void TableHandler(const uint8_t* code) {
    Run r = RunAt(regs.pc, cycleBudget, false);
    Execute<OP>(code, r);
    GiveRegisters(r);
    regs.pc = Pc(r);
    cycleBudget = r.budget;
}

template <int... OPS>
constexpr auto MakeTableHandlers(std::integer_sequence<int, OPS...>) {
    return std::array<Handler, 256>{TableHandler<OPS>...};
}
constexpr std::array<Handler, 256> TABLE_HANDLERS = MakeTableHandlers(std::make_integer_sequence<int, 256>());

// Waiting loops: a few instructions that only read, ending in a branch back
// to the first, such as a poll of a RAM flag set by the NMI or of the
// sprite-0 flag. The reads: LDA, LDX, LDY, CMP, CPX, CPY, BIT, AND, ORA,
// immediate or direct or indexed (modes whose address needs no memory).
constexpr Mode NOT_A_WAIT = Mode::IndX;  // marks opcodes that cannot form such a loop
constexpr std::array<Mode, 256> MakeWaitReads() {
    std::array<Mode, 256> modes{};
    modes.fill(NOT_A_WAIT);
    struct Entry { uint8_t opcode; Mode mode; };
    constexpr Entry ENTRIES[] = {
        {0xA9, Imm}, {0xA5, Zp}, {0xB5, ZpX}, {0xAD, Abs}, {0xBD, AbsX}, {0xB9, AbsY},  // LDA
        {0xA2, Imm}, {0xA6, Zp}, {0xB6, ZpY}, {0xAE, Abs}, {0xBE, AbsY},                // LDX
        {0xA0, Imm}, {0xA4, Zp}, {0xB4, ZpX}, {0xAC, Abs}, {0xBC, AbsX},                // LDY
        {0xC9, Imm}, {0xC5, Zp}, {0xD5, ZpX}, {0xCD, Abs}, {0xDD, AbsX}, {0xD9, AbsY},  // CMP
        {0xE0, Imm}, {0xE4, Zp}, {0xEC, Abs}, {0xC0, Imm}, {0xC4, Zp}, {0xCC, Abs},     // CPX, CPY
        {0x24, Zp},  {0x2C, Abs},                                                       // BIT
        {0x29, Imm}, {0x25, Zp}, {0x35, ZpX}, {0x2D, Abs}, {0x3D, AbsX}, {0x39, AbsY},  // AND
        {0x09, Imm}, {0x05, Zp}, {0x15, ZpX}, {0x0D, Abs}, {0x1D, AbsX}, {0x19, AbsY},  // ORA
    };
    for (const Entry& entry : ENTRIES) modes[entry.opcode] = entry.mode;
    return modes;
}
constexpr std::array<Mode, 256> WAIT_READS = MakeWaitReads();

// Memory that no instruction of such a loop can change: work RAM, cartridge
// RAM (unless the board answers its reads) and PRG.
inline bool Unchanging(uint32_t address) {
    return address < 0x2000 || address >= 0x8000 || (address >= 0x6000 && sramReadsInPlace);
}

// Reads a waiting loop may repeat: that memory, and the picture unit's status
// ($2002 and its mirrors). A status read clears the vertical-blank bit and
// the write toggle; the bits it returns are set only by the frame driver
// between slices, so from the second read on it returns the same byte and
// changes nothing. Other register reads may have effects and are left alone.
inline bool RepeatableRead(uint32_t address) { return Unchanging(address) || (address & 0xE007) == 0x2002; }

// What the instructions of a loop's body were found to be.
struct LoopBody {
    bool statusRead = false;    // a read of the status register
    bool indexUse = false;      // a read indexed by X or Y, or of X or Y
    bool stackUse = false;      // PHA or PLA
    uint32_t counterSteps = 0;  // DEX, DEY, INX, INY
    uint8_t lastOpcode = 0;
};

constexpr bool IsCounterStep(uint8_t opcode) {
    return opcode == 0xCA || opcode == 0x88 || opcode == 0xE8 || opcode == 0xC8;
}
constexpr bool ReadsIndexRegister(uint8_t opcode) {  // LDX, LDY, CPX, CPY replace or compare X or Y
    switch (opcode) {
        case 0xA2: case 0xA6: case 0xAE: case 0xA0: case 0xA4: case 0xAC:
        case 0xE0: case 0xE4: case 0xEC: case 0xC0: case 0xC4: case 0xCC: return true;
        default: return false;
    }
}

// Whether the instruction at `pc` may be part of a loop taken in turns: a
// read of repeatable memory, whatever the index registers hold, a branch, a
// step of X or Y, NOP, PHA or PLA (a PHA and PLA pair only writes the same
// byte to the same stack place each turn; anything else shows as a change of
// S). Notes what it found in `body`.
bool MayRepeat(Run& r, uint32_t pc, uint32_t& length, LoopBody& body) {
    if (!Unchanging(pc)) return false;
    uint8_t opcode = BusRead(r, pc);
    body.lastOpcode = opcode;
    length = 1 + OPERAND_BYTES[opcode];
    if (IsCounterStep(opcode)) {
        ++body.counterSteps;
        return true;
    }
    if (opcode == 0xEA) return true;  // NOP
    if (opcode == 0x48 || opcode == 0x68) {  // PHA, PLA
        body.stackUse = true;
        return true;
    }
    Mode mode = WAIT_READS[opcode];
    bool branch = (opcode & 0x1F) == 0x10;
    if (mode == NOT_A_WAIT && !branch) return false;
    if (!Unchanging((pc + length - 1) & 0xFFFF)) return false;
    if (!branch) body.indexUse |= (mode != Imm && mode != Zp && mode != Abs) || ReadsIndexRegister(opcode);
    if (length < 3) return true;  // immediate, zero page (work RAM) or a branch
    uint32_t base = BusRead(r, (pc + 1) & 0xFFFF) | BusRead(r, (pc + 2) & 0xFFFF) << 8;
    if (mode == Abs) {
        body.statusRead |= !Unchanging(base);
        return RepeatableRead(base);
    }
    // Indexed: past $FFFF it wraps into RAM.
    return base + 0xFF < 0x2000 || base >= (sramReadsInPlace ? 0x6000u : 0x8000u);
}

constexpr uint32_t MAX_WAIT_INSTRUCTIONS = 6;

// The registers a turn of such a loop could change (no instruction it may
// hold changes any other): those of the run's record, and s and V, which
// stay in regs.
struct TurnState {
    uint8_t a, x, y, s, carry, overflow;
    uint32_t nz;
};
inline TurnState StateOf(const Run& r) { return {r.a, r.x, r.y, regs.s, r.carry, regs.overflow, r.nz}; }
// Equal registers; N and Z too, by what they mean, when `withNZ`.
inline bool SameState(const TurnState& a, const TurnState& b, bool withNZ) {
    return a.a == b.a && a.x == b.x && a.y == b.y && a.s == b.s && a.carry == b.carry && a.overflow == b.overflow &&
           (!withNZ || (ZeroSet(a.nz) == ZeroSet(b.nz) && NegativeSet(a.nz) == NegativeSet(b.nz)));
}


// A loop found to be a waiting or a delay loop: `loop` is its first
// instruction's address and its branch's (start << 16 | branch), `bytes` its
// code from the first instruction to the branch's operand.
struct KnownLoop {
    uint32_t loop = ~0u;
    uint32_t count = 0;
    uint32_t addresses[MAX_WAIT_INSTRUCTIONS];
    LoopBody shape;
    bool delay = false;
    uint32_t length = 0;
    uint8_t bytes[3 * MAX_WAIT_INSTRUCTIONS + 2];
    // Once a turn of this waiting loop was run and changed nothing: the
    // registers it ended with, its cycles, and the address and byte of each
    // of its reads. A later turn that starts with those registers while
    // every read would find the same byte is the same turn, and is not run
    // again to see it (kept only for loops whose reads lie at fixed
    // addresses and that leave the stack alone).
    bool verified = false;
    TurnState turnEnd{};
    int32_t turnCycles = 0;
    uint32_t readCount = 0;
    uint32_t readAddresses[MAX_WAIT_INSTRUCTIONS];
    uint8_t readValues[MAX_WAIT_INSTRUCTIONS];
};
// The last loop that passed the walk of SkipIdleTurns, so that the next turns
// of a poll that goes on over many slices skip the walk while the loop's
// bytes are unchanged.
KnownLoop lastKnownLoop;

// The byte a read a waiting loop may repeat finds at `address`, without its
// effect on the status register: what BusRead returns there.
inline uint8_t PeekRepeatable(uint32_t address) {
    if (address >= 0x8000) return PrgMemory[PrgOffset(address)];
    if (address < 0x2000) return workRam[address & 0x7FF];
    if (address >= 0x6000) return Sram[address & 0x1FFF];
    return ppu::state.status;  // $2002 and its repeats
}

// Notes a turn of the known loop that changed nothing: `end` the registers
// it ended with, `cycles` its length, and its reads with the bytes they find
// now (the bytes the turn read: a status read that cleared something came
// in an earlier turn).
void NoteVerifiedTurn(KnownLoop& loop, const TurnState& end, int32_t cycles) {
    if (loop.loop == ~0u || loop.shape.stackUse) return;
    const uint32_t start = loop.loop >> 16;
    loop.readCount = 0;
    for (uint32_t i = 0; i < loop.count; ++i) {
        const uint8_t* code = loop.bytes + ((loop.addresses[i] - start) & 0xFFFF);
        const Mode mode = WAIT_READS[code[0]];
        if (mode == NOT_A_WAIT || mode == Mode::Imm) continue;  // branches, NOPs and immediate operands
        if (mode != Mode::Zp && mode != Mode::Abs) return;      // an indexed read: its address may vary
        const uint32_t address = mode == Mode::Zp ? code[1] : Operand16(code);
        loop.readAddresses[loop.readCount] = address;
        loop.readValues[loop.readCount++] = PeekRepeatable(address);
    }
    loop.turnEnd = end;
    loop.turnCycles = cycles;
    loop.verified = true;
}

// Whether the next turn of the known loop, which the caller is about to
// begin, is its verified turn again, and at least one whole turn fits in the
// slice. Its reads then have no effect either (the status register has
// nothing left to clear).
inline bool RepeatsVerifiedTurn(const KnownLoop& loop, const Run& caller) {
    if (!loop.verified || caller.budget < loop.turnCycles) return false;
    if (loop.shape.statusRead && !ppu::StatusReadChangesNothing()) return false;
    if (!SameState(StateOf(caller), loop.turnEnd, true)) return false;
    for (uint32_t i = 0; i < loop.readCount; ++i) {
        const uint32_t address = loop.readAddresses[i];
        // Cartridge RAM the board no longer shows in place (a register
        // write in an interrupt disabled or switched it) reads otherwise now.
        if (address - 0x6000 < 0x2000 && !sramReadsInPlace) return false;
        if (PeekRepeatable(address) != loop.readValues[i]) return false;
    }
    return true;
}

// Whether the known loop, which starts at the caller's position, still has
// the same bytes: compared in place when the code window holds them all
// (otherwise the loop is walked again).
inline bool StillKnown(const KnownLoop& loop, const Run& caller) {
    if (windowEnd < window) return false;  // closed: the position is not in memory
    const uint32_t offset = static_cast<uint32_t>(caller.code - window);
    return offset + loop.length <= windowLast + 3 && std::memcmp(window + offset, loop.bytes, loop.length) == 0;
}

// Called after a branch at `branchAddress` was taken backwards to pc, for
// two kinds of loops whose further turns can be taken at once.
//
// Waiting loops: the instructions from there up to the branch are reads of
// repeatable memory, branches, NOP, PHA or PLA. They run once more for real
// (after a first whole turn when they read the status register and a read
// would still clear something, so that the turn compared follows a whole
// turn's status reads). If they end at the branch with the registers they
// began with, the branch is taken again as it just was, and every further
// turn repeats until an interrupt, which only comes between slices: the
// whole turns left in the slice are taken at once.
//
// Delay loops: the same instructions, none of them indexed or reading X or
// Y, then one step of X or Y just before a BNE, such as DEY; BNE or PHA;
// PLA; DEX; BNE. They run once more for real; if the registers then differ
// only in the counter, by its step, and in the flags it sets, each further
// turn does the same until the counter reaches 0. The whole turns that fit
// in the slice, up to the one that would leave the loop, are taken at once.
//
// Either way the last, partial turn then runs as usual, so registers, pc and
// the budget end exactly where running every turn would leave them.
void SkipIdleTurns(Run& caller, const uint8_t* branch, uint32_t branchAddress) {
    const uint32_t start = Pc(caller);
    const uint32_t loop = start << 16 | branchAddress;
    if (caller.budget < 0 || !Unchanging(branchAddress)) return;
    if (loop != lastKnownLoop.loop || !StillKnown(lastKnownLoop, caller)) {
        KnownLoop found;
        found.loop = loop;
        for (uint32_t pc = start; pc != branchAddress;) {
            uint32_t length;
            if (found.count == MAX_WAIT_INSTRUCTIONS || !MayRepeat(caller, pc, length, found.shape)) {
                RuleOut(branch);
                return;
            }
            found.addresses[found.count++] = pc;
            pc = (pc + length) & 0xFFFF;
        }
        const LoopBody& shape = found.shape;
        found.delay = shape.counterSteps == 1 && IsCounterStep(shape.lastOpcode) && !shape.statusRead &&
                      !shape.indexUse && found.count > 0 && BusRead(caller, branchAddress) == 0xD0;
        if (shape.counterSteps > 0 && !found.delay) {
            RuleOut(branch);
            return;
        }
        // The bytes from the first instruction to the branch's operand, when
        // they all lie in memory that reads have no effect on.
        found.length = (branchAddress + 2 - start) & 0xFFFF;
        if (found.length <= sizeof found.bytes && Unchanging((branchAddress + 1) & 0xFFFF))
            for (uint32_t i = 0; i < found.length; ++i) found.bytes[i] = BusRead(caller, (start + i) & 0xFFFF);
        else
            found.loop = ~0u;  // used for this turn only
        lastKnownLoop = found;
    } else if (RepeatsVerifiedTurn(lastKnownLoop, caller)) {
        caller.budget %= lastKnownLoop.turnCycles;  // as the turns below would leave it
        return;
    }
    const uint32_t count = lastKnownLoop.count;
    const uint32_t* addresses = lastKnownLoop.addresses;
    const LoopBody shape = lastKnownLoop.shape;
    const bool delay = lastKnownLoop.delay;
    // The turns run on a copy of the caller's record, whose address is never
    // taken, so that it can stay in host registers in RunCpu.
    Run r = caller;
    r.mayIdle = false;
    // Runs one instruction for real; true while the slice goes on.
    auto step = [&r] {
        const uint8_t* code = Fetch(r);
        r.budget -= CYCLES[code[0]];
        IMPLEMENTED[code[0]](code, r);
        return r.budget >= 0;
    };
    // The instructions up to the branch; false where the slice ends or the
    // loop is left, as running on would.
    auto body = [&] {
        for (uint32_t i = 0; i < count; ++i)
            if (Pc(r) != addresses[i] || !step()) return false;
        return Pc(r) == branchAddress;
    };
    if (delay) {
        const bool onX = shape.lastOpcode == 0xCA || shape.lastOpcode == 0xE8;
        const int32_t change = shape.lastOpcode == 0xE8 || shape.lastOpcode == 0xC8 ? 1 : -1;
        const TurnState turnStart = StateOf(r);
        int32_t budgetAtStart = r.budget;
        if (body()) {
            uint8_t& counter = onX ? r.x : r.y;
            // The turn as expected: only the counter moved by its step (its
            // flags follow it, since it comes last before the branch).
            TurnState expected = turnStart;
            (onX ? expected.x : expected.y) = counter;
            uint8_t had = onX ? turnStart.x : turnStart.y;
            if (counter != 0 && counter == static_cast<uint8_t>(had + change) &&
                SameState(expected, StateOf(r), false)) {
                SetPc(r, start);  // the branch, taken: 3 cycles
                r.budget -= 3;
                if (r.budget >= 0) {
                    int32_t turn = budgetAtStart - r.budget;
                    // Turns until the counter reaches 0; the last runs as usual.
                    int32_t left = change < 0 ? counter : 256 - counter;
                    int32_t turns = std::min(left - 1, r.budget / turn);
                    counter = static_cast<uint8_t>(counter + change * turns);
                    SetNZ(r, counter);  // not 0: Z stays clear, N follows it
                    r.budget -= turns * turn;
                }
            }
        }
    } else if (!shape.statusRead || ppu::StatusReadChangesNothing() || (body() && step() && Pc(r) == start)) {
        const TurnState turnStart = StateOf(r);
        int32_t budgetAtStart = r.budget;
        if (body() && SameState(turnStart, StateOf(r), true)) {
            SetPc(r, start);  // the branch, taken: 3 cycles
            r.budget -= 3;
            const int32_t turn = budgetAtStart - r.budget;
            NoteVerifiedTurn(lastKnownLoop, StateOf(r), turn);
            if (r.budget >= 0) r.budget %= turn;
        }
    }
    r.mayIdle = caller.mayIdle;
    caller = r;
}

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
    for (int op = 0; op < 256; ++op) OpcodeTable[op] = TABLE_HANDLERS[op];
}

uint32_t bankWriteFloor = 0x8000;
bool sramReadsInPlace = true;
bool sramWritesInPlace = true;

void WritePpuPage(uint32_t address, uint8_t value) {
    regs.dataLatch = value;
    ppu::WritePpuRegister(address & 7, value);
}

void Step() {
    Run r = RunAt(regs.pc, cycleBudget, false);
    const uint8_t* code = Fetch(r);
    regs.pc = Pc(r);
    cycleBudget = r.budget;
    OpcodeTable[code[0]](code);
}

// Flattened: every handler of the switch is inlined into this loop.
[[gnu::flatten]] void RunCpu(int32_t cycles) {
    // The trace hook is tested once per slice, never per instruction. Each
    // loop has its own record, so that whether loops may be shortened is a
    // constant in it.
    if (traceHook) {
        Run r = RunAt(regs.pc, cycleBudget + cycles, false);
        do {
            regs.pc = Pc(r);
            cycleBudget = r.budget;
            GiveRegisters(r);
            traceHook();
            RunOne(r);
        } while (r.budget >= 0);
        GiveRegisters(r);
        regs.pc = Pc(r);
        cycleBudget = r.budget;
    } else {
        Run r = RunAt(regs.pc, cycleBudget + cycles, true);
        do {
            RunOne(r);
        } while (r.budget >= 0);
        GiveRegisters(r);
        regs.pc = Pc(r);
        cycleBudget = r.budget;
    }
}

void ResetCpu() {
    // A new game or board may answer reads differently: loops are looked at
    // afresh.
    lastKnownLoop = KnownLoop{};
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
