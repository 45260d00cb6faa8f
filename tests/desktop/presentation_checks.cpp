// The rectangles the presentation draws into, and the list of full-screen
// modes.
#include <gtest/gtest.h>

#include "shell/display.h"
#include "shell/settings.h"

namespace {

struct TargetCase {
    int integral, keepAspect, stretch;
    QRect expected;
};

TEST(Presentation, FullScreenTargets) {
    const QRect screen(0, 0, 800, 600);
    const QRect viewport(8, 8, 256, 224);
    shell::display.fullScreen = true;
    shell::settings.stretchFilter = 0;
    const TargetCase cases[] = {
        {1, 1, 1, QRect(144, 76, 512, 448)},
        {0, 1, 1, QRect(58, 0, 685, 600)},
        {0, 0, 1, screen},
        {0, 0, 0, QRect(272, 188, 256, 224)},
    };
    for (const TargetCase& c : cases) {
        shell::presenter.integralScaling = c.integral;
        shell::presenter.keepAspect = c.keepAspect;
        shell::presenter.stretch = c.stretch;
        EXPECT_EQ(shell::PresentationTarget(screen, viewport, false), c.expected);
    }
    EXPECT_EQ(shell::PresentationTarget(screen, viewport, true), screen);
    shell::display.fullScreen = false;
    shell::presenter = {};
}

TEST(Presentation, ModesListedAsTheDisplayCollectsThem) {
    shell::display.displayModeCount = 0;
    for (const shell::DisplayMode& mode : shell::OfferedDisplayModes(QSize(800, 600))) shell::CollectDisplayMode(mode);
    ASSERT_GT(shell::display.displayModeCount, 0);
    for (int i = 0; i < shell::display.displayModeCount; ++i) {
        const shell::DisplayMode& mode = shell::display.displayModes[i];
        EXPECT_TRUE(mode.bitsPerPixel == 16 || mode.bitsPerPixel == 32);
        EXPECT_GE(mode.width, 256);
        EXPECT_GE(mode.height, 240);
        EXPECT_LE(mode.width, 800);
        EXPECT_LE(mode.height, 600);
    }
    const shell::DisplayMode& last = shell::display.displayModes[shell::display.displayModeCount - 1];
    EXPECT_EQ(last.width, 800);
    EXPECT_EQ(last.height, 600);
    EXPECT_EQ(last.bitsPerPixel, 32);
    shell::display.displayModeCount = 0;
    for (int i = 0; i < 200; ++i) shell::CollectDisplayMode({640, 480, 16});
    EXPECT_EQ(shell::display.displayModeCount, shell::MAX_DISPLAY_MODES);
    shell::display.displayModeCount = 0;
}

}  // namespace
