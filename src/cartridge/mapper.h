// The mapper framework: the current mapper's operations and state block, and
// the factory that creates a mapper by number.
#pragma once
#include <cstdint>

namespace cart {

constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005);

struct Mapper {
    // A CPU write to $8000-$FFFF, with the full address.
    void (*WriteRegister)(uint32_t address, uint8_t value);
    // Called at the start of each visible line, before its CPU time.
    void (*OnScanline)();
    // The state block stored in save states; its first word is its size.
    uint32_t* stateBlock;
};

// The current mapper; with none, writes to $8000-$FFFF and the line hook do
// nothing.
extern Mapper currentMapper;

// The operations of a cartridge without a mapper.
void IgnoreWrite(uint32_t address, uint8_t value);
void NoLineWork();
uint32_t PlainChrAddress(uint32_t address);

// Releases the current mapper and creates the one the header's mapper number
// (AND $3F) selects, copying the CHR data unless it is UNROM. 0, or E_FAIL
// for an unsupported number (then there is no current mapper).
int32_t CreateMapper();

// Initialisation of each kind: installs its operations, sets its bank tables.
void InitNrom();
void InitMmc1();
void InitUnrom();
void InitCnrom();
void InitMmc3();
void InitAorom();
void InitMmc4();

}  // namespace cart
