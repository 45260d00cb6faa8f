/*
 * Emulates the light gun in port 2 with the mouse. The pointer's position is turned into picture
 * coordinates, the left button holds the trigger and the right button puts the gun away.
 * CreateZapperMouse must run before the crosshair pointer can be taken. Each frame, PollZapper
 * clears the light count and writes the port bytes. For a drawn frame, RunFrameWithZapper swaps in
 * a line renderer that draws each line and then has SenseLight read the pixel under the aim,
 * keeping light seen for ZAPPER_LIGHT_LINES lines. The original renderer is restored after the
 * frame.
 */
#include "shell/zapper.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "input/ports.h"
#include "ppu/renderer.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "snapshots/movie.h"

namespace shell {

Zapper zapper;
uint16_t crosshairMask[CROSSHAIR_SIZE];

namespace {

constexpr uint32_t CROSSHAIR_COLOUR = 0xFFFF0000;  // red

// The line renderer the display chose, while the sensor watches a frame.
void (*drawLine)() = nullptr;
// Counts the lines drawn in the watched frame, starting again from 0 before each such frame.
int watchedLine = 0;

// Every byte of port 2 gets the same value: the trigger bit while it is held, and the no-light bit
// once the light count has run out.
void PutPortBytes() {
    uint8_t value = zapper.triggerHeld ? ZAPPER_TRIGGER : 0;
    if (zapper.lightLines == 0) value |= ZAPPER_NO_LIGHT;
    std::memset(input::portBytes[1], value, sizeof input::portBytes[1]);
}

// Draws the line, then lets the sensor look at it.
void WatchedRenderLine() {
    const uint8_t* pixels = ppu::frameBuffer.linePointer;
    drawLine();
    ppu::PaintLines();
    SenseLight(watchedLine++, pixels, ppu::frameBuffer.bytesPerPixel);
}

int32_t Luminance(const uint8_t* pixel, int bytesPerPixel) {
    int32_t red, green, blue;
    if (bytesPerPixel == 2) {
        uint16_t value;
        std::memcpy(&value, pixel, sizeof value);
        // The 16-bit path takes 5-bit fields at bits 11, 6 and 0 and scales each to 0-255, so a
        // field of 31 gives 255.
        red = ((value >> 11) & 31) * 255 / 31;
        green = ((value >> 6) & 31) * 255 / 31;
        blue = (value & 31) * 255 / 31;
    } else {
        uint32_t value;
        std::memcpy(&value, pixel, sizeof value);
        red = (value >> 16) & 255;
        green = (value >> 8) & 255;
        blue = value & 255;
    }
    // Weights per thousand. Pure white, 255 in each channel, gives (299 + 587 + 114) * 255 / 1000
    // = 255.
    return (299 * red + 587 * green + 114 * blue) / 1000;
}

QCursor CrosshairPointer() {
    QImage image(CROSSHAIR_SIZE, CROSSHAIR_SIZE, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int row = 0; row < CROSSHAIR_SIZE; ++row)
        for (int column = 0; column < CROSSHAIR_SIZE; ++column)
            if (crosshairMask[row] & (1u << column)) image.setPixel(column, row, CROSSHAIR_COLOUR);
    // The aim pixel is the pointer's hotspot, so the system pointer position is the point being
    // aimed at.
    return QCursor(QPixmap::fromImage(image), ZAPPER_AIM, ZAPPER_AIM);
}

}  // namespace

void CreateZapperMouse() {
    std::memset(crosshairMask, 0, sizeof crosshairMask);
    constexpr double DEGREE = 3.14159265358979323846 / 180.0;
    // One point per degree on a circle of radius 8 around (8, 8). At angle 0 this is column 8, row
    // 0, and points that fall outside CROSSHAIR_SIZE are dropped by the bounds check.
    for (int angle = 0; angle < 360; ++angle) {
        const int column = 8 + static_cast<int>(std::trunc(8 * std::sin(angle * DEGREE)));
        const int row = 8 - static_cast<int>(std::trunc(8 * std::cos(angle * DEGREE)));
        if (column >= 0 && column < CROSSHAIR_SIZE && row >= 0 && row < CROSSHAIR_SIZE)
            crosshairMask[row] |= static_cast<uint16_t>(1u << column);
    }
    crosshairMask[ZAPPER_AIM] |= 1u << ZAPPER_AIM;
    // Recreating the crosshair also resets the whole gun state, mouse ownership included.
    zapper = Zapper();
    zapper.created = true;
}

void AcquireZapperMouse() {
    if (!zapper.created || mainWindow == nullptr) return;
    mainWindow->screen->setCursor(CrosshairPointer());
    zapper.mouseTaken = true;
}

void ReleaseZapperMouse() {
    if (!zapper.mouseTaken) return;
    zapper.mouseTaken = false;
    zapper.triggerHeld = false;
    if (mainWindow != nullptr) mainWindow->screen->unsetCursor();
}

QPoint PicturePointAt(QPoint point, QSize area) {
    // Picture area -> visible surface -> picture surface, then the frame's
    // columns (8 of margin on the left) or the filtered picture's doubled
    // pixels.
    const QRect shown = SurfaceArea(area);
    const QSize surface = display.primarySurface.size();
    // Empty rectangles return the corner instead of dividing by zero below.
    if (shown.isEmpty() || surface.isEmpty()) return QPoint(0, 0);
    const int surfaceX = (point.x() - shown.left()) * surface.width() / shown.width();
    const int surfaceY = (point.y() - shown.top()) * surface.height() / shown.height();
    const QRect target = PictureTarget();
    const QRect source = PictureSource();
    if (target.isEmpty()) return QPoint(0, 0);
    int x = source.left() + (surfaceX - target.left()) * source.width() / target.width();
    int y = source.top() + (surfaceY - target.top()) * source.height() / target.height();
    if (source.width() > ppu::FRAME_WIDTH) {
        x /= 2;
        y /= 2;
    } else {
        x -= ppu::FRAME_MARGIN;
    }
    return QPoint(std::clamp(x, 0, 255), std::clamp(y, 0, ppu::FRAME_HEIGHT - 1));
}

void ZapperPointerMoved(QPoint point) {
    if (mainWindow == nullptr) return;
    const QPoint aim = PicturePointAt(point, mainWindow->screen->size());
    // x and y hold the crosshair's top-left corner, aim minus ZAPPER_AIM; SenseLight adds
    // ZAPPER_AIM back to get the sensed pixel.
    zapper.x = std::clamp(aim.x() - ZAPPER_AIM, 0, ZAPPER_MAX_X);
    zapper.y = std::clamp(aim.y() - ZAPPER_AIM, 0, ZAPPER_MAX_Y);
}

void ZapperButton(bool left, bool pressed) {
    // Buttons do nothing until the pointer has been taken.
    if (!zapper.mouseTaken) return;
    if (left) {
        zapper.triggerHeld = pressed;
        return;
    }
    if (!pressed) return;
    // The right button puts the Zapper away.
    settings.zapperEnabled = 0;
    input::zapperEnabled = 0;
    ReleaseZapperMouse();
    UpdateMenus(2);
}

bool PollZapper() {
    const bool playing = snapshots::movie.movieMode == snapshots::MOVIE_PLAYING;
    // Disabled, no game, or a movie playing: the Zapper does not drive the port this frame, and
    // the mouse is handed back only when the Zapper is disabled.
    if (!input::zapperEnabled || !machine::gameLoaded || playing) {
        if (!input::zapperEnabled) ReleaseZapperMouse();
        return false;
    }
    // A paused game (frame advance) keeps the mouse given back: the trigger
    // reads released, the sensor still watches.
    if (!machine::paused && !zapper.mouseTaken) AcquireZapperMouse();
    // Each frame starts in the dark, so light seen in the last frame never carries over.
    zapper.lightLines = 0;
    PutPortBytes();
    return true;
}

void SenseLight(int line, const uint8_t* pixels, int bytesPerPixel) {
    const int aimRow = zapper.y + ZAPPER_AIM;
    const int aimColumn = zapper.x + ZAPPER_AIM + ppu::FRAME_MARGIN;
    // A bright aimed pixel restarts the count at ZAPPER_LIGHT_LINES; each later line takes one
    // off, so light stays seen for that many lines.
    if (line == aimRow && Luminance(pixels + aimColumn * bytesPerPixel, bytesPerPixel) >= ZAPPER_LIGHT_LUMINANCE)
        zapper.lightLines = ZAPPER_LIGHT_LINES;
    else if (zapper.lightLines > 0)
        --zapper.lightLines;
    // The port is rewritten after every line, so a read in the middle of the frame sees the light
    // state so far.
    PutPortBytes();
}

void RunFrameWithZapper(machine::Timing timing, bool drawn, int ahead) {
    // The frame's own poll leaves port 2 alone while the Zapper is in it.
    if (!PollZapper() || !drawn) {
        // Without the Zapper, or for an undrawn frame, the normal paths run. The watched path
        // below runs a plain frame, so `ahead` is not applied there.
        if (drawn) machine::RunFrameAhead(timing, ahead);
        else machine::RunFrame(timing, false);
        return;
    }
    drawLine = ppu::RenderLine;
    ppu::RenderLine = WatchedRenderLine;
    watchedLine = 0;
    machine::RunFrame(timing, drawn);
    // The renderer chosen by the display is put back, so the swap lasts only for this frame.
    ppu::RenderLine = drawLine;
}

}  // namespace shell
