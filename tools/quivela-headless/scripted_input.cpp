/*
 * Replays a button script as keyboard presses. ReadInputScript parses the text into lines with
 * strictly increasing frames. InstallScriptedInput copies them into file-level state, sets up the
 * ports and replaces the keyboard reader. For each frame, SetScriptFrame picks the pads to hold,
 * and ReadScriptedKeyboard presses each held button's bound key.
 */
#include "scripted_input.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A name's position is its bit in a PadState, so "A" is bit 0 and "Right" is bit 7.
const char* const BUTTON_NAMES[input::BUTTON_COUNT] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};
// Port 2's keys: the row Q W E R T Y U I.
constexpr int32_t PORT2_KEYS[input::BUTTON_COUNT] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

std::vector<ScriptLine> lines;
input::PadState held[2];

// For example, "A+Start" sets bits 0 and 3, giving 9. An empty name, as in "A++B" or "+A", matches
// nothing and fails. An empty text and a trailing '+' both fail at the final check, since getline
// yields no empty last part.
bool ParseButtons(const std::string& text, input::PadState& pad) {
    pad = 0;
    if (text == "-") return true;
    std::stringstream parts(text);
    for (std::string name; std::getline(parts, name, '+');) {
        int button = 0;
        while (button < input::BUTTON_COUNT && name != BUTTON_NAMES[button]) ++button;
        if (button == input::BUTTON_COUNT) return false;
        pad = static_cast<input::PadState>(pad | 1 << button);
    }
    return !text.empty() && text.back() != '+';
}

bool ReadScriptedKeyboard(input::KeyboardState& state) {
    state = {};
    for (int port = 0; port < 2; ++port) {
        const input::Controller& c = input::controllers[port];
        for (int i = 0; i < input::BUTTON_COUNT; ++i) {
            const input::Binding& b = c.bindings[i];
            // Only keyboard bindings whose code fits the key table count; a held button bound to
            // any other source stays unpressed.
            if ((held[port] >> i & 1) && b.source == input::SOURCE_KEYBOARD && b.code >= 0 &&
                b.code < input::KEY_CODE_COUNT)
                state.keys[b.code] = 0x80;
        }
    }
    return true;
}

}  // namespace

std::string ReadInputScript(const std::string& path, std::vector<ScriptLine>& script) {
    std::ifstream in(path);
    if (!in) return "cannot read input script '" + path + "'";
    int number = 0;
    for (std::string text; std::getline(in, text);) {
        ++number;
        std::string where = path + ":" + std::to_string(number) + ": ";
        size_t comment = text.find('#');
        if (comment != std::string::npos) text.resize(comment);
        std::istringstream words(text);
        std::string frame, buttons, buttons2, extra;
        if (!(words >> frame)) continue;
        if (!(words >> buttons) || (words >> buttons2 && words >> extra))
            return where + "expected FRAME BUTTONS [BUTTONS2]";
        ScriptLine line{};
        char* end = nullptr;
        line.frame = std::strtol(frame.c_str(), &end, 10);
        // strtol accepts a leading sign, so signs are rejected here by hand, and a non-empty *end
        // catches trailing characters such as "12x".
        if (frame[0] == '-' || frame[0] == '+' || *end != '\0' || line.frame < 0)
            return where + "bad frame '" + frame + "'";
        // `script` is appended to rather than cleared, so this check also compares against entries
        // it already held.
        if (!script.empty() && line.frame <= script.back().frame) return where + "frames must increase";
        if (!ParseButtons(buttons, line.pads[0])) return where + "bad buttons '" + buttons + "'";
        if (!buttons2.empty() && !ParseButtons(buttons2, line.pads[1])) return where + "bad buttons '" + buttons2 + "'";
        script.push_back(line);
    }
    return "";
}

void InstallScriptedInput(const std::vector<ScriptLine>& script) {
    lines = script;
    held[0] = held[1] = 0;
    input::controllers[0].turboEnabled = 0;
    bool port2 = false;
    // Port 2 is reconfigured only if some line presses a button on it.
    for (const ScriptLine& line : script) port2 = port2 || line.pads[1] != 0;
    if (port2) {
        input::Controller& c = input::controllers[1];
        c.plugged = 1;
        c.turboEnabled = 0;
        for (int i = 0; i < input::BUTTON_COUNT; ++i) c.bindings[i] = {input::SOURCE_KEYBOARD, 0, PORT2_KEYS[i], 0, 0};
    }
    input::devices.ReadKeyboard = ReadScriptedKeyboard;
}

void SetScriptFrame(long frame) {
    for (const ScriptLine& line : lines) {
        if (line.frame > frame) break;
        held[0] = line.pads[0];
        held[1] = line.pads[1];
    }
}
