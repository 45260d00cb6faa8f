#include "platform/joysticks.h"

#include <SDL.h>

#include <cstring>
#include <map>

namespace platform {

int (*joystickListAnswer)(JoystickDescription* list, int capacity) = nullptr;
bool (*joystickReadAnswer)(int id, JoystickSnapshot& snapshot) = nullptr;

namespace {

std::map<int, SDL_Joystick*> openJoysticks;
int nextId = 1;

bool SdlJoysticksReady() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) return true;
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

}  // namespace

int ListJoysticks(JoystickDescription* list, int capacity) {
    if (joystickListAnswer != nullptr) return joystickListAnswer(list, capacity);
    if (!SdlJoysticksReady()) return 0;
    int count = 0;
    const int attached = SDL_NumJoysticks();
    for (int i = 0; i < attached && count < capacity; ++i) {
        JoystickDescription& entry = list[count++];
        SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        std::memcpy(entry.identity, guid.data, JOYSTICK_IDENTITY_SIZE);
        const char* name = SDL_JoystickNameForIndex(i);
        std::memset(entry.name, 0, sizeof entry.name);
        if (name != nullptr) std::strncpy(entry.name, name, JOYSTICK_NAME_SIZE - 1);
    }
    return count;
}

int OpenJoystick(const uint8_t identity[JOYSTICK_IDENTITY_SIZE]) {
    if (joystickListAnswer != nullptr) {
        static JoystickDescription listed[32];
        const int count = joystickListAnswer(listed, 32);
        for (int i = 0; i < count; ++i)
            if (std::memcmp(listed[i].identity, identity, JOYSTICK_IDENTITY_SIZE) == 0) return i + 1;
        return 0;
    }
    if (!SdlJoysticksReady()) return 0;
    const int attached = SDL_NumJoysticks();
    for (int i = 0; i < attached; ++i) {
        SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        if (std::memcmp(guid.data, identity, JOYSTICK_IDENTITY_SIZE) != 0) continue;
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        if (joystick == nullptr) return 0;
        openJoysticks[nextId] = joystick;
        return nextId++;
    }
    return 0;
}

void CloseJoystick(int id) {
    auto found = openJoysticks.find(id);
    if (found == openJoysticks.end()) return;
    SDL_JoystickClose(found->second);
    openJoysticks.erase(found);
}

JoystickChanges TakeJoystickChanges() {
    JoystickChanges changes;
    if (joystickListAnswer != nullptr || !SDL_WasInit(SDL_INIT_JOYSTICK)) return changes;
    SDL_PumpEvents();
    SDL_Event events[16];
    int count;
    while ((count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED)) > 0) {
        for (int i = 0; i < count; ++i) {
            if (events[i].type == SDL_JOYDEVICEADDED) {
                changes.added = true;
                continue;
            }
            changes.removed = true;
            for (auto open = openJoysticks.begin(); open != openJoysticks.end(); ++open) {
                if (SDL_JoystickInstanceID(open->second) != events[i].jdevice.which) continue;
                SDL_JoystickClose(open->second);
                changes.removedIds.push_back(open->first);
                openJoysticks.erase(open);
                break;
            }
        }
    }
    // Nothing else reads SDL's events: the others are dropped.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return changes;
}

int32_t AxisValue(int16_t sdlAxis) { return static_cast<int32_t>(sdlAxis) + 32768; }

uint32_t HatAngle(uint8_t sdlHat) {
    switch (sdlHat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return HAT_CENTRED;
    }
}

bool ReadJoystick(int id, JoystickSnapshot& snapshot) {
    if (joystickListAnswer != nullptr) return joystickReadAnswer != nullptr && joystickReadAnswer(id, snapshot);
    auto found = openJoysticks.find(id);
    if (found == openJoysticks.end()) return false;
    SDL_Joystick* joystick = found->second;
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(joystick)) return false;
    int32_t axes[8];
    const int axisCount = SDL_JoystickNumAxes(joystick);
    for (int a = 0; a < 8; ++a)
        axes[a] = a < axisCount ? AxisValue(SDL_JoystickGetAxis(joystick, a)) : 32768;
    snapshot.x = axes[0];
    snapshot.y = axes[1];
    snapshot.z = axes[2];
    snapshot.rx = axes[3];
    snapshot.ry = axes[4];
    snapshot.rz = axes[5];
    snapshot.sliders[0] = axes[6];
    snapshot.sliders[1] = axes[7];
    const int hatCount = SDL_JoystickNumHats(joystick);
    for (int h = 0; h < 4; ++h)
        snapshot.hats[h] = h < hatCount ? HatAngle(SDL_JoystickGetHat(joystick, h)) : HAT_CENTRED;
    const int buttonCount = SDL_JoystickNumButtons(joystick);
    for (int b = 0; b < 32; ++b)
        snapshot.buttons[b] = b < buttonCount && SDL_JoystickGetButton(joystick, b) ? 0x80 : 0;
    return true;
}

}  // namespace platform
