// The console's CPU as an interpreter over a bus: a 6502 without decimal
// arithmetic, driven by a cycle budget, timed per whole instruction (no
// page-crossing cycles). `Bus` says what the CPU does in place outside RAM
// and PRG (the console's bus is src/machine's, which instantiates this once
// and gives cpu.h's RunCpu, Step and the rest their bodies):
//   static void BeginRun();  // at the start of every run: the wiring as it stands
//   static bool ReadInPlace(uint32_t address, uint8_t& value);        // $2000-$7FFF
//   static bool WriteInPlace(uint32_t address, uint8_t value);        // $2000-$7FFF
//   static bool StoreToDataPort(uint32_t address, uint8_t value);     // absolute stores
//   static bool MaySwitchBanks(uint32_t address);  // after a page handler's write
//   static bool CartRamReadsInPlace();             // $6000-$7FFF reads Sram in place
//   static bool IsStatusRead(uint32_t address);    // the picture unit's status
//   static uint8_t Status();
//   static bool StatusReadChangesNothing();
#pragma once
#include <cstdint>
#include <utility>

#include "core/address_space.h"
#include "core/cpu.h"
#include "core/idle_loops.h"
#include "core/opcodes.h"

namespace cpu {
namespace {  // instantiated once, by the file that gives the CPU its bus

template <class BusType>
struct Interpreter {
    using Bus = BusType;
    using Idle = IdleLoops<Interpreter>;

    // The code window: instructions at pc = windowStart + 0 .. windowLast lie
    // whole at window + (pc - windowStart), up to windowEnd. It is one 4 KB page
    // of PRG as mapped when the window was set, or the first 2 KB of work RAM.
    // A write to the cartridge's registers (which may switch banks) closes it,
    // and so does a slice's start when its page is no longer mapped there (see
    // WindowStillMapped). A closed window holds no instruction (windowEnd lies before
    // window); instructions outside any window are read byte by byte into
    // fetchBuffer, at window, with the window closed behind them.
    static inline uint32_t windowStart = 0;
    static inline uint32_t windowLast = 0;
    static inline uint8_t fetchBuffer[4];  // [0] unused: a closed window ends there
    static inline const uint8_t* window = fetchBuffer + 1;
    static inline const uint8_t* windowEnd = fetchBuffer;
    // windowStart - window as integers: pc is the position's address plus this.
    static inline uintptr_t pcBias = 0 - reinterpret_cast<uintptr_t>(fetchBuffer + 1);

    static void SetWindow(uint32_t start, uint32_t last, const uint8_t* base, const uint8_t* end) {
        windowStart = start;
        windowLast = last;
        window = base;
        windowEnd = end;
        pcBias = start - reinterpret_cast<uintptr_t>(base);
    }

    // While instructions run, the position in the code (host pointer into the
    // window) and the budget live in this local record (host registers, once the
    // handlers are inlined into RunCpu); pc is derived from the position.
    // Leave and Return copy it to and from regs and cycleBudget.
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

    static bool ZeroSet(uint32_t nz) { return (nz & 0xFF) == 0; }
    static bool NegativeSet(uint32_t nz) { return (nz & 0x8080) != 0; }

    // The one rule of the register copies: whenever control leaves the
    // record (the end of a run, the trace hook, a table handler), Leave puts
    // the whole working state in regs and cycleBudget; Return takes the record
    // back from them. Around a call into another unit (a page handler), which
    // may read the registers and take cycles (sprite DMA) but never reads or
    // changes the flags, the flags stay in the record. The position stays
    // where it was.
    enum class Copy { All, ForCall };
    template <Copy WHAT = Copy::All>
    static void Leave(const Run& r) {
        regs.pc = Pc(r);
        regs.a = r.a;
        regs.x = r.x;
        regs.y = r.y;
        if constexpr (WHAT == Copy::All) {
            regs.carry = r.carry;
            regs.zero = ZeroSet(r.nz);
            regs.negative = NegativeSet(r.nz);
        }
        cycleBudget = r.budget;
    }
    template <Copy WHAT = Copy::All>
    static void Return(Run& r) {
        r.a = regs.a;
        r.x = regs.x;
        r.y = regs.y;
        if constexpr (WHAT == Copy::All) {
            r.carry = regs.carry != 0;
            r.nz = (regs.zero ? 0u : 1u) | (regs.negative ? 0x8000u : 0u);
        }
        r.budget = cycleBudget;
    }

