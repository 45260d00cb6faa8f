// quivela [ROM]: the desktop program. An optional image on the command line
// is opened at start-up as the open dialog would open it.
#include <QApplication>

#include <SDL.h>

#include "shell/app.h"
#include "video/snow.h"

int main(int argc, char** argv) {
    // The snow takes the generator's first values, before anything else.
    video::InitialiseSnowflakes();
    // The program handles SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quivela");
    QStringList arguments = QApplication::arguments();
    std::string rom = arguments.size() > 1 ? arguments.at(1).toStdString() : std::string();
    shell::StartUp(rom);
    shell::MainLoop();
    shell::ShutDown();
    SDL_Quit();
    return 0;
}
