// The CPU's interpreter on the console's bus: the bodies of cpu.h's entries.
#include "core/interpreter.h"
#include "machine/bus.h"

namespace cpu {

using ConsoleCpu = Interpreter<machine::ConsoleBus>;

void InitCpu() { ConsoleCpu::Init(); }
// Flattened: where slices run through the interpreter's switch, every handler
// is inlined into its loop (the threaded loop flattens itself).
[[gnu::flatten]] void RunCpu(int32_t cycles) { ConsoleCpu::RunSlice(cycles); }
void Step() { ConsoleCpu::StepOne(); }
void ResetCpu() { ConsoleCpu::Reset(); }
void TriggerNmi() { ConsoleCpu::Interrupt(0xFFFA); }

void TriggerIrq() {
    if (!regs.irqDisable) ConsoleCpu::Interrupt(0xFFFE);
}

}  // namespace cpu
