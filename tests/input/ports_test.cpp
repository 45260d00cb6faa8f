// The controller ports: the serial read and its rewind, the poll from the
// keyboard and joystick snapshots, turbo, the thresholds of axes and hats,
// the opposite-direction rule, the Zapper's port 2 and the fast-forward key.
#include "input/ports.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/address_space.h"
#include "support/machine_fixture.h"

namespace {

using input::Binding;
using input::controllers;
using input::JoystickState;
using input::KeyboardState;

// What the test devices report.
KeyboardState testKeyboard;
// The fake device functions below read these globals. testKeyboard and testJoystick are what a
// successful read returns, the two Works flags make reads fail, and keyboardAcquisitions counts
// acquire calls.
JoystickState testJoystick;
bool keyboardWorks = true;
bool joystickWorks = true;
int keyboardAcquisitions = 0;

// On failure the caller's state is left as it was, which is what lets the last keyboard snapshot
// survive a failed read.
bool ReadTestKeyboard(KeyboardState& state) {
    if (keyboardWorks) state = testKeyboard;
    return keyboardWorks;
}
void AcquireTestKeyboard() { ++keyboardAcquisitions; }
// Marks the port's joystick as acquired even when the acquisition then reports failure.
bool AcquireTestJoystick(int port) {
    controllers[port].joystickAcquired = 1;
    return joystickWorks;
}
bool ReadTestJoystick(int, JoystickState& state) {
    if (joystickWorks) state = testJoystick;
    return joystickWorks;
}

// Binding builders with fields in the order source, kind, code, direction, and a last field kept
// 0. Axis puts the axis in the code slot and the side (0 negative, 1 positive) after it, while Hat
// puts its direction in the code slot.
constexpr Binding Key(int32_t code) { return {input::SOURCE_KEYBOARD, 0, code, 0, 0}; }
constexpr Binding JoystickButton(int32_t button) { return {input::SOURCE_JOYSTICK, input::KIND_BUTTON, button, 0, 0}; }
constexpr Binding Axis(int32_t axis, int32_t direction) {
    return {input::SOURCE_JOYSTICK, input::KIND_AXIS, axis, direction, 0};
}
constexpr Binding Hat(int32_t direction) { return {input::SOURCE_JOYSTICK, input::KIND_HAT, direction, 0, 0}; }
// Hat direction codes, in the order the hat test reads them: Right, Down, Left, Up.
constexpr int HAT_RIGHT = 0, HAT_DOWN = 1, HAT_LEFT = 2, HAT_UP = 3;

class Ports : public testing_support::MachineTest {
protected:
    // Reset has to come before the devices are installed, because it installs the no-input
    // devices. The joystick is centred afterwards since Reset zeroes it, and a raw 0 counts as an
    // axis pushed to its negative side.
    void SetUp() override {
        MachineTest::SetUp();
        Reset();
        input::devices = {ReadTestKeyboard, AcquireTestKeyboard, AcquireTestJoystick, ReadTestJoystick};
        testJoystick.x = testJoystick.y = testJoystick.z = input::AXIS_CENTRE;
        testJoystick.hats[0] = input::HAT_CENTRED;
    }
    // Resets again so the fake devices and the changed controllers do not reach the next test.
    void TearDown() override {
        Reset();
        MachineTest::TearDown();
    }
    // Puts back every global these tests change: the devices, both controllers, the keyboard
    // snapshot, the Zapper and fast-forward flags, and the fake devices' state.
    static void Reset() {
        input::InstallNoInputDevices();
        controllers[0] = input::DefaultController(0);
        controllers[1] = input::DefaultController(1);
        input::keyboardState = {};
        input::zapperEnabled = 0;
        input::fastForward = false;
        testKeyboard = {};
        testJoystick = {};
        keyboardWorks = joystickWorks = true;
        keyboardAcquisitions = 0;
    }
    // Port 1 with a joystick attached.
    static void AttachJoystick() { controllers[0].joystickAttached = 1; }
    // Port 1's buttons after one poll, as the game reads them.
    static input::PadState Poll() {
        // Bit i of the result is what read i of port 1 returns, so bit 0 is A; the tests also read
        // Down as 0x20 and Right as 0x80.
        input::PollInput();
        return input::PortPadState(0);
    }
};

// Every port-1 byte is 0x40 with the button in bit 0, so A and Start held give 0x41 at reads 0 and
// 3. An unplugged port 2 reads 0x00, and after eight reads each port wraps back to its first byte.
TEST_F(Ports, ReadsWalkTheEightBytesAndOnlyAZeroWriteRewinds) {
    controllers[1].plugged = 0;
    testKeyboard.keys[0x2D] = 0x80;  // A (X key)
    testKeyboard.keys[0x1C] = 0x80;  // Start (Enter)
    input::PollInput();
    const uint8_t expected[8] = {0x41, 0x40, 0x40, 0x41, 0x40, 0x40, 0x40, 0x40};
    for (int round = 0; round < 2; ++round) {  // the ninth read is A again
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(cpu::CpuRead(0x4016), expected[i]) << "read " << i;
            EXPECT_EQ(cpu::CpuRead(0x4017), 0x00) << "port 2 is not plugged in";
        }
    }
    // One more read on each port moves both to position 1, so a rewind below shows as a return to
    // 0.
    cpu::CpuRead(0x4016);
    cpu::CpuRead(0x4017);
    cpu::CpuWrite(0x4016, 1);
    EXPECT_EQ(cpu::CpuRead(0x4016), 0x40) << "a write of 1 does not rewind";
    cpu::CpuWrite(0x4016, 0);
    // The zero write rewound only port 1, which the next read confirms by returning A's 0x41
    // again.
    EXPECT_EQ(input::readPosition[1], 1u) << "$4016 leaves port 2 alone";
    EXPECT_EQ(cpu::CpuRead(0x4016), 0x41);
    cpu::CpuWrite(0x4017, 0);
    EXPECT_EQ(input::readPosition[1], 0u);
    EXPECT_EQ(input::readPosition[0], 1u) << "$4017 leaves port 1 alone";
}

