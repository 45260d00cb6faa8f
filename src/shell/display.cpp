/*
 * Keeps the display's surfaces as QImages in the global display state and carries each emulated
 * frame through them. BeginFrame points the renderer's frame buffer at the offscreen surface, or
 * at a plain buffer when a stretch filter runs in full screen. EndFrame paints the lines, runs the
 * filter into the offscreen surface and calls ShowFrame, which draws the picture into the primary
 * surface in a window, or into the back buffer in full screen and then copies that over the
 * primary surface. Each step ends by asking the main window's picture widget to repaint.
 * SetUpDisplay must run before frames are drawn, and SwitchDisplayMode releases the surfaces,
 * rebuilds them and re-initialises the renderer for the new depth.
 */
#include "shell/display.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ppu/renderer.h"
#include "shell/app.h"
#include "shell/idle_screen.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "video/filters.h"
#include "video/palette.h"

namespace shell {

Display display;
Presenter presenter;

namespace {

// A stretch filter needs a full-screen mode at least this large; SetUpDisplay raises smaller modes
// to 640 x 480.
constexpr int FILTERED_MIN_WIDTH = 512;
constexpr int FILTERED_MIN_HEIGHT = 480;
constexpr int NTSC_VIEWPORT_CUT = 16;  // 8 lines at the top and 8 at the bottom

// Each frame path asks this again, so a change of settings.stretchFilter is seen at the next call.
// The offscreen surface's size, however, is chosen only in SetUpDisplay.
bool FilterActive() { return display.fullScreen && video::SelectStretchFilter(settings.stretchFilter) != nullptr; }

// Only 16 gives a 16-bit image; every other depth, 8 and 24 included, gets 32-bit pixels.
QImage::Format FormatForDepth(int bitsPerPixel) {
    return bitsPerPixel == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32;
}

// This schedules a repaint instead of painting now, and it does nothing before the main window
// exists.
void Refresh() {
    if (mainWindow != nullptr) mainWindow->screen->update();
}

// The sizes that displays commonly offer, smallest first.
constexpr int COMMON_SIZES[][2] = {
    {320, 200},   {320, 240},   {400, 300},   {512, 384},   {640, 400},   {640, 480},   {800, 600},
    {1024, 768},  {1152, 864},  {1280, 720},  {1280, 768},  {1280, 800},  {1280, 960},  {1280, 1024},
    {1360, 768},  {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080},
    {1920, 1200}, {2560, 1440}, {2560, 1600}, {3840, 2160},
};

}  // namespace

// A 1000 x 700 screen gets the seven listed sizes up to 800 x 600 plus 1000 x 700 itself, each at
// 8, 16, 24 and 32 bits, for 32 modes in all.
std::vector<DisplayMode> OfferedDisplayModes(QSize screen) {
    std::vector<std::pair<int, int>> sizes;
    for (const auto& size : COMMON_SIZES)
        if (size[0] <= screen.width() && size[1] <= screen.height()) sizes.push_back({size[0], size[1]});
    // The screen's own size is appended once, at the end, when it is not a listed size.
    if (std::find(sizes.begin(), sizes.end(), std::make_pair(screen.width(), screen.height())) == sizes.end())
        sizes.push_back({screen.width(), screen.height()});
    std::vector<DisplayMode> modes;
    for (const auto& [width, height] : sizes)
        for (int bits : {8, 16, 24, 32}) modes.push_back({width, height, bits});
    return modes;
}

void CollectDisplayMode(const DisplayMode& mode) {
    // 8 and 24 bits are dropped, and so is any mode smaller than 256 x 240. Once MAX_DISPLAY_MODES
    // are held, further modes are ignored.
    if (mode.bitsPerPixel == 8 || mode.bitsPerPixel == 24) return;
    if (mode.width < 256 || mode.height < 240) return;
    if (display.displayModeCount >= MAX_DISPLAY_MODES) return;
    display.displayModes[display.displayModeCount++] = mode;
}

QSize ClientSize() {
    // Rows are normal and panoramic, columns are scales 0 to 2. For example, scale 1, panoramic,
    // with the NTSC viewport gives 640 x (480 - 16) = 640 x 464.
    static constexpr int WIDTHS[2][3] = {{256, 512, 768}, {320, 640, 960}};
    static constexpr int HEIGHTS[3] = {240, 480, 720};
    // Out-of-range scales are clamped, so 5 acts as 2.
    int scale = std::clamp(settings.windowScale, 0, 2);
    int width = WIDTHS[settings.panoramic ? 1 : 0][scale];
    int height = HEIGHTS[scale] - (settings.ntscViewport ? NTSC_VIEWPORT_CUT : 0);
    return QSize(width, height);
}

void SizeWindow() {
    if (display.fullScreen || mainWindow == nullptr) return;
    QSize client = ClientSize();
    // The window keeps its top-left corner; the window manager draws the frame.
    mainWindow->screen->setFixedSize(client);
    // The window's height adds the menu bar's preferred height, so that the picture area itself is
    // exactly the client size.
    mainWindow->setFixedSize(client.width(), client.height() + mainWindow->menuBar()->sizeHint().height());
    // In a window the primary surface is always 32-bit, recreated black at each resize.
    display.primarySurface = QImage(client, QImage::Format_RGB32);
    display.primarySurface.fill(0);
    Refresh();
}

int32_t SetUpDisplay(bool fullScreen, DisplayMode mode) {
    display.exists = true;
    if (!fullScreen) {
        display.fullScreen = false;
        display.bitsPerPixel = 32;
        display.backBuffer = QImage();
        SizeWindow();
    } else {
        // With a filter selected, a mode under 512 x 480 in either dimension becomes 640 x 480 at
        // its own depth; 640 x 400 x 16 becomes 640 x 480 x 16. The stored settings are not
        // changed.
        if (video::SelectStretchFilter(settings.stretchFilter) != nullptr &&
            (mode.width < FILTERED_MIN_WIDTH || mode.height < FILTERED_MIN_HEIGHT)) {
            mode.width = 640;
            mode.height = 480;
        }
        display.bitsPerPixel = mode.bitsPerPixel;
        display.backBuffer = QImage(mode.width, mode.height, FormatForDepth(mode.bitsPerPixel));
        display.backBuffer.fill(0);
        // The primary surface starts as a black copy of the back buffer, with the same size and
        // format.
        display.primarySurface = display.backBuffer.copy();
        display.screenWidth = mode.width;
        display.screenHeight = mode.height;
        display.fullScreen = true;
    }
    presenter.attached = true;
    bool filtered = FilterActive();
    // The offscreen surface has the depth of the display, so the renderer writes native pixels. It
    // gets the stretched size when a filter runs, else the frame size.
    display.offscreenSurface = QImage(filtered ? video::STRETCHED_WIDTH : ppu::FRAME_WIDTH,
                                      filtered ? video::STRETCHED_HEIGHT : ppu::FRAME_HEIGHT,
                                      FormatForDepth(display.bitsPerPixel));
    display.offscreenSurface.fill(0);
    // The filter buffer is always frame sized in 32-bit elements, so pixels of either depth fit.
    display.filterBuffer.assign(static_cast<size_t>(ppu::FRAME_WIDTH) * ppu::FRAME_HEIGHT, 0);
    // The mode list, palettes and palette choice are gathered only on the first set-up. Later
    // calls keep them even if the screen changes, and without a primary screen 640 x 480 is
    // assumed.
    if (!display.firstSetUpDone) {
        display.displayModeCount = 0;
        QScreen* screen = QGuiApplication::primaryScreen();
        QSize screenSize = screen != nullptr ? screen->size() : QSize(640, 480);
        for (const DisplayMode& offered : OfferedDisplayModes(screenSize)) CollectDisplayMode(offered);
        video::LoadBuiltInPalettes();
        video::SelectPalette(video::paletteSetting);
        display.firstSetUpDone = true;
    }
    Refresh();
    return 0;
}

void ReleaseDisplay() {
    display.offscreenSurface = QImage();
    display.backBuffer = QImage();
    display.primarySurface = QImage();
    display.exists = false;
    presenter.attached = false;
    // The renderer's target goes away with the surfaces; BeginFrame points it somewhere again.
    ppu::frameBuffer.linePointer = nullptr;
}

void SwitchDisplayMode(bool fullScreen) {
    if (mainWindow == nullptr) return;
    if (fullScreen) {
        // The window's position is saved before going full screen, so that returning to the window
        // restores it.
        QPoint position = mainWindow->pos();
        settings.windowLeft = position.x();
        settings.windowTop = position.y();
        ReleaseDisplay();
        mainWindow->menuBar()->hide();
        // The fixed sizes set by SizeWindow are lifted here; otherwise the window could not grow
        // to the screen.
        mainWindow->screen->setMinimumSize(0, 0);
        mainWindow->screen->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        mainWindow->setMinimumSize(0, 0);
        mainWindow->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        mainWindow->showFullScreen();
        // Without a window manager the request alone changes nothing.
        if (QScreen* monitor = mainWindow->QWidget::screen()) mainWindow->setGeometry(monitor->geometry());
        SetUpDisplay(true, {settings.fullScreenWidth, settings.fullScreenHeight, settings.fullScreenDepth});
    } else {
        ReleaseDisplay();
        display.fullScreen = false;
        mainWindow->showNormal();
        mainWindow->menuBar()->show();
        mainWindow->move(settings.windowLeft, settings.windowTop);
        SetUpDisplay(false, {});
    }
    // Both the renderer and the idle surface depend on display.bitsPerPixel. Full screen takes it
    // from the mode, e.g. 16, and a window sets it to 32.
    ppu::SetUpRenderer(display.bitsPerPixel);
    CreateIdleSurface();
}

int BeginFrame() {
    ppu::frameBuffer.bytesPerPixel = display.bitsPerPixel == 16 ? 2 : 4;
    // With a filter, the renderer draws into the plain buffer at a packed pitch of FRAME_WIDTH
    // pixels, and EndFrame then stretches that into the offscreen surface.
    if (FilterActive()) {
        ppu::frameBuffer.linePointer = reinterpret_cast<uint8_t*>(display.filterBuffer.data());
        ppu::frameBuffer.pitch = ppu::FRAME_WIDTH * ppu::frameBuffer.bytesPerPixel;
        return 0;
    }
    // -1 when no surface exists, as after ReleaseDisplay.
    if (display.offscreenSurface.isNull()) return -1;
    ppu::frameBuffer.linePointer = display.offscreenSurface.bits();
    // The pitch is QImage's own line length.
    ppu::frameBuffer.pitch = static_cast<int32_t>(display.offscreenSurface.bytesPerLine());
    return 0;
}

void EndFrame() {
    // Lines are painted first, so that the filter and the presentation work on the finished frame.
    ppu::PaintLines();
    if (FilterActive() && !display.offscreenSurface.isNull()) {
        video::StretchFilter filter = video::SelectStretchFilter(settings.stretchFilter);
        // With the NTSC viewport only NTSC_VIEWPORT_LINES source lines are filtered; otherwise the
        // whole frame height is.
        filter(display.bitsPerPixel, display.filterBuffer.data(), display.offscreenSurface.bits(),
               settings.ntscViewport ? video::NTSC_VIEWPORT_LINES : ppu::FRAME_HEIGHT);
    }
    ShowFrame();
}

namespace {

// A 5-bit channel spread over 8 bits, so that white stays white.
int Expand5(uint32_t value) { return static_cast<int>((value << 3) | (value >> 2)); }

}  // namespace

// Reads the buffer the renderer last wrote, skipping FRAME_MARGIN pixels at the left of each line,
// and converts it to 32-bit RGB. With neither buffer present the picture is black.
QImage GamePicture() {
    QImage picture(PICTURE_WIDTH, ppu::FRAME_HEIGHT, QImage::Format_RGB32);
    const int bytesPerPixel = display.bitsPerPixel == 16 ? 2 : 4;
    const uint8_t* lines = nullptr;
    qsizetype pitch = 0;
    if (FilterActive()) {
        lines = reinterpret_cast<const uint8_t*>(display.filterBuffer.data());
        pitch = ppu::FRAME_WIDTH * bytesPerPixel;
    } else if (!display.offscreenSurface.isNull()) {
        lines = display.offscreenSurface.constBits();
        pitch = display.offscreenSurface.bytesPerLine();
    }
    if (lines == nullptr) {
        picture.fill(Qt::black);
        return picture;
    }
    for (int y = 0; y < ppu::FRAME_HEIGHT; ++y) {
        const uint8_t* line = lines + y * pitch + ppu::FRAME_MARGIN * bytesPerPixel;
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            if (bytesPerPixel == 2) {
                uint16_t pixel;
                std::memcpy(&pixel, line + 2 * x, 2);
                // Red is read from the top 5 bits and blue from the low 5; green takes bits 6 to
                // 10. For example, 0xFFFF gives 255, 255, 255.
                out[x] = qRgb(Expand5(pixel >> 11), Expand5((pixel >> 6) & 31), Expand5(pixel & 31));
            } else {
                uint32_t pixel;
                std::memcpy(&pixel, line + 4 * x, 4);
                // The top byte becomes opaque alpha, and the low 24 bits are kept as RGB.
                out[x] = 0xFF000000u | (pixel & 0xFFFFFF);
            }
        }
    }
    return picture;
}

