// The desktop tests' entry: one QApplication on the offscreen platform, with
// SDL's dummy audio driver, for every test.
#include <QApplication>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "video/snow.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    video::InitialiseSnowflakes();
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    SDL_Quit();
    return result;
}
