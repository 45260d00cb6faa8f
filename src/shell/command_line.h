// The desktop program's command line: an optional image and the usual
// --help and --version, read before any window or display is opened.
#pragma once
#include <QStringList>

#include <string>

namespace shell {

struct CommandLine {
    enum Action { RUN, HELP, VERSION, BAD_USAGE };
    Action action = RUN;
    std::string rom;   // RUN: the image to open at start-up, or ""
    std::string text;  // HELP, VERSION: for standard output; BAD_USAGE: for standard error
};

// Reads the program's arguments (the program's name first). Qt's own
// display options (-platform, -display, ...) are accepted and left to the
// application object.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace shell