// Each pattern repeats every twice-the-period frames: 10 for period 1, 0110 for period 2, 001110
// for period 3.
TEST_F(Ports, TurboCyclesForTheThreePeriods) {
    struct Case {
        int period;
        const char* frames;  // A each frame while the turbo key is held, from frame 1
    };
    const Case cases[] = {
        {1, "101010101010"},
        {2, "011001100110"},
        {3, "001110001110"},
        {0, "000000000000"},  // a period of 0 never fires
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        // Uses a fresh controller per case, so one period's turbo count and phase do not carry
        // into the next.
        controllers[0] = input::DefaultController(0);
        controllers[0].turboPeriod = c.period;
        testKeyboard.keys[0x1F] = 0x80;  // turbo A (S key)
        std::string seen;
        for (size_t frame = 0; frame < 12; ++frame) seen += (Poll() & 1) ? '1' : '0';
        EXPECT_EQ(seen, c.frames);
        // Releasing restarts the cycle from its first frame.
        testKeyboard.keys[0x1F] = 0;
        // One poll with the key up is enough to restart the cycle. The next four polls must then
        // match the start of the pattern; std::string(c.frames, 4) takes its first four
        // characters.
        Poll();
        testKeyboard.keys[0x1F] = 0x80;
        std::string again;
        for (size_t frame = 0; frame < 4; ++frame) again += (Poll() & 1) ? '1' : '0';
        EXPECT_EQ(again, std::string(c.frames, 4));
        testKeyboard.keys[0x1F] = 0;
    }
}

// Turbo binding 0 is given the same key as A's normal binding. While turbo is on, that key fires A
// only on the turbo's frames (1010 for period 1); with turboEnabled 0, the normal binding holds A
// on every frame.
TEST_F(Ports, ABindingSharedWithTheTurboFollowsTheTurboOnlyWhileTurboIsOn) {
    controllers[0].turboPeriod = 1;
    controllers[0].turboBindings[0] = controllers[0].bindings[0];
    testKeyboard.keys[0x2D] = 0x80;
    std::string seen;
    for (int frame = 0; frame < 4; ++frame) seen += (Poll() & 1) ? '1' : '0';
    EXPECT_EQ(seen, "1010");
    controllers[0].turboEnabled = 0;
    seen.clear();
    for (int frame = 0; frame < 4; ++frame) seen += (Poll() & 1) ? '1' : '0';
    EXPECT_EQ(seen, "1111");
}

