// The player's input through the real window: the Zapper aimed and fired
// with the mouse over the picture (aim through the display's rectangles,
// trigger, putting it away, the light sensor reading the drawn picture) and
// the fast-forward key held across bursts.
#include <QAction>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "desktop/window_fixture.h"
#include "input/ports.h"
#include "ppu/renderer.h"
#include "shell/settings.h"
#include "shell/sound_output.h"
#include "shell/zapper.h"

namespace {

class InputTest : public MainWindowTest {
protected:
    // Chooses a custom palette whose 64 colours are all `level` grey.
    void UseFlatPalette(char level) {
        std::string file = (directory / "flat.pal").string();
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << std::string(192, level);
        }
        dialogAnswer = file;
        Command(CMD_PALETTE_CUSTOM);
        ASSERT_EQ(settings.paletteChoice, 2);
    }
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint point) {
        Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, point, mainWindow->screen->mapToGlobal(point), button, held, Qt::NoModifier);
        QApplication::sendEvent(mainWindow->screen, &event);
    }
    void MoveMouse(QPoint point) { Mouse(QEvent::MouseMove, Qt::NoButton, point); }
    bool PortTwoReads(uint8_t value) {
        for (uint8_t byte : input::portBytes[1])
            if (byte != value) return false;
        return true;
    }
};

TEST(Zapper, CrosshairMaskIsACircleAroundItsCentre) {
    // Column 8 + trunc(8 sin a), row 8 - trunc(8 cos a) for every whole
    // degree, the points in the 16 x 16 square, and the centre.
    const char* const expected[CROSSHAIR_SIZE] = {
        "........X.......", ".....XXXXXXX....", "...XXX.....XXX..", "..XX.........XX.",
        "..X...........X.", ".XX...........XX", ".X.............X", ".X.............X",
        "XX......X......X", ".X.............X", ".X.............X", ".XX...........XX",
        "..X...........X.", "..XX.........XX.", "...XXX.....XXX..", ".....XXXXXXX....",
    };
    CreateZapperMouse();
    for (int row = 0; row < CROSSHAIR_SIZE; ++row) {
        std::string shown;
        for (int column = 0; column < CROSSHAIR_SIZE; ++column)
            shown += (crosshairMask[row] >> column) & 1 ? 'X' : '.';
        EXPECT_EQ(shown, expected[row]) << "row " << row;
    }
}

TEST(Zapper, LightIsABrightPixelUnderTheAimForTheLinesAfterIt) {
    struct Case {
        int bytesPerPixel;
        uint32_t pixel;
        bool light;
    };
    const Case cases[] = {
        {4, 0xFFFFFF, true},   // white
        {4, 0xC8C8C8, true},   // pale grey, luminance 200
        {4, 0xBBBBFF, true},   // pale blue, 195
        {4, 0x808080, false},  // grey, 128
        {4, 0xFF0000, false},  // red, 76
        {4, 0x000000, false},
        {2, 0xFFDF, true},     // white at 16 bits (bit 5 clear)
        {2, 0xF800, false},    // red at 16 bits
        {2, 0x0000, false},
    };
    CreateZapperMouse();
    zapper.x = 100;
    zapper.y = 50;
    const int aimRow = 50 + ZAPPER_AIM;
    const int aimColumn = 100 + ZAPPER_AIM + ppu::FRAME_MARGIN;
    for (const Case& c : cases) {
        uint8_t lit[ppu::FRAME_WIDTH * 4] = {};
        uint8_t dark[ppu::FRAME_WIDTH * 4] = {};
        std::memcpy(lit + aimColumn * c.bytesPerPixel, &c.pixel, c.bytesPerPixel);
        zapper.lightLines = 0;
        zapper.triggerHeld = true;
        // The same pixel on another line is not under the aim.
        SenseLight(aimRow - 1, lit, c.bytesPerPixel);
        EXPECT_EQ(input::portBytes[1][0], ZAPPER_TRIGGER | ZAPPER_NO_LIGHT) << std::hex << c.pixel;
        SenseLight(aimRow, lit, c.bytesPerPixel);
        if (!c.light) {
            EXPECT_EQ(input::portBytes[1][7], ZAPPER_TRIGGER | ZAPPER_NO_LIGHT) << std::hex << c.pixel;
            continue;
        }
        // Light for the next ZAPPER_LIGHT_LINES lines' CPU time, whatever they show.
        for (int line = aimRow + 1; line <= aimRow + ZAPPER_LIGHT_LINES; ++line) {
            EXPECT_EQ(input::portBytes[1][7], ZAPPER_TRIGGER) << std::hex << c.pixel << " line " << line;
            SenseLight(line, dark, c.bytesPerPixel);
        }
        EXPECT_EQ(input::portBytes[1][7], ZAPPER_TRIGGER | ZAPPER_NO_LIGHT) << std::hex << c.pixel;
    }
}

