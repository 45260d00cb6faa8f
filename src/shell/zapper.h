// The Zapper in port 2, aimed and fired with the mouse over the picture.
//
// The pointer's place in the picture area is taken back through the
// display's rectangles to a point of the NES picture, so the aim follows the
// pointer at every window scale, in full screen and with a stretch filter.
// The left button is the trigger; the right button puts the Zapper away (the
// setting turns off). The light sensor watches the picture as each line of
// a drawn frame is drawn: a bright pixel under the aim makes port 2 report
// light to the game for the lines that follow, as the gun's photodiode does
// while the beam's glow lasts.
#pragma once
#include <QPoint>
#include <QSize>

#include <cstdint>

#include "machine/frame.h"

namespace shell {

constexpr int CROSSHAIR_SIZE = 16;
// The crosshair's top-left corner stays where the whole crosshair fits in
// the picture's 256 x 240.
constexpr int32_t ZAPPER_MAX_X = 239;
constexpr int32_t ZAPPER_MAX_Y = 223;
constexpr int32_t ZAPPER_AIM = 8;  // the aim: the crosshair's centre, from its corner
// Port 2's bytes as the gun reports them: bit 4 while the trigger is pulled,
// bit 3 while the sensor sees no light.
constexpr uint8_t ZAPPER_TRIGGER = 0x10;
constexpr uint8_t ZAPPER_NO_LIGHT = 0x08;
// Lines during which the sensor keeps reporting light after the aim's line
// was drawn bright.
constexpr int32_t ZAPPER_LIGHT_LINES = 20;
// A pixel counts as light from this luminance on (0.299 R + 0.587 G +
// 0.114 B, on 0-255): white and the pale colours of the last palette row.
constexpr int32_t ZAPPER_LIGHT_LUMINANCE = 192;

struct Zapper {
    bool created = false;     // the crosshair mask is built
    bool mouseTaken = false;  // the pointer is the crosshair and its buttons fire
    int32_t x = 0;            // the crosshair's top-left corner in the picture
    int32_t y = 0;
    bool triggerHeld = false;
    int32_t lightLines = 0;   // lines left during which the sensor reports light
};

extern Zapper zapper;
// Row r of the crosshair, bit k for column k: the points of a circle of
// radius 8 around column 8, row 8, and the centre.
extern uint16_t crosshairMask[CROSSHAIR_SIZE];

// Start-up: builds the crosshair mask.
void CreateZapperMouse();
// The pointer over the picture becomes the crosshair and the buttons fire.
void AcquireZapperMouse();
// The pointer goes back to the arrow and the trigger is released; nothing
// changes when the mouse is not taken.
void ReleaseZapperMouse();

// The point of the NES picture (column 0-255, row 0-239) shown at `point`
// of a picture area of size `area`; points beside the picture give its
// nearest edge.
QPoint PicturePointAt(QPoint point, QSize area);
// The pointer moved to `point` of the picture area: the crosshair follows.
void ZapperPointerMoved(QPoint point);
// A mouse button of the picture area went down or up.
void ZapperButton(bool left, bool pressed);

// Before each frame: port 2's bytes from the trigger, the mouse taken while
// the game runs. True when the Zapper is in port 2 for this frame.
bool PollZapper();
// The sensor after line `line` (0-239) was drawn: `pixels` is that line of
// the frame buffer (FrameBuffer layout, picture from column 8).
void SenseLight(int line, const uint8_t* pixels, int bytesPerPixel);
// Runs machine::RunFrame with the Zapper's poll and, in drawn frames, its
// sensor watching every line. Without the Zapper a drawn frame shows the
// game `ahead` frames further (machine::RunFrameAhead); the sensor needs
// the frame itself, so the Zapper runs none ahead.
void RunFrameWithZapper(machine::Timing timing, bool drawn, int ahead = 0);

}  // namespace shell
