#include "machine/frame.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "apu/clean_synthesis.h"
#include "apu/registers.h"
#include "apu/synthesis.h"
#include "cartridge/mapper.h"
#include "cartridge/rom_image.h"
#include "cheats/game_genie.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "core/host.h"
#include "input/ports.h"
#include "machine/wiring.h"
#include "ppu/registers.h"
#include "ppu/renderer.h"
#include "snapshots/movie.h"
#include "snapshots/rewind.h"
#include "snapshots/save_state.h"
#include "sound/stream.h"
#include "video/palette.h"

namespace machine {

namespace {

// Registers as closing or resetting leaves them; the flag bytes and the cycle
// budget keep their values.
void ClearCpuRegisters() {
    cpu::regs.pc = 0;
    cpu::regs.p = 0;
    cpu::regs.s = 0xFF;
    cpu::regs.a = 0;
    cpu::regs.x = 0;
    cpu::regs.y = 0;
    cpu::regs.dataLatch = 0;
}

// The machine as closing a game leaves it, which is also the state it powers
// on in: memories cleared, every unit's registers with their derived fields
// as a write of 0 leaves them (the picture unit's address step 1, the sound
// channels' sides and rates), no patch applied.
void ClearMachine() {
    std::memset(cpu::PrgBankTable, 0, sizeof cpu::PrgBankTable);
    std::memset(cpu::workRam, 0, sizeof cpu::workRam);
    std::memset(cpu::Sram, 0, sizeof cpu::Sram);
    cart::ClearRomMemories();
    cheats::ForgetPatches();  // their bytes are gone with the game
    ppu::ClearPpu();
    ClearCpuRegisters();
    input::readPosition[0] = input::readPosition[1] = 0;
    apu::ClearSoundState();
    apu::ResetSound();
}

}  // namespace

void InitMachine() {
    cpu::InitCpu();
    WireAddressSpace();
    video::LoadBuiltInPalettes();
    ClearMachine();
}

int32_t LoadGame(const std::string& path, const std::string& namedAfter) {
    int32_t result = cart::LoadRomImage(path, namedAfter);
    if (result != cart::LOAD_OK) return result;
    // Every game starts from the power-on state, whatever ran before.
    gameLoaded = false;
    paused = false;
    ClearMachine();
    // The header's mirroring first, so that a board may start with its own.
    ppu::state.mirroring = static_cast<uint32_t>(cart::header.mirroring);
    int32_t created = cart::CreateMapper();
    if (created != 0) {
        ppu::state.mirroring = ppu::MIRROR_HORIZONTAL;  // as the cleared machine has it
        char text[200];
        std::snprintf(text, sizeof text, "Mapper #%i n'est pas support\u00e9 pour le moment.",
                      static_cast<int>(cart::header.mapperNumber));
        host::ops.ShowMessage(text, "Erreur");
        return cart::E_FAIL;
    }
    apu::SilenceChannels();
    host::ops.ClearScreen();
    // The colours of the cleared palette RAM under the chosen palette, so that
    // nothing of the previous game's colours shows before the game writes its own.
    video::SelectPalette(video::paletteSetting);
    video::RefreshPaletteColours();
    cart::CopyPrgImage();
    ppu::chrRamEnabled = cart::header.chrBankCount == 0;
    cart::sramEnabled = cart::header.hasBattery;
    gameLoaded = true;
    snapshots::ClearRewindHistory();
    cheats::ApplyCodes();
    host::ops.EnsureDrawableDepth();
    cpu::ResetCpu();
    host::ops.StartSound();
    return cart::LOAD_OK;
}

void CloseGame() {
    snapshots::StopMovie();
    snapshots::ClearRewindHistory();
    apu::StopSampleChannel();
    gameLoaded = false;
    paused = false;
    host::ops.StopSound();
    cart::SaveBatteryRam();  // before Sram is cleared
    ClearMachine();
    host::ops.ReleaseZapperMouse();
    host::ops.ClearWindowArea();
    host::ops.LeaveFullScreen();
}

void ResetGame() {
    snapshots::ClearRewindHistory();
    apu::StopSampleChannel();
    paused = false;
    ppu::ResetPpu(static_cast<uint32_t>(cart::header.mirroring));
    ClearCpuRegisters();
    input::readPosition[0] = input::readPosition[1] = 0;
    cart::KeepBatteryMemory();
    cart::CreateMapper();
    apu::ResetSound();
    cpu::ResetCpu();
}

namespace {

// The frame's CPU time: 240 visible lines, the NMI and the two vertical-
// blank slices. With COUNTED the board counts each slice's cycles after it,
// with LINE_WORK it does its work before each line; the other boards' frames
// run without those calls.
template <bool COUNTED, bool LINE_WORK>
void RunSlices(Timing timing, bool drawn) {
    const FrameConstants& frame = FRAME_CONSTANTS[timing == PAL];
    int line = 0;
    for (int chunk = 0; chunk < VISIBLE_LINES / LINES_PER_CHUNK; ++chunk) {
        for (int i = 0; i < LINES_PER_CHUNK; ++i, ++line) {
            if constexpr (LINE_WORK) cart::currentMapper.OnScanline();
            ppu::EvaluateSprites(line);
            cpu::RunCpu(frame.lineCycles);
            if constexpr (COUNTED) cart::currentMapper.CountCycles(frame.lineCycles);
            if (drawn) ppu::RenderLine();
            // A sprite-0 hit found on this line shows from the next line on.
            if (ppu::state.spriteZeroPending) {
                ppu::state.status |= ppu::STATUS_SPRITE_ZERO_HIT;
                ppu::state.spriteZeroPending = 0;
            }
        }
        apu::SynthesizeChunk(cart::currentMapper.sound);
    }

    // The NMI comes before the vertical-blank flag: its handler runs the
    // lead cycles with bit 7 still as the previous frame left it.
    if (ppu::state.nmiEnabled) cpu::TriggerNmi();
    cpu::RunCpu(frame.vblankLeadCycles);
    if constexpr (COUNTED) cart::currentMapper.CountCycles(frame.vblankLeadCycles);
    ppu::state.status |= ppu::STATUS_VERTICAL_BLANK;
    cpu::RunCpu(frame.vblankCycles);
    if constexpr (COUNTED) cart::currentMapper.CountCycles(frame.vblankCycles);
}

FrameInput lastInput{};

void FollowTiming(Timing timing) {
    if (video::palEmphasis != (timing == PAL)) {
        video::palEmphasis = timing == PAL;
        video::RefreshPaletteColours();
    }
}

// The frame's CPU time with its sound frame begun, up to the sound's end.
void RunFrameTime(Timing timing, bool drawn) {
    if (drawn) ppu::BeginPicture();
    constexpr void (*FORMS[2][2])(Timing, bool) = {{RunSlices<false, false>, RunSlices<false, true>},
                                                    {RunSlices<true, false>, RunSlices<true, true>}};
    FORMS[cart::currentMapper.CountCycles != nullptr][cart::currentMapper.OnScanline != cart::NoLineWork](timing,
                                                                                                        drawn);
    ppu::state.status &= static_cast<uint8_t>(~ppu::STATUS_SPRITE_ZERO_HIT);
    // In NTSC only a $2002 read clears the vertical-blank flag.
    if (timing == PAL) ppu::state.status &= static_cast<uint8_t>(~ppu::STATUS_VERTICAL_BLANK);
    sound::EndSoundFrame();
}

// The picture of a frame nobody sees, drawn all the same.
uint32_t scratchPicture[ppu::FRAME_WIDTH * ppu::FRAME_HEIGHT];
int BeginScratchPicture() {
    ppu::frameBuffer.linePointer = reinterpret_cast<uint8_t*>(scratchPicture);
    ppu::frameBuffer.pitch = ppu::FRAME_WIDTH * ppu::frameBuffer.bytesPerPixel;
    return 0;
}

}  // namespace

bool RunFrame(Timing timing, bool drawn) {
    FollowTiming(timing);
    PollFramePads();
    ppu::CopyScrollAtFrameStart();
    if (drawn && host::ops.BeginFrame() == -1) return false;  // no surface: the frame is lost
    sound::BeginSoundFrame(timing);
    std::memcpy(lastInput.ports, input::portBytes, sizeof lastInput.ports);
    lastInput.segment = static_cast<uint8_t>(sound::FrameSegment());
    lastInput.drawn = drawn ? 1 : 0;
    RunFrameTime(timing, drawn);
    if (drawn) host::ops.EndFrame();
    snapshots::NoteFrame();
    return true;
}

bool RunFrameAhead(Timing timing, int ahead) {
    if (ahead <= 0) return RunFrame(timing, true);
    // The frame itself, drawn for the game's sake but not shown.
    const host::HostOperations shown = host::ops;
    host::ops.BeginFrame = BeginScratchPicture;
    host::ops.EndFrame = [] {};
    const bool ran = RunFrame(timing, true);
    host::ops.BeginFrame = shown.BeginFrame;
    host::ops.EndFrame = shown.EndFrame;
    if (!ran) return false;
    static std::vector<uint8_t> held(snapshots::STATE_BUFFER_SIZE);
    const int32_t length = snapshots::CaptureMachine(held.data());
    if (length < 0) return true;
    apu::HoldCleanSynthesis();
    for (int frame = 1; frame <= ahead; ++frame) RunFrameAgain(timing, lastInput, frame == ahead);
    snapshots::RestoreMachine(held.data(), static_cast<size_t>(length));
    apu::ResumeHeldCleanSynthesis();
    return true;
}

const FrameInput& LastFrameInput() { return lastInput; }

void RunFrameAgain(Timing timing, const FrameInput& input, bool shown) {
    FollowTiming(timing);
    std::memcpy(input::portBytes, input.ports, sizeof input.ports);
    ppu::CopyScrollAtFrameStart();
    const bool presented = shown && input.drawn && host::ops.BeginFrame() != -1;
    if (!presented) BeginScratchPicture();
    sound::BeginScratchFrame(timing, input.segment);
    void (*const trace)() = cpu::traceHook;
    cpu::traceHook = nullptr;
    RunFrameTime(timing, input.drawn != 0);
    cpu::traceHook = trace;
    if (presented) host::ops.EndFrame();
}

void PollFramePads() {
    input::PollInput();
    // The recorder gets the buttons exactly as the game will read them; the
    // player overrides both ports.
    if (snapshots::movie.movieMode == snapshots::MOVIE_RECORDING) {
        snapshots::RecordFrame(input::PortPadState(0), input::PortPadState(1));
    } else if (snapshots::movie.movieMode == snapshots::MOVIE_PLAYING) {
        input::PadState pads[2] = {0, 0};
        bool port2 = snapshots::PlayFrame(pads);
        input::SetPortPadState(0, pads[0]);
        if (port2)
            input::SetPortPadState(1, pads[1]);
        else
            input::UnplugPort(1);
    }
}

}  // namespace machine
