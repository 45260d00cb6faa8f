// Until the renderer is built lines are neither evaluated nor drawn.
#include "ppu/renderer.h"

namespace ppu {
namespace {
void DrawNothing() {}
}  // namespace

void (*RenderLine)() = DrawNothing;

void EvaluateSprites(int) {}

void SetUpRenderer(int) { RenderLine = DrawNothing; }

}  // namespace ppu