TEST_F(InputTest, ZapperAimFollowsThePointerThroughTheWindowsRectangles) {
    struct Case {
        int scaleCommand;
        bool panoramic;
        bool viewport;
        QPoint point;
        QPoint picture;
    };
    const Case cases[] = {
        // 640 x 464 shows columns 0-255 and rows 8-231.
        {CMD_SCALE_DOUBLE, true, true, {0, 0}, {0, 8}},
        {CMD_SCALE_DOUBLE, true, true, {320, 232}, {128, 120}},
        {CMD_SCALE_DOUBLE, true, true, {639, 463}, {255, 231}},
        // 256 x 240: one pixel for one.
        {CMD_SCALE_NORMAL, false, false, {100, 50}, {100, 50}},
        {CMD_SCALE_NORMAL, false, false, {255, 239}, {255, 239}},
        // 960 x 720: three pixels across and down for one.
        {CMD_SCALE_TRIPLE, true, false, {375, 300}, {100, 100}},
    };
    auto show = [](int scaleCommand, bool panoramic, bool viewport) {
        Command(scaleCommand);
        if ((settings.panoramic != 0) != panoramic) Command(CMD_PANORAMIC);
        if ((settings.ntscViewport != 0) != viewport) Command(CMD_NTSC_VIEWPORT);
    };
    for (const Case& c : cases) {
        show(c.scaleCommand, c.panoramic, c.viewport);
        EXPECT_EQ(PicturePointAt(c.point, mainWindow->screen->size()), c.picture)
            << c.point.x() << "," << c.point.y() << " in " << mainWindow->screen->width() << " x "
            << mainWindow->screen->height();
    }
    // The pointer moves the crosshair, whose corner is the aim less 8.
    show(CMD_SCALE_NORMAL, false, false);
    MoveMouse({100, 50});
    EXPECT_EQ(zapper.x, 92);
    EXPECT_EQ(zapper.y, 42);
    MoveMouse({2, 250});  // kept where the whole crosshair fits
    EXPECT_EQ(zapper.x, 0);
    EXPECT_EQ(zapper.y, ZAPPER_MAX_Y);
}