// A raw axis value counts only when it is more than 5000 from the centre. Values of 27767 and
// below push the negative side, 37769 and above push the positive side, and 27768 to 37768 push
// neither. The same holds for X, Y and Z.
TEST_F(Ports, AxisThresholds) {
    struct Case {
        int32_t raw;
        bool negative;
        bool positive;
    };
    const Case cases[] = {
        {0, true, false},         {27767, true, false},  {27768, false, false}, {32768, false, false},
        {37768, false, false},    {37769, false, true},  {65535, false, true},
    };
    for (int axis = 0; axis < 3; ++axis) {
        for (const Case& c : cases) {
            SCOPED_TRACE("axis " + std::to_string(axis) + " raw " + std::to_string(c.raw));
            JoystickState j{};
            j.x = j.y = j.z = input::AXIS_CENTRE;
            (axis == 0 ? j.x : axis == 1 ? j.y : j.z) = c.raw;
            EXPECT_EQ(input::EvaluateBinding(Axis(axis, 0), {}, &j), c.negative);
            EXPECT_EQ(input::EvaluateBinding(Axis(axis, 1), {}, &j), c.positive);
            // The side is chosen to match the raw value, so the check would fail if axis 3 read
            // any of the three real axes.
            EXPECT_FALSE(input::EvaluateBinding(Axis(3, c.raw > 32768 ? 1 : 0), {}, &j)) << "no fourth axis";
            EXPECT_FALSE(input::EvaluateBinding(Axis(axis, 2), {}, &j)) << "no third side";
        }
    }
}

