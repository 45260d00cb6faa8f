// Showing the picture: the surfaces (images in memory at the display's
// depth), the window's size, the full-screen mode, and presenting each
// drawn frame scaled from its source rectangle into its target rectangle.
//
// In a window the display is 32 bits deep and the visible surface is the
// window's picture area. Full screen is a full-screen window whose visible
// surface is a back buffer of the chosen mode's size and depth, flipped to
// the screen and shown there scaled with its aspect kept.
#pragma once
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

class QPainter;

namespace shell {

struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
};

constexpr int MAX_DISPLAY_MODES = 128;

struct Display {
    bool exists = false;      // set up and not released
    QImage primarySurface;    // what the screen shows
    QImage backBuffer;        // full screen only
    QImage offscreenSurface;  // the picture: 272 x 240, or 512 x 480 with a stretch filter in full screen
    bool fullScreen = false;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t bitsPerPixel = 32;
    DisplayMode displayModes[MAX_DISPLAY_MODES] = {};
    int32_t displayModeCount = 0;
    std::vector<uint32_t> filterBuffer;  // the frame buffer while a filter runs in full screen
    bool firstSetUpDone = false;
};

struct Presenter {
    bool attached = false;
    // The full-screen presentation options, copied from the settings at
    // start-up and back at exit.
    int32_t integralScaling = 0;
    int32_t keepAspect = 0;
    int32_t stretch = 1;
    int32_t vsync = 0;
    // While set, presentations draw the rewind indicator over the picture
    // shown, never into the picture itself.
    bool rewindIndicator = false;
};

extern Display display;
extern Presenter presenter;

// Sets the display up in a window (fullScreen false) or in `mode` full
// screen; 0 or -1.
int32_t SetUpDisplay(bool fullScreen, DisplayMode mode);
void ReleaseDisplay();
// The window's picture area from the window scale, panoramic and NTSC
// viewport settings; nothing in full screen.
void SizeWindow();
QSize ClientSize();
// Between full screen and the window; then the renderer and the idle
// surface follow the new depth.
void SwitchDisplayMode(bool fullScreen);
// The frame driver's picture storage and presentation.
int BeginFrame();
void EndFrame();
void ShowFrame();
// The picture's rectangle in the surface it is drawn on, by the rules of
// the presentation options (pure).
QRect PresentationTarget(const QRect& destination, const QRect& source, bool windowed);
QRect PictureSource();
constexpr int PICTURE_WIDTH = 256;
// The picture as the game drew it: 256 x 240 pixels (columns 8-263 of the
// frame) in the colours of the palette it was drawn with, before any
// stretch filter.
QImage GamePicture();
// The picture's target rectangle in the visible surface, as the last
// presentation placed it.
QRect PictureTarget();
// Where the visible surface appears in a picture area of `area`: unscaled at
// the top-left in a window, scaled to the area with its aspect kept and
// centred in full screen.
QRect SurfaceArea(QSize area);
int PresenterBlit(const QRect& destination, const QRect& source, bool windowed);
// The rewind indicator over `picture`, the picture's rectangle in the
// surface `painter` draws on.
void DrawRewindIndicator(QPainter& painter, const QRect& picture);
void RestoreSurfaces();
void ClearWindowArea();
void ClearScreen();
// Adds one mode the display offers to the list, if the list takes it.
void CollectDisplayMode(const DisplayMode& mode);
// The modes offered: the common sizes up to the screen's own, at 16 and 32
// bits (and the 8 and 24 bits that CollectDisplayMode leaves out).
std::vector<DisplayMode> OfferedDisplayModes(QSize screen);

}  // namespace shell