TEST_F(InputTest, ZapperAimFollowsThePointerInFullScreen) {
    // The 640 x 480 mode shown in a picture area twice its size.
    struct Case {
        int32_t stretchFilter;
        int32_t stretch;
        int32_t keepAspect;
        QSize area;
        QPoint point;
        QPoint picture;
    };
    const Case cases[] = {
        // Integral scaling with the aspect kept: 512 x 448 at (64, 16) of
        // the mode, (128, 32) of the area.
        {0, 1, 1, {1280, 960}, {128, 32}, {0, 8}},
        {0, 1, 1, {1280, 960}, {1151, 927}, {255, 231}},
        {0, 1, 1, {1280, 960}, {100, 500}, {0, 125}},  // beside the picture: its edge
        // Stretched over the whole mode.
        {0, 1, 0, {1280, 960}, {640, 480}, {128, 120}},
        // A wider area: the mode centred, black on both sides.
        {0, 1, 0, {1600, 960}, {160, 0}, {0, 8}},
        // Unscaled: 256 x 224 at (192, 128).
        {0, 0, 0, {640, 480}, {192 + 40, 128 + 30}, {40, 38}},
        // A stretch filter: the 512 x 448 doubled picture unscaled at (64, 16).
        {1, 1, 1, {640, 480}, {64 + 200, 16 + 100}, {100, 58}},
    };
    Open();
    for (const Case& c : cases) {
        settings.stretchFilter = c.stretchFilter;
        presenter.stretch = c.stretch;
        presenter.keepAspect = c.keepAspect;
        presenter.integralScaling = 1;
        Command(CMD_FULL_SCREEN);
        ASSERT_TRUE(display.fullScreen);
        ASSERT_EQ(display.primarySurface.size(), QSize(640, 480));
        EXPECT_EQ(PicturePointAt(c.point, c.area), c.picture)
            << "filter " << c.stretchFilter << " stretch " << c.stretch << " aspect " << c.keepAspect << " at "
            << c.point.x() << "," << c.point.y();
        Command(CMD_FULL_SCREEN);
    }
}

TEST_F(InputTest, ZapperTriggerFromTheLeftButtonAndPutAwayWithTheRight) {
    Open();
    Command(CMD_ZAPPER);
    EXPECT_EQ(settings.zapperEnabled, 1);
    EXPECT_TRUE(Action(CMD_ZAPPER)->isChecked());
    RunFrames(2);
    EXPECT_TRUE(zapper.mouseTaken);
    EXPECT_EQ(mainWindow->screen->cursor().shape(), Qt::BitmapCursor);  // the crosshair
    EXPECT_TRUE(PortTwoReads(ZAPPER_NO_LIGHT));
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {320, 232});
    EXPECT_EQ(zapper.x, 120);
    EXPECT_EQ(zapper.y, 112);
    RunFrames(2);
    EXPECT_TRUE(PortTwoReads(ZAPPER_TRIGGER | ZAPPER_NO_LIGHT));
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {320, 232});
    RunFrames(2);
    EXPECT_TRUE(PortTwoReads(ZAPPER_NO_LIGHT));
    // Pausing gives the mouse back; the trigger then does nothing.
    Command(CMD_PAUSE);
    EXPECT_FALSE(zapper.mouseTaken);
    EXPECT_EQ(mainWindow->screen->cursor().shape(), Qt::ArrowCursor);
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {320, 232});
    EXPECT_FALSE(zapper.triggerHeld);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {320, 232});
    Command(CMD_PAUSE);
    RunFrames(2);
    EXPECT_TRUE(zapper.mouseTaken);
    // The right button puts the Zapper away: port 2 is polled again (not
    // plugged in by default).
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, {320, 232});
    EXPECT_EQ(settings.zapperEnabled, 0);
    EXPECT_FALSE(Action(CMD_ZAPPER)->isChecked());
    EXPECT_FALSE(zapper.mouseTaken);
    EXPECT_EQ(mainWindow->screen->cursor().shape(), Qt::ArrowCursor);
    RunFrames(2);
    EXPECT_TRUE(PortTwoReads(input::PORT_UNPLUGGED));
    // Closing the game gives the mouse back too.
    Command(CMD_ZAPPER);
    RunFrames(2);
    EXPECT_TRUE(zapper.mouseTaken);
    Command(CMD_CLOSE_ROM);
    EXPECT_FALSE(zapper.mouseTaken);
}

