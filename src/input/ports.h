// The two controller ports as the game reads them through $4016 and $4017.
#pragma once
#include <cstdint>

namespace input {

// The byte index (0-7) each port's next read returns; ports 1 and 2 at 0, 1.
extern uint32_t readPosition[2];
// The eight bytes successive reads of each port return.
extern uint8_t portBytes[2][8];

// Once per frame, before its first instruction: samples the controllers.
void PollInput();
// The port's byte at its read position (port 1 or 2); advances the position.
uint8_t ReadPort(int port);
// A write of 0 rewinds the port's read position; other values do nothing.
void WritePortRewind(int port, uint8_t value);

}  // namespace input
