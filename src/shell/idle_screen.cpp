#include "shell/idle_screen.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

#include "machine/frame.h"
#include "platform/desktop.h"
#include "shell/app.h"
#include "shell/display.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "video/snow.h"

namespace shell {
namespace {

QImage idleSurface;
QSize idleSurfaceSize;
// The idle screen draws once per refresh of the display the window is on,
// where it would draw in each vertical blank, rather than on every pass of
// the main loop: `nextDraw` is the next beat, in milliseconds.
double nextDraw = 0;
double beatPeriod = 0;
bool drawnOnce = false;
constexpr double FALLBACK_REFRESH_HZ = 60;

double RefreshPeriod() {
    QScreen* monitor = mainWindow != nullptr ? mainWindow->QWidget::screen() : QGuiApplication::primaryScreen();
    double rate = monitor != nullptr ? monitor->refreshRate() : 0;
    return 1000.0 / (rate >= 1 ? rate : FALLBACK_REFRESH_HZ);
}

QSize WindowArea() {
    if (display.fullScreen) return QSize(display.screenWidth, display.screenHeight);
    return display.primarySurface.isNull() ? ClientSize() : display.primarySurface.size();
}

}  // namespace

int CreateIdleSurface() {
    if (!settings.idleAnimation) return 2;
    ReleaseIdleSurface();
    idleSurfaceSize = WindowArea();
    idleSurface = QImage(idleSurfaceSize, display.bitsPerPixel == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32);
    return 0;
}

void ReleaseIdleSurface() { idleSurface = QImage(); }

int IdleScreenWait() {
    if (!drawnOnce) return 0;
    double wait = nextDraw - platform::Milliseconds();
    // More than a beat away only when the millisecond clock wrapped.
    return wait > 0 && wait <= beatPeriod ? static_cast<int>(std::ceil(wait)) : 0;
}

void DrawIdleScreen() {
    if (!settings.idleAnimation) {
        ReleaseIdleSurface();
        ClearScreen();
        return;
    }
    if (idleSurface.isNull()) CreateIdleSurface();
    if (IdleScreenWait() > 0) return;
    // On the beat; after a stop (a game ran, the window had no focus) the
    // beat starts again from now.
    const double drawTime = platform::Milliseconds();
    const bool onBeat = drawnOnce && drawTime < nextDraw + beatPeriod && drawTime + beatPeriod >= nextDraw;
    beatPeriod = RefreshPeriod();
    nextDraw = onBeat ? nextDraw + beatPeriod : drawTime + beatPeriod;
    drawnOnce = true;
    const int depth = display.bitsPerPixel;
    uint32_t background = depth == 16 ? 7 : 0x40;  // dark blue
    if (machine::paused && !display.offscreenSurface.isNull()) {
        // The paused picture as the display shows it, stretched over the area.
        QPainter painter(&idleSurface);
        painter.drawImage(idleSurface.rect(), display.offscreenSurface, PictureSource());
    } else {
        idleSurface.fill(background);
    }
    const int width = idleSurfaceSize.width();
    const int height = idleSurfaceSize.height();
    const uint32_t now = platform::Milliseconds();
    uint32_t colour = background;
    for (video::Snowflake& flake : video::snowflakes) {
        video::SnowflakeDot dot = video::DrawSnowflake(flake, width, height, depth, colour);
        colour = dot.colour;
        if (dot.x >= 0 && dot.y >= 0 && dot.x < width && dot.y < height) {
            uchar* line = idleSurface.scanLine(dot.y);
            if (depth == 16) reinterpret_cast<uint16_t*>(line)[dot.x] = static_cast<uint16_t>(dot.colour);
            else reinterpret_cast<uint32_t*>(line)[dot.x] = dot.colour;
        }
        video::MoveSnowflake(flake, now);
    }
    QImage& target = display.primarySurface;
    if (target.isNull()) return;
    QPainter painter(&target);
    painter.drawImage(target.rect(), idleSurface);
    if (mainWindow != nullptr) mainWindow->screen->update();
}

}  // namespace shell
