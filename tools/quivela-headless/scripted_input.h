// The runner's controllers: pads held from given frames on, read from a text
// file of lines "FRAME BUTTONS [BUTTONS2]" (frames from 0, the first frame run
// after loading; buttons as A+B+Select+Start+Up+Down+Left+Right, or - for
// none; # starts a comment). They reach the game through the keyboard
// bindings of both ports, so the poll, the movie recorder and everything
// else see them as a player's keys.
#pragma once
#include <string>
#include <vector>

#include "input/ports.h"

struct ScriptLine {
    long frame;
    input::PadState pads[2];
};

// Reads the script; an empty string, or the problem with the file.
std::string ReadInputScript(const std::string& path, std::vector<ScriptLine>& script);
// Installs the scripted keyboard: port 1 on its default keys with turbo off,
// port 2 plugged in on keys of its own when the script uses it.
void InstallScriptedInput(const std::vector<ScriptLine>& script);
// The frame about to run (from 0): the pads of the last line at or before it.
void SetScriptFrame(long frame);
