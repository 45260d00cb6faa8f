// Joysticks plugged in and unplugged while the program runs, with SDL's
// virtual joysticks: the controller dialog's list follows, an unplugged
// joystick lets go of everything at once without a message, and the same
// joystick plugged in again drives its controller again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/binding.h"
#include "input/ports.h"
#include "shell/input_devices.h"
#include "desktop/window_fixture.h"

namespace {

constexpr char VIRTUAL_NAME[] = "Manette virtuelle Quivela";

// Plugs in a virtual joystick (2 axes, 4 buttons, 1 hat); its device index.
int PlugVirtualJoystick() {
    SDL_VirtualJoystickDesc description;
    SDL_zero(description);
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    description.naxes = 2;
    description.nbuttons = 4;
    description.nhats = 1;
    description.name = VIRTUAL_NAME;
    return SDL_JoystickAttachVirtualEx(&description);
}

// The virtual joystick's entry in the program's list, or -1.
int ListedVirtualJoystick() {
    for (int k = 0; k < joystickCount; ++k)
        if (std::string(joystickList[k].name) == VIRTUAL_NAME) return k;
    return -1;
}

uint8_t HeldButtons() {
    input::PollInput();
    return input::PortPadState(0);
}

class JoystickPlugTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    void TearDown() override {
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        MainWindowTest::TearDown();
    }
};

TEST_F(JoystickPlugTest, PluggedInUnpluggedAndPluggedInAgainMidGame) {
    Open();
    RunFrames(2);
    ASSERT_EQ(ListedVirtualJoystick(), -1);
    const int countBefore = joystickCount;

    // Plugged in after start-up: listed, then chosen for player 1 with A on
    // button 0 and Right on the X axis.
    int device = PlugVirtualJoystick();
    ASSERT_GE(device, 0) << SDL_GetError();
    Pump(2);
    const int listed = ListedVirtualJoystick();
    ASSERT_GE(listed, 0);
    EXPECT_EQ(joystickCount, countBefore + 1);
    input::Controller& player1 = input::controllers[0];
    player1.joystickAttached = 1;
    std::memcpy(player1.joystickInstance, joystickList[listed].identity, sizeof player1.joystickInstance);
    ASSERT_TRUE(AttachJoystick(0, player1.joystickInstance));
    player1.bindings[input::BUTTON_A] = {input::SOURCE_JOYSTICK, input::KIND_BUTTON, 0, 0, 0};
    player1.bindings[input::BUTTON_RIGHT] = {input::SOURCE_JOYSTICK, input::KIND_AXIS, 0, 1, 0};
    const uint8_t aAndRight = (1 << input::BUTTON_A) | (1 << input::BUTTON_RIGHT);

    SDL_Joystick* handle = SDL_JoystickOpen(device);
    ASSERT_NE(handle, nullptr);
    SDL_JoystickSetVirtualButton(handle, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(handle, 0, 32767);
    RunFrames(2);
    EXPECT_EQ(HeldButtons(), aAndRight);

    // Unplugged while A and Right are held: both let go at once, nothing said.
    SDL_JoystickDetachVirtual(device);
    SDL_JoystickClose(handle);
    Pump(2);
    EXPECT_EQ(HeldButtons(), 0);
    RunFrames(3);
    EXPECT_EQ(HeldButtons(), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ListedVirtualJoystick(), -1);
    EXPECT_EQ(joystickCount, countBefore);
    EXPECT_EQ(player1.joystickAttached, 1);  // the binding is kept

    // The same joystick plugged in again drives player 1 again.
    device = PlugVirtualJoystick();
    ASSERT_GE(device, 0) << SDL_GetError();
    Pump(2);
    EXPECT_GE(ListedVirtualJoystick(), 0);
    handle = SDL_JoystickOpen(device);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HeldButtons(), 0);
    SDL_JoystickSetVirtualButton(handle, 0, SDL_PRESSED);
    RunFrames(2);
    EXPECT_EQ(HeldButtons(), 1 << input::BUTTON_A);
    SDL_JoystickSetVirtualButton(handle, 0, SDL_RELEASED);
    RunFrames(2);
    EXPECT_EQ(HeldButtons(), 0);
    EXPECT_TRUE(messages.empty());
    SDL_JoystickClose(handle);
    ReleaseJoystick(0);
    player1.joystickAttached = 0;
}

TEST_F(JoystickPlugTest, ListWaitsForTheControllerDialogToClose) {
    const int countBefore = joystickCount;
    dialogOpen = true;  // as while the controller dialog shows the list
    ASSERT_GE(PlugVirtualJoystick(), 0) << SDL_GetError();
    Pump(2);
    EXPECT_EQ(joystickCount, countBefore);
    dialogOpen = false;
    Pump(1);
    EXPECT_EQ(joystickCount, countBefore + 1);
    EXPECT_GE(ListedVirtualJoystick(), 0);
}

}  // namespace
