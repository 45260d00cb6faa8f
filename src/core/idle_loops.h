// The CPU's shortcuts for loops that wait: the further turns of a loop that
// can change nothing, or only counts down, are taken at once. Part of the
// interpreter (core/interpreter.h), which instantiates it on itself.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "core/address_space.h"
#include "core/cpu.h"
#include "core/opcodes.h"

namespace cpu {
namespace {  // instantiated once, by the file that gives the CPU its bus

// Waiting loops: a few instructions that only read, ending in a branch back
// to the first, such as a poll of a RAM flag set by the NMI or of the
// sprite-0 flag. The reads: LDA, LDX, LDY, CMP, CPX, CPY, BIT, AND, ORA,
// immediate or direct or indexed (modes whose address needs no memory).
constexpr Mode NOT_A_WAIT = Mode::IndX;  // marks opcodes that cannot form such a loop
constexpr std::array<Mode, 256> MakeWaitReads() {
    using enum Mode;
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

// The shortcuts over the interpreter `Cpu`: what they use of it is named
// here, so that they read as they would inside it.
template <class Cpu>
struct IdleLoops {
    using enum Mode;
    using Run = typename Cpu::Run;
    using Bus = typename Cpu::Bus;
    static uint8_t BusRead(Run& r, uint32_t address) { return Cpu::BusRead(r, address); }
    static const uint8_t* Fetch(Run& r) { return Cpu::Fetch(r); }
    static uint32_t Pc(const Run& r) { return Cpu::Pc(r); }
    static void SetPc(Run& r, uint32_t pc) { Cpu::SetPc(r, pc); }
    static void SetNZ(Run& r, uint8_t value) { Cpu::SetNZ(r, value); }
    static bool ZeroSet(uint32_t nz) { return Cpu::ZeroSet(nz); }
    static bool NegativeSet(uint32_t nz) { return Cpu::NegativeSet(nz); }
    static uint32_t Operand16(const uint8_t* code) { return Cpu::Operand16(code); }

    // Branches whose loops were ruled out of the shortcuts below, by where the
    // branch's bytes lie in host memory (the slot chosen by the low bits of that
    // address), so that a busy loop costs one comparison per turn. The same
    // place holds the same bytes unless code in RAM changed, in which case the
    // loop only misses the shortcut.
    static constexpr uint32_t RULED_OUT_SLOTS = 64;
    static inline const uint8_t* ruledOutBranches[RULED_OUT_SLOTS];
    static const uint8_t*& RuledOutSlot(const uint8_t* branch) {
        return ruledOutBranches[reinterpret_cast<uintptr_t>(branch) % RULED_OUT_SLOTS];
    }
    // The ruled-out branch met last, compared before the slots: a program that
    // spends its time in one such loop pays one comparison with a fixed place.
    static inline const uint8_t* lastRuledOut = nullptr;
    static void RuleOut(const uint8_t* branch) {
        RuledOutSlot(branch) = branch;
        lastRuledOut = branch;
    }

    // Memory that no instruction of such a loop can change: work RAM, cartridge
    // RAM (unless the board answers its reads) and PRG.
    static bool Unchanging(uint32_t address) {
        return address < 0x2000 || address >= 0x8000 || (address >= 0x6000 && Bus::CartRamReadsInPlace());
    }

    // Reads a waiting loop may repeat: that memory, and the picture unit's status
    // ($2002 and its repeats). A status read clears the vertical-blank bit and
    // the write toggle; the bits it returns are set only by the frame driver
    // between slices, so from the second read on it returns the same byte and
    // changes nothing. Other register reads may have effects and are left alone.
    static bool RepeatableRead(uint32_t address) { return Unchanging(address) || Bus::IsStatusRead(address); }

    // What the instructions of a loop's body were found to be.
    struct LoopBody {
        bool statusRead = false;    // a read of the status register
        bool indexUse = false;      // a read indexed by X or Y, or of X or Y
        bool stackUse = false;      // PHA or PLA
        uint32_t counterSteps = 0;  // DEX, DEY, INX, INY
        uint8_t lastOpcode = 0;
    };

    static constexpr bool IsCounterStep(uint8_t opcode) {
        return opcode == 0xCA || opcode == 0x88 || opcode == 0xE8 || opcode == 0xC8;
    }
    static constexpr bool ReadsIndexRegister(uint8_t opcode) {  // LDX, LDY, CPX, CPY replace or compare X or Y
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
    static bool MayRepeat(Run& r, uint32_t pc, uint32_t& length, LoopBody& body) {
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
        return base + 0xFF < 0x2000 || base >= (Bus::CartRamReadsInPlace() ? 0x6000u : 0x8000u);
    }

    static constexpr uint32_t MAX_WAIT_INSTRUCTIONS = 6;

    // The registers a turn of such a loop could change (no instruction it may
    // hold changes any other): those of the run's record, and s and V, which
    // stay in regs.
    struct TurnState {
        uint8_t a, x, y, s, carry, overflow;
        uint32_t nz;
    };
    static TurnState StateOf(const Run& r) { return {r.a, r.x, r.y, regs.s, r.carry, regs.overflow, r.nz}; }
    // Equal registers; N and Z too, by what they mean, when `withNZ`.
    static bool SameState(const TurnState& a, const TurnState& b, bool withNZ) {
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
        bool readsCartRam = false;  // one of the reads is of $6000-$7FFF
    };
    // The last loop that passed the walk of SkipIdleTurns, so that the next turns
    // of a poll that goes on over many slices skip the walk while the loop's
    // bytes are unchanged.
    static inline KnownLoop lastKnownLoop;

    // The byte a read a waiting loop may repeat finds at `address`, without its
    // effect on the status register: what BusRead returns there.
    static uint8_t PeekRepeatable(uint32_t address) {
        if (address >= 0x8000) return PrgMemory[PrgOffset(address)];
        if (address < 0x2000) return workRam[address & 0x7FF];
        if (address >= 0x6000) return Sram[address & 0x1FFF];
        return Bus::Status();  // $2002 and its repeats
    }

    // Notes a turn of the known loop that changed nothing: `end` the registers
    // it ended with, `cycles` its length, and its reads with the bytes they find
    // now (the bytes the turn read: a status read that cleared something came
    // in an earlier turn).
    static void NoteVerifiedTurn(KnownLoop& loop, const TurnState& end, int32_t cycles) {
        if (loop.loop == ~0u || loop.shape.stackUse) return;
        const uint32_t start = loop.loop >> 16;
        loop.readCount = 0;
        loop.readsCartRam = false;
        for (uint32_t i = 0; i < loop.count; ++i) {
            const uint8_t* code = loop.bytes + ((loop.addresses[i] - start) & 0xFFFF);
            const Mode mode = WAIT_READS[code[0]];
            if (mode == NOT_A_WAIT || mode == Mode::Imm) continue;  // branches, NOPs and immediate operands
            if (mode != Mode::Zp && mode != Mode::Abs) return;      // an indexed read: its address may vary
            const uint32_t address = mode == Mode::Zp ? code[1] : Operand16(code);
            loop.readAddresses[loop.readCount] = address;
            loop.readsCartRam |= address - 0x6000 < 0x2000;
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
    static bool RepeatsVerifiedTurn(const KnownLoop& loop, const Run& caller) {
        if (!loop.verified || caller.budget < loop.turnCycles) return false;
        if (loop.shape.statusRead && !Bus::StatusReadChangesNothing()) return false;
        // The registers' differences, ORed together: compared field by field
        // (or through a TurnState made of the record), adjacent bytes would be
        // compared as one wider word, read back right after being stored byte
        // by byte, which the host cannot forward from its pending stores.
        const TurnState& end = loop.turnEnd;
        const uint32_t differences = (caller.a ^ end.a) | (caller.x ^ end.x) | (caller.y ^ end.y) |
                                     (regs.s ^ end.s) | (caller.carry ^ end.carry) | (regs.overflow ^ end.overflow);
        if (differences != 0 || ZeroSet(caller.nz) != ZeroSet(end.nz) || NegativeSet(caller.nz) != NegativeSet(end.nz))
            return false;
        // Cartridge RAM the board no longer shows in place (a register write in
        // an interrupt disabled or switched it) reads otherwise now.
        if (loop.readsCartRam && !Bus::CartRamReadsInPlace()) return false;
        for (uint32_t i = 0; i < loop.readCount; ++i)
            if (PeekRepeatable(loop.readAddresses[i]) != loop.readValues[i]) return false;
        return true;
    }

    // Whether the known loop, which starts at the caller's position, still has
    // the same bytes: compared in place when the code window holds them all
    // (otherwise the loop is walked again).
    static bool StillKnown(const KnownLoop& loop, const Run& caller) {
        if (Cpu::windowEnd < Cpu::window) return false;  // closed: the position is not in memory
        const uint32_t offset = static_cast<uint32_t>(caller.code - Cpu::window);
        return offset + loop.length <= Cpu::windowLast + 3 &&
               std::memcmp(Cpu::window + offset, loop.bytes, loop.length) == 0;
    }

    // Called after a branch at `branchAddress` was taken backwards to pc: the
    // known loop's verified turn again, whose whole turns left in the slice are
    // then taken at once, as SkipIdleTurns below would. Small, and run in
    // place in every branch; the rest is out of line.
    static bool TakeVerifiedTurns(Run& caller, uint32_t branchAddress) {
        if ((Pc(caller) << 16 | branchAddress) != lastKnownLoop.loop || !Unchanging(branchAddress) ||
            !StillKnown(lastKnownLoop, caller) || !RepeatsVerifiedTurn(lastKnownLoop, caller))
            return false;
        caller.budget %= lastKnownLoop.turnCycles;
        return true;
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
    //
    // Out of line: one copy for every branch. Called only where
    // TakeVerifiedTurns found no verified turn to repeat.
    [[gnu::noinline]] static void SkipIdleTurns(Run& caller, const uint8_t* branch, uint32_t branchAddress) {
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
        }
        const uint32_t count = lastKnownLoop.count;
        const uint32_t* addresses = lastKnownLoop.addresses;
        const LoopBody shape = lastKnownLoop.shape;
        const bool delay = lastKnownLoop.delay;
        // The turns run with loops not shortened.
        Run& r = caller;
        const bool mayIdle = r.mayIdle;
        r.mayIdle = false;
        // Runs one instruction for real; true while the slice goes on.
        auto step = [&r] {
            const uint8_t* code = Fetch(r);
            r.budget -= CYCLES[code[0]];
            Cpu::IMPLEMENTED[code[0]](code, r);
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
        } else if (!shape.statusRead || Bus::StatusReadChangesNothing() || (body() && step() && Pc(r) == start)) {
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
        r.mayIdle = mayIdle;
    }

};

}  // namespace
}  // namespace cpu
