// Going back in the demo with the rewind key and the menu command: the scroll
// moves backwards while the key is held, the sound fades to silence, the
// indicator is drawn over the picture shown but never into a screenshot, and
// play goes on from the frame shown once the key is released.
#include <QAction>
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/address_space.h"
#include "machine/frame.h"
#include "platform/keyboard.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/display.h"
#include "shell/settings.h"
#include "snapshots/rewind.h"
#include "sound/stream.h"
#include "desktop/window_fixture.h"

namespace {

constexpr uint32_t X11_BACKSPACE = 14 + 8;

// The demo's horizontal scroll: the byte and the name table it starts in.
int Scroll() { return cpu::workRam[0x01] + 256 * cpu::workRam[0x02]; }

// How far the scroll moved from `before` to `after`, going round its 512 pixels.
int ScrollMoved(int before, int after) {
    int moved = (after - before) % 512;
    if (moved > 256) moved -= 512;
    if (moved < -256) moved += 512;
    return moved;
}

class RewindTest : public MainWindowTest {
protected:
    // Passes of the main loop until the history has taken `frames` back (or 5 s).
    void RewindFrames(uint32_t frames) {
        const uint32_t target = snapshots::RewindFrames() - frames;
        auto start = std::chrono::steady_clock::now();
        while (snapshots::RewindFrames() > target && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            MainLoopPass(true);
        EXPECT_LE(snapshots::RewindFrames(), target);
    }
};

TEST_F(RewindTest, HoldingTheKeyGoesBackAndReleasingGoesOn) {
    Open();
    RunFrames(150);
    const int before = Scroll();
    PressKey(X11_BACKSPACE, true);
    RewindFrames(40);
    EXPECT_TRUE(rewinding);
    const int back = Scroll();
    EXPECT_LT(ScrollMoved(before, back), -20);
    // The sound faded out: the last segment given to the device is silent.
    std::vector<uint8_t> silence(735 * 4, 0);
    EXPECT_EQ(std::memcmp(sound::ring + sound::output.releasedOffset, silence.data(), silence.size()), 0);
    PressKey(X11_BACKSPACE, false);
    RunFrames(30);
    EXPECT_FALSE(rewinding);
    EXPECT_GT(ScrollMoved(back, Scroll()), 10);
}

TEST_F(RewindTest, IndicatorOverThePictureShownNeverInAScreenshot) {
    Open();
    RunFrames(60);
    PressKey(X11_BACKSPACE, true);
    RewindFrames(5);
    const QImage shown = display.primarySurface.copy();
    Command(CMD_SCREENSHOT);
    PressKey(X11_BACKSPACE, false);
    const fs::path shot = directory / "Screenshots" / "demo-000.png";
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_EQ(QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32),
              GamePicture().convertToFormat(QImage::Format_RGB32));
    // The same frame presented without the indicator differs only in the
    // picture's top-left corner.
    ShowFrame();
    const QImage plain = display.primarySurface;
    ASSERT_EQ(shown.size(), plain.size());
    const QRect picture = PictureTarget();
    const QRect corner(picture.topLeft(), QSize(picture.height() / 4, picture.height() / 8));
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != plain.pixel(x, y)) {
                ++differing;
                ASSERT_TRUE(corner.contains(x, y)) << x << "," << y;
            }
    EXPECT_GT(differing, 50);
}

TEST_F(RewindTest, MenuCommandShowsItsKeyAndGoesBackOneSecond) {
    QAction* rewind = Action(CMD_REWIND);
    ASSERT_NE(rewind, nullptr);
    EXPECT_EQ(rewind->text(), QString::fromUtf8("Retour arri\u00e8re\tBackspace"));
    EXPECT_FALSE(rewind->isEnabled());
    Open();
    RunFrames(150);
    EXPECT_TRUE(rewind->isEnabled());
    const uint32_t frames = snapshots::RewindFrames();
    const int before = Scroll();
    rewind->trigger();
    EXPECT_EQ(snapshots::RewindFrames(), frames - 60);
    EXPECT_LT(ScrollMoved(before, Scroll()), -30);
    // Greyed, and the key does nothing, while a movie records.
    dialogAnswer = (directory / "film.nsm").string();
    Command(CMD_RECORD_MOVIE);
    EXPECT_FALSE(rewind->isEnabled());
    EXPECT_EQ(snapshots::RewindFrames(), 0u);
    PressKey(X11_BACKSPACE, true);
    RunFrames(10);
    EXPECT_FALSE(rewinding);
    PressKey(X11_BACKSPACE, false);
    Command(CMD_STOP_MOVIE);
    EXPECT_TRUE(rewind->isEnabled());
    // Off in the preferences: greyed too, and nothing is kept.
    settings.rewindOptions = RewindPreferencesWord({false, 10, DEFAULT_REWIND_KEY, 0});
    UpdateMenus();
    EXPECT_FALSE(rewind->isEnabled());
    ApplySettings();
    RunFrames(40);
    EXPECT_EQ(snapshots::RewindFrames(), 0u);
}

// With run-ahead the picture shown is the one the game draws that many
// frames later, while the machine stays at the frame itself.
TEST_F(RewindTest, RunAheadShowsTheFrameTheGameDrawsLater) {
    Open();
    RunFrames(30);
    settings.rewindOptions = RewindPreferencesWord({true, 10, DEFAULT_REWIND_KEY, 2});
    RunFrameAndPlay(CurrentTiming(), true);
    const QImage ahead = GamePicture();
    const int scroll = Scroll();
    machine::RunFrame(CurrentTiming(), true);
    EXPECT_NE(GamePicture(), ahead);
    EXPECT_EQ(ScrollMoved(scroll, Scroll()), 1);
    machine::RunFrame(CurrentTiming(), true);
    EXPECT_EQ(GamePicture(), ahead);
}

}  // namespace
