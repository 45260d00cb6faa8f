#include "core/host.h"

namespace host {
namespace {

int FrameReady() { return 0; }
void Nothing() {}
void NoMessage(const char*, const char*) {}

constexpr HostOperations DEFAULTS = {FrameReady, Nothing, Nothing, Nothing, Nothing,
                                     Nothing,    Nothing, Nothing, Nothing, NoMessage};

}  // namespace

HostOperations ops = DEFAULTS;

void InstallDefaultHost() { ops = DEFAULTS; }

}  // namespace host