QRect PictureSource() {
    if (FilterActive())
        return settings.ntscViewport ? QRect(0, 16, 512, 448) : QRect(0, 0, 512, 480);
    // Unfiltered, the 8-pixel left margin is skipped, and the NTSC viewport drops 8 lines at the
    // top and 8 at the bottom, leaving 224. Filtered coordinates are doubled: 16 lines off the top
    // and 448 tall.
    return settings.ntscViewport ? QRect(8, 8, 256, 224) : QRect(8, 0, 256, 240);
}

QRect PictureTarget() {
    if (!display.fullScreen) return PresentationTarget(display.primarySurface.rect(), PictureSource(), true);
    return PresentationTarget(QRect(0, 0, display.screenWidth, display.screenHeight), PictureSource(), false);
}

QRect SurfaceArea(QSize area) {
    const QSize surface = display.primarySurface.size();
    if (!display.fullScreen) return QRect(QPoint(0, 0), surface);
    // For example, a 640 x 480 surface in a 1920 x 1080 area shows as 1440 x 1080 at x 240, y 0.
    QSize shown = surface.scaled(area, Qt::KeepAspectRatio);
    return QRect((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2, shown.width(),
                 shown.height());
}

void ShowFrame() {
    QRect source = PictureSource();
    if (!display.fullScreen) {
        PresenterBlit(display.primarySurface.rect(), source, true);
    } else {
        PresenterBlit(QRect(0, 0, display.screenWidth, display.screenHeight), source, false);
        // The flip: the back buffer becomes what the screen shows.
        display.primarySurface = display.backBuffer.copy();
    }
    Refresh();
}

void DrawRewindIndicator(QPainter& painter, const QRect& picture) {
    // Two triangles pointing left in the picture's top-left corner, sized by
    // the picture so that they read the same at every scale.
    const qreal size = std::max(8, picture.height() / 16);
    const QPointF corner(picture.left() + size / 2, picture.top() + size / 2);
    QPainterPath path;
    for (int i = 0; i < 2; ++i) {
        // Each triangle is 0.75 size wide and the second starts 0.75 size further right, so the
        // second's tip meets the first's base.
        const qreal left = corner.x() + i * size * 0.75;
        path.moveTo(left, corner.y() + size / 2);
        path.lineTo(left + size * 0.75, corner.y());
        path.lineTo(left + size * 0.75, corner.y() + size);
        path.closeSubpath();
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, std::max<qreal>(1, size / 8)));
    painter.setBrush(Qt::white);
    painter.drawPath(path);
}