// Each diagonal holds both neighbouring directions: 4500 gives Right and Up, and 13500 gives Right
// and Down. Only hat 0 is set, and HAT_CENTRED holds nothing.
TEST_F(Ports, HatDirectionsOverlapOnTheDiagonals) {
    struct Case {
        uint32_t hat;
        const char* held;  // of Right, Down, Left, Up
    };
    const Case cases[] = {
        {0, "000U"},     {4500, "R00U"},  {9000, "R000"},  {13500, "RD00"}, {18000, "0D00"},
        {22500, "0DL0"}, {27000, "00L0"}, {31500, "00LU"}, {input::HAT_CENTRED, "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hat);
        JoystickState j{};
        j.hats[0] = c.hat;
        std::string held;
        const char* names = "RDLU";
        for (int direction = 0; direction < 4; ++direction)
            held += input::EvaluateBinding(Hat(direction), {}, &j) ? names[direction] : '0';
        EXPECT_EQ(held, c.held);
    }
}

// With every key and button down, a binding can fail only by its own values. Button 31 holds, so
// the never list marks the limits: key codes 256 and -1, buttons 32 and -1, source 2 and kind 4.
TEST_F(Ports, BindingsThatNeverHold) {
    KeyboardState keys{};
    for (uint8_t& key : keys.keys) key = 0x80;
    JoystickState j{};
    for (uint8_t& button : j.buttons) button = 0x80;
    EXPECT_TRUE(input::EvaluateBinding(JoystickButton(31), keys, &j));
    const Binding never[] = {
        Key(256), Key(-1), JoystickButton(32), JoystickButton(-1), {2, 0, 5, 0, 0}, {1, 4, 0, 0, 0},
    };
    for (const Binding& b : never) EXPECT_FALSE(input::EvaluateBinding(b, keys, &j)) << b.source << " " << b.code;
    // Without a joystick no joystick binding holds; bit 7 alone counts.
    EXPECT_FALSE(input::EvaluateBinding(JoystickButton(0), keys, nullptr));
    // 0x7F has every bit set except bit 7.
    j.buttons[3] = 0x7F;
    EXPECT_FALSE(input::EvaluateBinding(JoystickButton(3), keys, &j));
}

// When both directions of a pair are held, the pad keeps Down over Up and Right over Left. Down
// reads as 0x20 and Right as 0x80, so all four held give 0xA0, while a diagonal keeps both of its
// directions.
TEST_F(Ports, OppositeDirectionsKeepDownAndRight) {
    struct Case {
        std::vector<int> keys;
        input::PadState read;
    };
    const Case cases[] = {
        {{0xC8, 0xD0}, 0x20},              // Up + Down: Down
        {{0xCB, 0xCD}, 0x80},              // Left + Right: Right
        {{0xC8, 0xD0, 0xCB, 0xCD}, 0xA0},  // all four
        {{0xC8, 0xCB}, 0x50},              // a diagonal stays
    };
    for (const Case& c : cases) {
        testKeyboard = {};
        for (int key : c.keys) testKeyboard.keys[key] = 0x80;
        EXPECT_EQ(Poll(), c.read);
    }
}

// Period 2 with Right on the hat: frame 1 reads off and frame 2 on. A centred frame reads off but
// keeps the cycle, so frames 4 and 5 carry on with on then off, giving 01010 with count and phase
// back at 0. Frame 6 reaches count 1 with phase 0. Hat 0 then restarts the count, so the next
// Right frame reads off again: 000.
TEST_F(Ports, AHatTurboKeepsItsCycleThroughTheCentre) {
    AttachJoystick();
    controllers[0].turboPeriod = 2;
    controllers[0].turboBindings[0] = Hat(HAT_RIGHT);
    std::string seen;
    auto frame = [&](uint32_t hat) {
        testJoystick.hats[0] = hat;
        seen += (Poll() & 1) ? '1' : '0';
    };
    frame(9000);
    frame(9000);                // count 0, phase 1
    frame(input::HAT_CENTRED);  // kept
    frame(9000);                // the cycle goes on: still pressed
    frame(9000);
    EXPECT_EQ(seen, "01010");
    EXPECT_EQ(controllers[0].turboPhase[0], 0);
    EXPECT_EQ(controllers[0].turboCount[0], 0);
    frame(9000);  // count 1, phase 0
    frame(0);     // another direction restarts
    EXPECT_EQ(controllers[0].turboCount[0], 0);
    frame(9000);
    EXPECT_EQ(seen.substr(5), "000");
}

// With bindings[1] on joystick button 2 and A's key down, the pad reads 0x03. Once the joystick
// cannot be read, PollController returns -1 and every byte is 0x40, dropping the keyboard's A as
// well.
TEST_F(Ports, AJoystickThatCannotBeHadReleasesEveryButton) {
    AttachJoystick();
    controllers[0].bindings[1] = JoystickButton(2);
    testKeyboard.keys[0x2D] = 0x80;
    testJoystick.buttons[2] = 0x80;
    EXPECT_EQ(Poll(), 0x03);
    joystickWorks = false;
    EXPECT_EQ(input::PollController(0), -1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(input::portBytes[0][i], 0x40);
    // Unplugged: zeros, whatever is held.
    joystickWorks = true;
    controllers[0].plugged = 0;
    // When unplugged, PollController returns 0 and every byte is 0x00, even though A and button 2
    // are still held.
    EXPECT_EQ(input::PollController(0), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(input::portBytes[0][i], 0x00);
}

// With zapperEnabled, polling leaves port 2's pad state as it was even after its key is released,
// while FAST_FORWARD_KEY still sets fastForward. Clearing both before the next poll returns port 2
// to 0x00 and fastForward to false.
TEST_F(Ports, TheZapperFreezesPortTwoAndTheGraveKeyFastForwards) {
    controllers[1].plugged = 1;
    controllers[1].bindings[0] = Key(0x10);
    testKeyboard.keys[0x10] = 0x80;
    input::PollInput();
    EXPECT_EQ(input::PortPadState(1), 0x01);
    input::zapperEnabled = 1;
    testKeyboard.keys[0x10] = 0;
    testKeyboard.keys[input::FAST_FORWARD_KEY] = 0x80;
    input::PollInput();
    EXPECT_EQ(input::PortPadState(1), 0x01) << "port 2 keeps what it last had";
    EXPECT_TRUE(input::fastForward);
    input::zapperEnabled = 0;
    testKeyboard.keys[input::FAST_FORWARD_KEY] = 0;
    input::PollInput();
    EXPECT_EQ(input::PortPadState(1), 0x00);
    EXPECT_FALSE(input::fastForward);
}

// After a failed read, the previous snapshot with A held is still used even though testKeyboard is
// now empty. Across one good read and one failed read, the acquire hook ran once.
TEST_F(Ports, AKeyboardThatCannotBeReadKeepsItsLastSnapshot) {
    testKeyboard.keys[0x2D] = 0x80;
    EXPECT_EQ(Poll(), 0x01);
    keyboardWorks = false;
    testKeyboard = {};
    EXPECT_EQ(Poll(), 0x01);
    EXPECT_EQ(keyboardAcquisitions, 1);
}

}  // namespace