    // The packed status of the record's flags and the rest of regs', and the
    // record's flags from a packed status (PHP, BRK; PLP, RTI).
    static uint8_t PackedStatus(const Run& r) {
        regs.carry = r.carry;
        regs.zero = ZeroSet(r.nz);
        regs.negative = NegativeSet(r.nz);
        PackStatus();
        return regs.p;
    }
    static void TakeStatus(Run& r, uint8_t p) {
        regs.p = p;
        UnpackStatus();
        r.carry = regs.carry;
        r.nz = (regs.zero ? 0u : 1u) | (regs.negative ? 0x8000u : 0u);
    }

    // pc of the position; moving past $FFFF wraps to $0000.
    static uint32_t Pc(const Run& r) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.code) + pcBias) & 0xFFFF; }

    // Closes the window, keeping `pc` as the position.
    static void CloseWindowAt(Run& r, uint32_t pc) {
        SetWindow(pc, 0, fetchBuffer + 1, fetchBuffer);
        r.code = window;
    }

    // Moves the position to `offset` from the window's start: inside the window
    // when it lies there, else to that address with the window closed.
    static void MoveTo(Run& r, uint32_t offset) {
        if (offset <= windowLast)
            r.code = window + offset;
        else
            CloseWindowAt(r, (windowStart + offset) & 0xFFFF);
    }

    // Moves the position to `pc` (16 bits).
    static void SetPc(Run& r, uint32_t pc) { MoveTo(r, pc - windowStart); }

    // Whether the open window still lies where its addresses are mapped: work
    // RAM always is; a page of PRG while the bank table puts that page there
    // (the mapping may change between runs; what memory holds is read in place
    // and needs no check).
    static bool WindowStillMapped() {
        if (windowEnd < window) return false;  // closed
        return windowStart < 0x8000 || window == &PrgMemory[PrgOffset(windowStart)];
    }

    // The record of regs and cycleBudget at regs.pc; the window is kept when
    // it is still mapped and holds pc. The bus looks at its wiring here, as
    // it changes only between runs.
    static Run Enter(bool mayIdle) {
        Bus::BeginRun();
        Run r;  // every field is set below
        r.mayIdle = mayIdle;
        Return(r);
        if (WindowStillMapped())
            SetPc(r, regs.pc);
        else
            CloseWindowAt(r, regs.pc);
        return r;
    }

    // --- Memory access from inside an instruction. RAM and PRG are reached
    // directly; what else the bus does in place it says (Bus::ReadInPlace,
    // WriteInPlace); the rest goes through the page handlers with the CPU's
    // state left in regs. ---
    static uint8_t BusRead(Run& r, uint32_t address) {
        if (address >= 0x8000) return PrgMemory[PrgOffset(address)];
        if (address < 0x2000) return workRam[address & 0x7FF];
        uint8_t value;
        if (Bus::ReadInPlace(address, value)) return value;
        Leave<Copy::ForCall>(r);
        value = ReadPageHandlers[address >> 12](address);
        Return<Copy::ForCall>(r);
        return value;
    }

    static void BusWrite(Run& r, uint32_t address, uint8_t value) {
        if (address < 0x2000) {
            workRam[address & 0x7FF] = value;
            return;
        }
        if (Bus::WriteInPlace(address, value)) return;
        Leave<Copy::ForCall>(r);
        WritePageHandlers[address >> 12](address, value);
        Return<Copy::ForCall>(r);
        if (Bus::MaySwitchBanks(address)) CloseWindowAt(r, Pc(r));
    }

    // --- Stack: page 1 of work RAM, reached directly (never through the page
    // handlers). A push stores then decrements s; a pull increments s then
    // loads; s wraps within 8 bits. ---
    static void Push(uint8_t value) {
        workRam[0x100 + regs.s] = value;
        regs.s = static_cast<uint8_t>(regs.s - 1);
    }
    static uint8_t Pull() {
        regs.s = static_cast<uint8_t>(regs.s + 1);
        return workRam[0x100 + regs.s];
    }
    static void PushWord(uint32_t value) {
        Push(static_cast<uint8_t>(value >> 8));
        Push(static_cast<uint8_t>(value));
    }
    // Vectors are read through the PRG mapping as a CPU read would.
    static uint32_t ReadVector(uint32_t address) { return CpuRead(address) | (CpuRead(address + 1) << 8); }

    static void SetNZ(Run& r, uint8_t value) { r.nz = value; }

    // --- Addressing modes. `code` holds the instruction's bytes as fetched: the
    // opcode and its operand bytes. Each mode returns the effective address and
    // moves pc past the instruction, so pc is already the next instruction's
    // address when the data access calls into another unit. ---

    static uint32_t Operand16(const uint8_t* code) { return code[1] | (code[2] << 8); }
    static void Advance(Run& r, uint32_t length) { r.code += length; }

    template <Mode M>
    static uint32_t Address(const uint8_t* code, Run& r) {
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
    static constexpr bool IsZeroPage(Mode m) { return m == Mode::Zp || m == Mode::ZpX || m == Mode::ZpY; }

    template <Mode M>
    static uint8_t Load(Run& r, uint32_t address) {
        if constexpr (IsZeroPage(M)) return workRam[address];
        else return BusRead(r, address);
    }

    template <Mode M>
    static void Keep(Run& r, uint32_t address, uint8_t value) {
        if constexpr (IsZeroPage(M)) workRam[address] = value;
        else BusWrite(r, address, value);
    }

    // --- Operations on a data byte. ---
    static void Lda(Run& r, uint8_t v) { r.a = v; SetNZ(r, v); }
    static void Ldx(Run& r, uint8_t v) { r.x = v; SetNZ(r, v); }
    static void Ldy(Run& r, uint8_t v) { r.y = v; SetNZ(r, v); }
    static void And(Run& r, uint8_t v) { r.a &= v; SetNZ(r, r.a); }
    static void Ora(Run& r, uint8_t v) { r.a |= v; SetNZ(r, r.a); }
    static void Eor(Run& r, uint8_t v) { r.a ^= v; SetNZ(r, r.a); }
    // Binary only: the decimal flag is stored but never consulted.
    static void Adc(Run& r, uint8_t v) {
        uint32_t sum = r.a + v + r.carry;
        regs.overflow = ((~(r.a ^ v) & (r.a ^ sum)) >> 7) & 1;
        r.carry = static_cast<uint8_t>(sum >> 8);
        r.a = static_cast<uint8_t>(sum);
        SetNZ(r, r.a);
    }
    static void Sbc(Run& r, uint8_t v) { Adc(r, static_cast<uint8_t>(v ^ 0xFF)); }
    static void Compare(Run& r, uint8_t reg, uint8_t v) {
        r.carry = reg >= v;
        SetNZ(r, static_cast<uint8_t>(reg - v));
    }
    static void Cmp(Run& r, uint8_t v) { Compare(r, r.a, v); }
    static void Cpx(Run& r, uint8_t v) { Compare(r, r.x, v); }
    static void Cpy(Run& r, uint8_t v) { Compare(r, r.y, v); }
    static void Bit(Run& r, uint8_t v) {
        r.nz = (r.a & v) | (v & 0x80u) << 8;
        regs.overflow = (v >> 6) & 1;
    }

    // Read-modify-write operations: take the old byte, set flags, give the new.
    static uint8_t Asl(Run& r, uint8_t v) { r.carry = v >> 7; v = static_cast<uint8_t>(v << 1); SetNZ(r, v); return v; }
    static uint8_t Lsr(Run& r, uint8_t v) { r.carry = v & 1; v >>= 1; SetNZ(r, v); return v; }
    static uint8_t Rol(Run& r, uint8_t v) {
        uint8_t out = static_cast<uint8_t>((v << 1) | r.carry);
        r.carry = v >> 7;
        SetNZ(r, out);
        return out;
    }
    static uint8_t Ror(Run& r, uint8_t v) {
        uint8_t out = static_cast<uint8_t>((v >> 1) | (r.carry << 7));
        r.carry = v & 1;
        SetNZ(r, out);
        return out;
    }
    static uint8_t Inc(Run& r, uint8_t v) { ++v; SetNZ(r, v); return v; }
    static uint8_t Dec(Run& r, uint8_t v) { --v; SetNZ(r, v); return v; }

    // --- Handler shapes. Each runs one whole instruction. ---
    template <Mode M, void (*OP)(Run&, uint8_t)>
    static void Read(const uint8_t* code, Run& r) {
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
    static uint8_t& Register(Run& r) {
        if constexpr (R == Reg::A) return r.a;
        else if constexpr (R == Reg::X) return r.x;
        else return r.y;
    }

    template <Mode M, Reg R>
    static void Store(const uint8_t* code, Run& r) {
        uint32_t address = Address<M>(code, r);
        // Stores to the picture unit's data port itself, the way games fill
        // palettes and name tables, come first.
        if constexpr (M == Mode::Abs) {
            if (Bus::StoreToDataPort(address, Register<R>(r))) return;
        }
        Keep<M>(r, address, Register<R>(r));
    }

    // One read and one write of the same address, whatever page it is on.
    template <Mode M, uint8_t (*OP)(Run&, uint8_t)>
    static void Modify(const uint8_t* code, Run& r) {
        uint32_t address = Address<M>(code, r);
        uint8_t value = OP(r, Load<M>(r, address));
        Keep<M>(r, address, value);
    }

    template <uint8_t (*OP)(Run&, uint8_t)>
    static void ModifyA(const uint8_t*, Run& r) { r.a = OP(r, r.a); Advance(r, 1); }

    enum class Flag { Carry, Zero, Overflow, Negative, IrqDisable, Decimal };
    template <Flag F>
    static bool IsSet(const Run& r) {
        if constexpr (F == Flag::Carry) return r.carry != 0;
        else if constexpr (F == Flag::Overflow) return regs.overflow != 0;
        else if constexpr (F == Flag::Zero) return ZeroSet(r.nz);
        else return NegativeSet(r.nz);
    }

    // Branch on flag F equal to V: 2 cycles, 3 when taken, wherever the target.
    template <Flag F, bool V>
    static void Branch(const uint8_t* code, Run& r) {
        Advance(r, 2);
        if (IsSet<F>(r) != V) return;
        // The target lies `displacement` bytes from the next instruction:
        // in the window when its offset from the window's start is within it.
        const int32_t displacement = static_cast<int8_t>(code[1]);
        const uintptr_t target = reinterpret_cast<uintptr_t>(r.code) + static_cast<uintptr_t>(displacement);
        r.budget -= 1;
        if (target - reinterpret_cast<uintptr_t>(window) <= windowLast) [[likely]]
            r.code = reinterpret_cast<const uint8_t*>(target);
        else
            CloseWindowAt(r, (Pc(r) + static_cast<uint32_t>(displacement)) & 0xFFFF);
        // Forward branches, and the loop ruled out last, go on at once.
        if (code == Idle::lastRuledOut || displacement >= 0 || !r.mayIdle) [[likely]]
            return;
        const uint32_t branchAddress = (Pc(r) - static_cast<uint32_t>(displacement) - 2) & 0xFFFF;
        if (Idle::RuledOutSlot(code) == code) {
            Idle::lastRuledOut = code;
        } else if (!Idle::TakeVerifiedTurns(r, branchAddress)) {
            // Out of line, on a copy: the record itself never has its
            // address taken, so that it stays in host registers.
            Run copy = r;
            Idle::SkipIdleTurns(copy, code, branchAddress);
            r = copy;
            r.mayIdle = true;  // as it was; said again for the compiler, which cannot see it through the call
        }
    }

    template <Flag F, uint8_t V>
    static void SetFlag(const uint8_t*, Run& r) {
        static_assert(F == Flag::Carry || F == Flag::Overflow || F == Flag::IrqDisable || F == Flag::Decimal);
        if constexpr (F == Flag::Carry) r.carry = V;
        else if constexpr (F == Flag::Overflow) regs.overflow = V;
        else if constexpr (F == Flag::IrqDisable) regs.irqDisable = V;
        else regs.decimal = V;
        Advance(r, 1);
    }

    template <Reg FROM, Reg TO>
    static void Transfer(const uint8_t*, Run& r) { Register<TO>(r) = Register<FROM>(r); SetNZ(r, Register<TO>(r)); Advance(r, 1); }

    template <Reg R, int DELTA>
    static void Step1(const uint8_t*, Run& r) {
        Register<R>(r) = static_cast<uint8_t>(Register<R>(r) + DELTA);
        SetNZ(r, Register<R>(r));
        Advance(r, 1);
    }

    template <Reg R>
    static void PushRegister(const uint8_t*, Run& r) { Push(Register<R>(r)); Advance(r, 1); }

    template <Reg R>
    static void PullRegister(const uint8_t*, Run& r) { Register<R>(r) = Pull(); SetNZ(r, Register<R>(r)); Advance(r, 1); }

    static void Brk(const uint8_t*, Run& r) {
        regs.breakBit = 1;
        const uint8_t p = PackedStatus(r);
        PushWord((Pc(r) + 2) & 0xFFFF);
        Push(p);
        regs.irqDisable = 1;
        SetPc(r, ReadVector(0xFFFE));
    }

    static void Php(const uint8_t*, Run& r) {
        Push(PackedStatus(r) | 0x10);
        Advance(r, 1);
    }
    static void Plp(const uint8_t*, Run& r) {
        TakeStatus(r, Pull());
        Advance(r, 1);
    }
    static void Txs(const uint8_t*, Run& r) { regs.s = r.x; Advance(r, 1); }
    static void Tsx(const uint8_t*, Run& r) { r.x = regs.s; SetNZ(r, r.x); Advance(r, 1); }

    static void Jsr(const uint8_t* code, Run& r) {
        PushWord((Pc(r) + 2) & 0xFFFF);  // the address of JSR's own last byte
        SetPc(r, Operand16(code));
    }
    static void Rts(const uint8_t*, Run& r) {
        uint32_t low = Pull();
        uint32_t high = Pull();
        SetPc(r, (((high << 8) | low) + 1) & 0xFFFF);
    }
    static void Rti(const uint8_t*, Run& r) {
        TakeStatus(r, Pull());
        uint32_t low = Pull();
        uint32_t high = Pull();
        SetPc(r, (high << 8) | low);
    }
    static void JmpAbs(const uint8_t* code, Run& r) {
        uint32_t target = Operand16(code);
        // A jump onto itself waits for an interrupt: the rest of the slice is
        // spent in turns of 3 cycles, as many as running them would take.
        if (r.mayIdle && r.budget >= 0 && target == Pc(r)) r.budget = r.budget % 3 - 3;
        SetPc(r, target);
    }
    // The pointer's high byte comes from the next address with a full 16-bit
    // carry: JMP ($10FF) reads $10FF and $1100.
    static void JmpInd(const uint8_t* code, Run& r) {
        uint32_t pointer = Operand16(code);
        uint32_t low = BusRead(r, pointer);
        SetPc(r, low | (BusRead(r, (pointer + 1) & 0xFFFF) << 8));
    }
    static void Nop(const uint8_t*, Run& r) { Advance(r, 1); }

    using Instruction = void (*)(const uint8_t* code, Run& r);
    using enum Mode;
    // Unimplemented opcodes: one byte, two cycles, nothing but pc changes.
    #define ___ Nop

    // The handler of every opcode: the 157 implemented ones and, in the empty
    // slots (___), the one-byte Nop.
    static constexpr Instruction IMPLEMENTED[256] = {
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
    // The instruction's bytes at pc, outside the code window. When they lie
    // within one 4 KB page of PRG memory, or within the first 2 KB of work RAM,
    // they are read in place, exactly where CpuRead would read them, and that
    // page becomes the window; otherwise they are read one by one into
    // fetchBuffer, the opcode first, so that no byte beyond the instruction is
    // touched.
    static const uint8_t* FetchOutsideWindow(Run& r) {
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

    static const uint8_t* Fetch(Run& r) {
        if (r.code <= windowEnd) return r.code;
        return FetchOutsideWindow(r);
    }

    // One instruction of opcode OP: its cycles are taken up front (a taken
    // branch takes its extra cycle in its handler), then the handler runs.
    // Both dispatches below call it with OP known at compile time, so the
    // handlers inline into them.
    template <int OP>
    static void Execute(const uint8_t* code, Run& r) {
        constexpr Instruction handler = IMPLEMENTED[OP];
        r.budget -= CYCLES[OP];
        handler(code, r);
    }

    // EACH_OPCODE(M) is M(h, l) for every opcode 0xhl, in order.
    #define OPCODE_ROW(M, h) \
        M(h, 0) M(h, 1) M(h, 2) M(h, 3) M(h, 4) M(h, 5) M(h, 6) M(h, 7) M(h, 8) M(h, 9) M(h, A) M(h, B) M(h, C) M(h, D) M(h, E) M(h, F)
    #define EACH_OPCODE(M)                                                                                       \
        OPCODE_ROW(M, 0) OPCODE_ROW(M, 1) OPCODE_ROW(M, 2) OPCODE_ROW(M, 3) OPCODE_ROW(M, 4) OPCODE_ROW(M, 5) \
        OPCODE_ROW(M, 6) OPCODE_ROW(M, 7) OPCODE_ROW(M, 8) OPCODE_ROW(M, 9) OPCODE_ROW(M, A) OPCODE_ROW(M, B) \
        OPCODE_ROW(M, C) OPCODE_ROW(M, D) OPCODE_ROW(M, E) OPCODE_ROW(M, F)

    // One instruction through a switch over the opcodes: one shared indexed
    // jump. Single steps and traced slices use it, and so do slices where
    // the compiler has no labels as values.
    static void Dispatch(const uint8_t* code, Run& r) {
    #define CASE(h, l) \
        case 0x##h##l: Execute<0x##h##l>(code, r); break;
        switch (code[0]) { EACH_OPCODE(CASE) }
    #undef CASE
    }

    static void RunOne(Run& r) { Dispatch(Fetch(r), r); }

    // An untraced slice: instructions until the budget is spent (the first
    // always runs), loops shortened where they may be.
#if defined(__GNUC__) && !defined(QUIVELA_SWITCH_DISPATCH)
    // With GCC's labels as values: each opcode's handler ends in its own
    // jump to the next opcode's handler, which the host predicts from the
    // handler it leaves, where one shared jump would be predicted from
    // whatever ran before. A function that takes its labels' addresses is
    // never inlined, so it is flattened itself.
    // Its start lies 32 bytes past a 64-byte boundary (the 32 bytes of
    // padding before it are never run), wherever the code before it ends:
    // how the handlers fall on the host's 64-byte fetch blocks moved a
    // controller-polling loop's time by up to 10%, and this placement
    // measured fastest of the four 16-byte steps.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wpedantic"
    [[gnu::flatten, gnu::aligned(64), gnu::patchable_function_entry(32, 32)]] static void RunUntracedSlice() {
        Run r = Enter(true);
    #define LABEL(h, l) &&op##h##l,
        static const void* const HANDLERS[256] = {EACH_OPCODE(LABEL)};
    #undef LABEL
        // Each handler starts with its instruction's bytes at r.code.
        goto* HANDLERS[*Fetch(r)];
    #define HANDLER(h, l)                                            \
        op##h##l : Execute<0x##h##l>(r.code, r);                     \
        if (r.budget < 0) [[unlikely]] goto spent;                   \
        if (r.code > windowEnd) [[unlikely]] goto outsideWindow;     \
        goto* HANDLERS[*r.code];
        EACH_OPCODE(HANDLER)
    #undef HANDLER
    outsideWindow:
        goto* HANDLERS[*FetchOutsideWindow(r)];
    spent:
        Leave(r);
    }
    #pragma GCC diagnostic pop
#else
    static void RunUntracedSlice() {
        Run r = Enter(true);
        do {
            RunOne(r);
        } while (r.budget >= 0);
        Leave(r);
    }
#endif
    #undef EACH_OPCODE
    #undef OPCODE_ROW

    // The OpcodeTable entries: the same handlers on a record entered from and
    // left to regs and cycleBudget.
    template <int OP>
    static void TableHandler(const uint8_t* code) {
        Run r = Enter(false);
        Execute<OP>(code, r);
        Leave(r);
    }
    template <int... OPS>
    static void FillTable(Handler* table, std::integer_sequence<int, OPS...>) {
        ((table[OPS] = TableHandler<OPS>), ...);
    }

    // --- The entries cpu.h names. ---
    static void Init() { FillTable(OpcodeTable, std::make_integer_sequence<int, 256>()); }

    static void StepOne() {
        Run r = Enter(false);
        const uint8_t* code = Fetch(r);
        Leave(r);
        OpcodeTable[code[0]](code);
    }

    // A traced slice: the hook before every instruction, through the switch.
    // Out of line and flattened on its own, so that it has its handlers
    // inlined without RunCpu's loop holding them a second time.
    [[gnu::noinline, gnu::flatten]] static void RunTracedSlice() {
        Run r = Enter(false);
        do {
            Leave(r);
            traceHook();
            RunOne(r);
        } while (r.budget >= 0);
        Leave(r);
    }

    // RunCpu: its caller flattens it, so that with the switch every handler
    // is inlined into the loop.
    static void RunSlice(int32_t cycles) {
        cycleBudget += cycles;
        // The trace hook is tested once per slice, never per instruction.
        // Loops may be shortened only where no trace is taken.
        if (traceHook)
            RunTracedSlice();
        else
            RunUntracedSlice();
    }

    static void Reset() {
        // A new game or board may answer reads differently: loops are looked at
        // afresh.
        Idle::lastKnownLoop = {};
        regs.pc = ReadVector(0xFFFC);
        regs.p = 0x20;
        UnpackStatus();
        regs.s = 0xFF;
    }

    // An interrupt's entry: pc and status pushed, irqDisable set, pc from the vector.
    static void Interrupt(uint32_t vector) {
        PackStatus();
        PushWord(regs.pc);
        Push(regs.p);
        regs.irqDisable = 1;
        regs.pc = ReadVector(vector);
    }
};

}  // namespace
}  // namespace cpu
