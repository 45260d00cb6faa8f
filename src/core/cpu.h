// The console's CPU: a 6502 interpreter without decimal arithmetic, driven by
// a cycle budget. Timing is per whole instruction: no page-crossing cycles.
#pragma once
#include <cstdint>

namespace cpu {

struct CpuRegisters {
    uint8_t a;
    uint8_t x;
    uint8_t y;
    uint8_t s;        // next push goes to $0100 + s
    uint32_t pc;      // always kept within $0000-$FFFF
    uint8_t p;        // packed status, valid only right after PackStatus
    // The working form of the status: one byte per flag, 0 or 1.
    uint8_t carry;
    uint8_t zero;
    uint8_t irqDisable;
    uint8_t decimal;
    uint8_t breakBit;
    uint8_t overflow;
    uint8_t negative;
    uint8_t dataLatch;  // last byte written to a register port or the cartridge
};

// A handler runs one whole instruction; `code` holds its opcode and operand
// bytes as fetched at pc.
using Handler = void (*)(const uint8_t* code);

extern CpuRegisters regs;
// Cycles left in the current slice. Never cleared: the overshoot of one slice
// shortens the next, also across reset and game changes.
extern int32_t cycleBudget;
extern Handler OpcodeTable[256];
// Called before each instruction when set (instruction traces); off by default.
extern void (*traceHook)();

// Fills OpcodeTable (part of InitMachine).
void InitCpu();
// The write handler of pages 2 and 3: the picture unit's eight registers,
// repeated every 8 bytes. It lives beside the CPU's in-place store to the
// data port, which must act exactly as it does.
void WritePpuPage(uint32_t address, uint8_t value);
// The CPU closes its code window after a write through the page handlers at
// or above this address, which may have switched PRG banks: $8000, or $4020
// for a board with registers below $8000.
extern uint32_t bankWriteFloor;
// Whether the CPU reads and writes cartridge RAM ($6000-$7FFF) in place, as
// the first bank of Sram: set by the cartridge while its board shows that
// bank there, readable (and writable), and has no reader (writer) of its own
// there. Otherwise the accesses go through the page handlers.
extern bool sramReadsInPlace;
extern bool sramWritesInPlace;
// Adds `cycles` to the budget and runs whole instructions until it is negative.
// The first instruction always runs.
void RunCpu(int32_t cycles);
// Reset sequence: pc from $FFFC, status $20 (all flags clear), s = $FF.
void ResetCpu();
// NMI entry: push pc and status, set irqDisable, jump through $FFFA.
void TriggerNmi();
// IRQ entry through $FFFE; dropped (not held) while irqDisable is set.
void TriggerIrq();
// p = the seven flags packed, bit 5 set.
void PackStatus();
// The seven flags = the matching bits of p.
void UnpackStatus();
// Runs exactly one instruction at pc (one budget subtraction, no budget test).
void Step();

}  // namespace cpu