TEST_F(InputTest, ZapperSeesTheLightOfTheDrawnPicture) {
    // Aimed at the last rows, the light still shows when the frame ends.
    struct Case {
        char level;  // every colour of the palette
        uint8_t port;
    };
    const Case cases[] = {
        {'\xFF', 0},
        {'\x00', ZAPPER_NO_LIGHT},
        {'\xFF', 0},
    };
    Open();
    Command(CMD_ZAPPER);
    RunFrames(2);
    MoveMouse({320, 463});
    ASSERT_EQ(zapper.y + ZAPPER_AIM, 231);
    // Drawn frames: the sensor watches only what is drawn.
    for (const Case& c : cases) {
        UseFlatPalette(c.level);
        RunFrameAndPlay(CurrentTiming(), true);
        EXPECT_TRUE(PortTwoReads(c.port)) << std::hex << int(input::portBytes[1][0]);
    }
    // Aimed higher, the light has faded by the end of the frame.
    MoveMouse({320, 100});
    RunFrameAndPlay(CurrentTiming(), true);
    EXPECT_TRUE(PortTwoReads(ZAPPER_NO_LIGHT));
}

// What port 2 reads during each line's CPU time: the renderer is called
// after the line's time, so on entry it sees what the line's time saw.
uint8_t portTwoDuringLine[ppu::FRAME_HEIGHT];
int observedLine = 0;
void (*renderWithoutObserver)() = nullptr;
void ObservedRenderLine() {
    portTwoDuringLine[observedLine++] = input::portBytes[1][0];
    renderWithoutObserver();
}

TEST_F(InputTest, ZapperSeesWhatTheFrameDrewUnderTheAim) {
    // Aimed over the demo's moving picture, each drawn frame reports light
    // from the line after the aim's for 20 lines exactly when that frame drew
    // a bright pixel under the aim (in a window the frame buffer is the
    // picture surface, margin included).
    Open();
    Command(CMD_ZAPPER);
    RunFrames(30);
    renderWithoutObserver = ppu::RenderLine;
    ppu::RenderLine = ObservedRenderLine;
    int lit = 0;
    int dark = 0;
    for (int row = 16; row < 200; row += 12)
        for (int column = 8; column <= 247; column += 5) {
            zapper.x = column - ZAPPER_AIM;
            zapper.y = row - ZAPPER_AIM;
            observedLine = 0;
            RunFrameAndPlay(CurrentTiming(), true);
            ASSERT_EQ(observedLine, ppu::FRAME_HEIGHT);
            const QRgb pixel = display.offscreenSurface.pixel(column + ppu::FRAME_MARGIN, row);
            const bool bright = (299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000 >=
                                ZAPPER_LIGHT_LUMINANCE;
            (bright ? lit : dark) += 1;
            for (int line = 0; line < ppu::FRAME_HEIGHT; ++line) {
                const bool light = bright && line > row && line <= row + ZAPPER_LIGHT_LINES;
                ASSERT_EQ(portTwoDuringLine[line], light ? 0 : ZAPPER_NO_LIGHT)
                    << "aim " << column << "," << row << " line " << line;
            }
        }
    ppu::RenderLine = renderWithoutObserver;
    EXPECT_GT(lit, 0);
    EXPECT_GT(dark, 0);
}

TEST_F(InputTest, FastForwardRunsBurstsWhileTheKeyIsHeld) {
    Open();
    RunFrames(3);
    // The clock stands still, so the step runs nothing but the bursts.
    StopSound();
    lastSegment = AudioSegment(CurrentTiming());
    PressKey(49, true);  // the key left of 1
    RunFrameAndPlay(CurrentTiming(), true);
    ASSERT_TRUE(input::fastForward);
    // The release waits among the window's events: the first burst still
    // sees the key held, the events are handled, and the second burst's
    // first frame sees it released.
    QCoreApplication::postEvent(mainWindow,
                                new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, 49, 0, 0));
    const uint64_t before = framesRun;
    PacingStep();
    EXPECT_EQ(framesRun - before, 2u * (1 + FAST_FORWARD_EXTRA));
    EXPECT_FALSE(input::fastForward);
    // Released, the next step waits for the clock.
    PacingStep();
    EXPECT_EQ(framesRun - before, 2u * (1 + FAST_FORWARD_EXTRA));
}

}  // namespace
