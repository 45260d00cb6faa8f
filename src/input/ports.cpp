#include "input/ports.h"

namespace input {

uint32_t readPosition[2];
// Until the bindings are built both pads are plugged in with no button held:
// every byte is the open-bus bit alone.
uint8_t portBytes[2][8] = {{0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
                           {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}};

void PollInput() {}

uint8_t ReadPort(int port) {
    uint32_t& position = readPosition[port - 1];
    uint8_t value = portBytes[port - 1][position];
    position = (position + 1) & 7;
    return value;
}

void WritePortRewind(int port, uint8_t value) {
    if (value == 0) readPosition[port - 1] = 0;
}

}  // namespace input
