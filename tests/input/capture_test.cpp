// What a binding capture takes from the keyboard and joystick snapshots, and
// the labels of bindings.
#include "input/capture.h"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Compares every byte of the two bindings, so all five fields must match, not only the ones a case
// names.
bool SameBinding(const input::Binding& a, const input::Binding& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each case presses inputs on a fresh pair of snapshots and checks what CaptureFromSnapshots
// returns. Together the cases give the priority order: any key before any joystick input, and the
// lowest key code first (0x2D wins over 0xC8). Then come buttons before axes, X before Y, and axes
// before the first hat; Z and the second hat are never captured.
TEST(BindingCapture, SnapshotRules) {
    struct Case {
        const char* what;
        std::function<void(input::KeyboardState&, input::JoystickState&)> press;
        bool withJoystick;
        bool found;
        input::Binding binding;
        // Expected space flag. Only the case that presses key 0x39 sets it, and that case still
        // reports the key as its binding.
        bool space;
    };
    // An axis must be more than 5000 from 32768 to count, so 27768 and 37768 capture nothing while
    // 37769 does; above the centre gives direction 1, below gives 0. Hat values 0, 4499 and 35999
    // give hat code 3, 13500 gives 1, and 22500 and 31499 give 2.
    const Case cases[] = {
        {"nothing", [](auto&, auto&) {}, true, false, {}, false},
        {"lowest key", [](auto& k, auto&) { k.keys[0xC8] = k.keys[0x2D] = 0x80; }, true, true, {0, 0, 0x2D, 0, 0},
         false},
        {"key before joystick", [](auto& k, auto& j) { k.keys[0x50] = 1; j.buttons[0] = 0x80; }, true, true,
         {0, 0, 0x50, 0, 0}, false},
        {"Space", [](auto& k, auto&) { k.keys[0x39] = 0x80; }, false, true, {0, 0, 0x39, 0, 0}, true},
        {"joystick without one", [](auto&, auto& j) { j.buttons[0] = 0x80; }, false, false, {}, false},
        {"button bit 7 only", [](auto&, auto& j) { j.buttons[1] = 0x7F; j.buttons[31] = 0x80; }, true, true,
         {1, input::KIND_BUTTON, 31, 0, 0}, false},
        {"button before axis", [](auto&, auto& j) { j.x = 0; j.buttons[5] = 0x80; }, true, true,
         {1, input::KIND_BUTTON, 5, 0, 0}, false},
        {"X at the threshold", [](auto&, auto& j) { j.x = 32768 - 5000; j.y = 32768 + 5000; }, true, false, {}, false},
        {"X past the threshold", [](auto&, auto& j) { j.x = 32768 + 5001; }, true, true,
         {1, input::KIND_AXIS, 0, 1, 0}, false},
        {"X before Y", [](auto&, auto& j) { j.y = 0; j.x = 65535; }, true, true, {1, input::KIND_AXIS, 0, 1, 0},
         false},
        {"Y up", [](auto&, auto& j) { j.y = 0; }, true, true, {1, input::KIND_AXIS, 1, 0, 0}, false},
        {"Z never", [](auto&, auto& j) { j.z = 0; }, true, false, {}, false},
        {"axis before hat", [](auto&, auto& j) { j.y = 65535; j.hats[0] = 9000; }, true, true,
         {1, input::KIND_AXIS, 1, 1, 0}, false},
        {"hat 0", [](auto&, auto& j) { j.hats[0] = 0; }, true, true, {1, input::KIND_HAT, 3, 0, 0}, false},
        {"hat 4499", [](auto&, auto& j) { j.hats[0] = 4499; }, true, true, {1, input::KIND_HAT, 3, 0, 0}, false},
        {"hat 13500", [](auto&, auto& j) { j.hats[0] = 13500; }, true, true, {1, input::KIND_HAT, 1, 0, 0}, false},
        {"hat 22500", [](auto&, auto& j) { j.hats[0] = 22500; }, true, true, {1, input::KIND_HAT, 2, 0, 0}, false},
        {"hat 31499", [](auto&, auto& j) { j.hats[0] = 31499; }, true, true, {1, input::KIND_HAT, 2, 0, 0}, false},
        {"hat 35999", [](auto&, auto& j) { j.hats[0] = 35999; }, true, true, {1, input::KIND_HAT, 3, 0, 0}, false},
        {"second hat ignored", [](auto&, auto& j) { j.hats[1] = 9000; }, true, false, {}, false},
    };
    for (const Case& c : cases) {
        input::KeyboardState keyboard{};
        input::JoystickState joystick{};
        // Centres every axis and hat first, because a zeroed JoystickState puts the axes at 0,
        // which the Y up case shows is captured as a push.
        joystick.x = joystick.y = joystick.z = 32768;
        for (uint32_t& hat : joystick.hats) hat = input::HAT_CENTRED;
        c.press(keyboard, joystick);
        // Without withJoystick the joystick snapshot is not passed at all, so whatever press put
        // in it is ignored, as the joystick without one case expects.
        const input::CapturedInput result = input::CaptureFromSnapshots(keyboard, c.withJoystick ? &joystick : nullptr);
        EXPECT_EQ(result.found, c.found) << c.what;
        EXPECT_TRUE(SameBinding(result.binding, c.binding)) << c.what;
        EXPECT_EQ(result.space, c.space) << c.what;
    }
}

// Labels must match exactly, including the two spaces before the button number. A binding the
// labeller does not know gives an empty string: axis 3, axis direction 2, hat code 4, kind 0 on
// source 1, and sources 7 and -1.
TEST(BindingCapture, Labels) {
    struct Case {
        input::Binding binding;
        const char* label;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, "Bouton clavier 0"},
        {{0, 0, 200, 0, 0}, "Bouton clavier 200"},
        {{1, input::KIND_BUTTON, 31, 0, 0}, "Bouton Joystick  31"},
        {{1, input::KIND_AXIS, 0, 0, 0}, "Axe X =-"},
        {{1, input::KIND_AXIS, 1, 1, 0}, "Axe Y =+"},
        {{1, input::KIND_AXIS, 2, 1, 0}, "Axe Z =+"},
        {{1, input::KIND_AXIS, 3, 1, 0}, ""},
        {{1, input::KIND_AXIS, 0, 2, 0}, ""},
        {{1, input::KIND_HAT, 0, 0, 0}, "Joystick POV Droite"},
        {{1, input::KIND_HAT, 1, 0, 0}, "Joystick POV Bas"},
        {{1, input::KIND_HAT, 2, 0, 0}, "Joystick POV Gauche"},
        {{1, input::KIND_HAT, 3, 0, 0}, "Joystick POV Haut"},
        {{1, input::KIND_HAT, 4, 0, 0}, ""},
        {{1, 0, 0, 0, 0}, ""},
        {{7, 0, 0, 0, 0}, ""},
        {{-1, input::KIND_BUTTON, 0, 0, 0}, ""},
    };
    // The label doubles as the failure message, so failures among the empty-label cases print
    // nothing to tell them apart.
    for (const Case& c : cases) EXPECT_EQ(input::BindingLabel(c.binding), c.label) << c.label;
}

}  // namespace