QRect PresentationTarget(const QRect& destination, const QRect& source, bool windowed) {
    const int dw = destination.width();
    const int dh = destination.height();
    const int sw = source.width();
    const int sh = source.height();
    // A window always fills the destination, and so does plain stretch without kept aspect when no
    // filter runs.
    if (windowed || (presenter.stretch && !presenter.keepAspect && !FilterActive())) return destination;
    if (FilterActive() || !presenter.stretch)
        return QRect(destination.left() + dw / 2 - sw / 2, destination.top() + dh / 2 - sh / 2, sw, sh);
    // For a 1920 x 1080 destination and 256 x 240 source, fx is 7.5 and fy 4.5, giving 1152 x 1080
    // at x 384. With integral scaling it is 7 and 4, giving 1024 x 960 at (448, 60).
    double fx = static_cast<double>(dw) / sw;
    double fy = static_cast<double>(dh) / sh;
    if (presenter.integralScaling) {
        fx = std::trunc(fx);
        fy = std::trunc(fy);
    }
    double s = fx < fy ? fx : fy;
    int tw = static_cast<int>(sw * s);
    int th = static_cast<int>(sh * s);
    return QRect(destination.left() + dw / 2 - tw / 2, destination.top() + dh / 2 - th / 2, tw, th);
}

int PresenterBlit(const QRect& destination, const QRect& source, bool windowed) {
    // Other depths draw nothing and still return 0.
    if (display.bitsPerPixel != 16 && display.bitsPerPixel != 32) return 0;
    QImage& surface = windowed ? display.primarySurface : display.backBuffer;
    if (surface.isNull() || display.offscreenSurface.isNull()) return -1;
    QRect target = PresentationTarget(destination, source, windowed);
    QPainter painter(&surface);
    // Full screen clears the destination to black first, so the borders around a smaller target
    // keep nothing of an earlier frame.
    if (!windowed) painter.fillRect(destination, Qt::black);
    painter.drawImage(target, display.offscreenSurface, source);
    // The indicator is painted onto the presentation surface after the picture, never into
    // offscreenSurface, so GamePicture never contains it.
    if (presenter.rewindIndicator) DrawRewindIndicator(painter, target);
    return 0;
}

void RestoreSurfaces() {}

void ClearWindowArea() { ClearScreen(); }

void ClearScreen() {
    // Before set-up or after release there is nothing to clear.
    if (display.primarySurface.isNull()) return;
    display.primarySurface.fill(0);
    Refresh();
}

}  // namespace shell
