// quivela [options] [ROM]: the desktop program. An optional image on the
// command line is opened at start-up as the open dialog would open it.
#include <QApplication>

#include <SDL.h>

#include <cstdio>

#include "shell/app.h"
#include "shell/command_line.h"
#include "video/snow.h"

int main(int argc, char** argv) {
    // --help, --version and mistakes are answered before anything opens a
    // window or a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const shell::CommandLine commandLine = shell::ParseCommandLine(arguments);
    if (commandLine.action == shell::CommandLine::BAD_USAGE) {
        std::fputs(commandLine.text.c_str(), stderr);
        return 2;
    }
    if (commandLine.action != shell::CommandLine::RUN) {
        std::fputs(commandLine.text.c_str(), stdout);
        return 0;
    }
    // The snow takes the generator's first values, before anything else.
    video::InitialiseSnowflakes();
    // The program handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quivela");
    shell::StartUp(commandLine.rom);
    shell::MainLoop();
    shell::ShutDown();
    SDL_Quit();
    return 0;
}
