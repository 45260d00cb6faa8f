// Joysticks through SDL2. A joystick is known by a 16-byte instance identity
// (its SDL GUID), and read as a snapshot in the device-independent layout
// the bindings use: axes 0-65535 with the centre at 32768, hats in
// hundredths of a degree clockwise from up (HAT_CENTRED when centred), and
// up to 32 buttons with bit 7 set while pressed.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {

constexpr int JOYSTICK_IDENTITY_SIZE = 16;
constexpr int JOYSTICK_NAME_SIZE = 100;  // 99 characters and the terminator
constexpr uint32_t HAT_CENTRED = 0xFFFFFFFF;

struct JoystickSnapshot {  // 80 bytes
    int32_t x, y, z;
    int32_t rx, ry, rz;
    int32_t sliders[2];
    uint32_t hats[4];
    uint8_t buttons[32];
};
static_assert(sizeof(JoystickSnapshot) == 80);

struct JoystickDescription {
    uint8_t identity[JOYSTICK_IDENTITY_SIZE];
    char name[JOYSTICK_NAME_SIZE];
};

// Fills up to `capacity` descriptions of the attached joysticks, in SDL's
// order; returns how many.
int ListJoysticks(JoystickDescription* list, int capacity);
// Opens the first attached joystick with `identity`; an id above 0, or 0
// when none can be opened.
int OpenJoystick(const uint8_t identity[JOYSTICK_IDENTITY_SIZE]);
void CloseJoystick(int id);
// The joystick's current state; false when it is gone.
bool ReadJoystick(int id, JoystickSnapshot& snapshot);
// What changed since the last call: whether a joystick was plugged in, and
// the ids of opened joysticks that were unplugged (closed here; their ids
// are not used again).
struct JoystickChanges {
    bool added = false;
    bool removed = false;  // any joystick, opened or not
    std::vector<int> removedIds;
};
JoystickChanges TakeJoystickChanges();
// The hat of SDL's hat bits in hundredths of a degree.
uint32_t HatAngle(uint8_t sdlHat);
// An SDL axis value (-32768 to 32767) in 0-65535.
int32_t AxisValue(int16_t sdlAxis);

// What tests put in place of SDL: when joystickListAnswer is set, the
// joysticks are the ones it lists, OpenJoystick gives the listed entry's
// index + 1 as its id, and ReadJoystick asks joystickReadAnswer (no answer:
// the read fails).
extern int (*joystickListAnswer)(JoystickDescription* list, int capacity);
extern bool (*joystickReadAnswer)(int id, JoystickSnapshot& snapshot);

}  // namespace platform
