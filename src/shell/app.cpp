#include "shell/app.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "apu/clean_synthesis.h"
#include "apu/registers.h"
#include "core/host.h"
#include "input/ports.h"
#include "platform/compression.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "platform/sound_device.h"
#include "ppu/renderer.h"
#include "shell/display.h"
#include "shell/idle_screen.h"
#include "shell/input_devices.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/sound_output.h"
#include "shell/zapper.h"
#include "snapshots/movie.h"
#include "snapshots/rewind.h"
#include "snapshots/save_state.h"
#include "sound/stream.h"
#include "video/palette.h"

namespace shell {

MainWindow* mainWindow = nullptr;
bool hasFocus = false;
bool dialogOpen = false;
bool quitRequested = false;
bool cursorShown = false;
int32_t cursorCountdown = 0;
int32_t lastSegment = 0;
int32_t extraFrames = 0;
uint64_t framesRun = 0;
bool rewinding = false;

namespace {

QTimer* idleTimer = nullptr;
// SIGINT and SIGTERM close the program as the window's close box does, also
// while a modal box or dialog runs its own event loop: the handler writes a
// byte to a pipe whose reading end wakes whichever loop runs, and the boxes
// shown are closed as by Cancel so that the main loop gets control back. A
// slow timer closes any box opened after that until the loop ends.
volatile std::sig_atomic_t terminateRequested = 0;
int signalPipe[2] = {-1, -1};
QSocketNotifier* signalNotifier = nullptr;
QTimer* signalTimer = nullptr;

void RequestTermination(int) {
    terminateRequested = 1;
    if (signalPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
    }
}

// Rejects the modal dialogs and boxes shown, the innermost first, and closes
// an open menu.
void CloseModalWindows() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    // A bound on the passes: a window that refuses to close is left alone.
    for (int pass = 0; pass < 16; ++pass) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
    }
}

void TerminationPending() {
    if (signalPipe[0] >= 0) {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
    }
    if (terminateRequested) CloseModalWindows();
}

void InstallSignalHandlers() {
    terminateRequested = 0;
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) signalPipe[0] = signalPipe[1] = -1;
    if (signalPipe[0] >= 0) {
        signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier, &QSocketNotifier::activated, signalNotifier, [] { TerminationPending(); });
    }
    struct sigaction action = {};
    action.sa_handler = RequestTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void ShowHostMessage(const char* text, const char* caption) { platform::ShowMessageBox(mainWindow, text, caption); }

void EnsureDrawableDepth() {
    if (display.bitsPerPixel != 16 && display.bitsPerPixel != 32) SwitchDisplayMode(true);
}

void LeaveFullScreen() {
    if (display.fullScreen) SwitchDisplayMode(false);
}

void ShowPointer() {
    // The Zapper's crosshair stays as it is.
    if (mainWindow != nullptr && !zapper.mouseTaken) mainWindow->screen->unsetCursor();
    cursorShown = true;
    cursorCountdown = CURSOR_FRAMES;
}

bool Running() { return machine::gameLoaded && !machine::paused; }

bool RewindKeyHeld() {
    return RewindAllowed() && platform::keyboardState[ReadRewindPreferences(settings.rewindOptions).rewindKey] != 0;
}

// The fast-forward key counts while the rewind key is not held.
bool FastForwarding() { return input::fastForward && !RewindKeyHeld(); }

void StopRewinding() {
    rewinding = false;
    // The ring went silent: the game's sound comes back from there.
    apu::RejoinCleanSynthesisFromSilence();
}

// One frame of the clock spent going back: the frame before is shown with
// the indicator (or the picture stays, with it, where the history ends), and
// the ring gets `segments` segments that fade the sound out and keep it
// silent, as many as frames would have filled.
void RewindStep(machine::Timing timing, int32_t segments) {
    rewinding = true;
    // Only the pictures shown going back carry the indicator.
    presenter.rewindIndicator = true;
    if (!snapshots::RewindFrame(timing)) ShowFrame();
    presenter.rewindIndicator = false;
    for (int32_t i = 0; i < segments; ++i) {
        sound::ReleaseFadingSegment(timing);
        PlayReleasedSegment();
    }
}

}  // namespace

bool RewindAllowed() {
    return machine::gameLoaded && !snapshots::movieActive &&
           ReadRewindPreferences(settings.rewindOptions).rewindEnabled;
}

machine::Timing CurrentTiming() { return apu::soundSettings.timing == 1 ? machine::PAL : machine::NTSC; }

void ApplySettings() { ApplySettingsToUnits(settings); }

void RunFrameAndPlay(machine::Timing timing, bool drawn) {
    // Fast-forward shows the frames themselves.
    RunFrameWithZapper(timing, drawn, input::fastForward ? 0 : ReadRewindPreferences(settings.rewindOptions).runAhead);
    PlayReleasedSegment();
    ++framesRun;
}

void StartUp(const std::string& rom) {
    std::error_code error;
    machine::startDirectory = std::filesystem::current_path(error).string();
    if (error) machine::startDirectory = ".";
    host::ops.BeginFrame = BeginFrame;
    host::ops.EndFrame = EndFrame;
    host::ops.ClearScreen = ClearScreen;
    host::ops.ClearWindowArea = ClearWindowArea;
    host::ops.EnsureDrawableDepth = EnsureDrawableDepth;
    host::ops.LeaveFullScreen = LeaveFullScreen;
    host::ops.StartSound = StartSound;
    host::ops.StopSound = StopSound;
    host::ops.ReleaseZapperMouse = ReleaseZapperMouse;
    host::ops.ShowMessage = ShowHostMessage;
    platform::InstallCompression();
    // First, so that a signal during any start-up message is not lost.
    InstallSignalHandlers();
    LoadSettings(settings);
    ApplySettings();
    machine::InitMachine();

    mainWindow = new MainWindow();
    mainWindow->move(settings.windowLeft, settings.windowTop);
    mainWindow->resize(640, 480);
    RebuildRecentRomMenu();
    RebuildRecentDirectoryMenu();
    idleTimer = new QTimer(mainWindow);
    idleTimer->setTimerType(Qt::PreciseTimer);
    signalTimer = new QTimer(mainWindow);
    // The same slow timer looks for joysticks plugged in or unplugged while
    // the loop waits or a dialog shows.
    QObject::connect(signalTimer, &QTimer::timeout, signalTimer, [] {
        TerminationPending();
        HandleJoystickChanges();
    });
    signalTimer->start(250);

    CreateInput();
    CreateZapperMouse();
    CopyInputSettingsIn();
    AttachStoredJoysticks();
    platform::PrepareWake();
    platform::SetSoundDeviceWake(platform::WakeMainThread);
    if (CreateSoundOutput() != 0) platform::ShowMessageBox(mainWindow, TEXT_SOUND_FAILED, TEXT_ERROR);
    std::memcpy(video::customPalette, settings.customPalette, sizeof video::customPalette);
    presenter.integralScaling = settings.integralScaling;
    presenter.keepAspect = settings.keepAspect;
    presenter.stretch = settings.stretch;
    presenter.vsync = settings.vsync;
    SetUpDisplay(false, {});
    ppu::SetUpRenderer(display.bitsPerPixel);
    CreateIdleSurface();
    mainWindow->show();
    UpdateMenus();
    if (!rom.empty() && !terminateRequested) OpenChosenRom(std::filesystem::absolute(rom, error).string());
}

void ShutDown() {
    if (idleTimer != nullptr) idleTimer->stop();
    ReleaseIdleSurface();
    ReleaseDisplay();
    platform::SetSoundDeviceWake(nullptr);
    ReleaseSoundOutput();
    CopyInputSettingsOut();
    ReleaseInput();
    settings.timing = apu::soundSettings.timing;
    settings.stateSlot = snapshots::slotSettings.stateSlot;
    settings.autoAdvanceSlot = snapshots::slotSettings.autoAdvanceSlot;
    settings.integralScaling = presenter.integralScaling;
    settings.keepAspect = presenter.keepAspect;
    settings.stretch = presenter.stretch;
    settings.vsync = presenter.vsync;
    std::memcpy(settings.customPalette, video::customPalette, sizeof settings.customPalette);
    if (mainWindow != nullptr) {
        if (!display.fullScreen) {
            settings.windowLeft = mainWindow->pos().x();
            settings.windowTop = mainWindow->pos().y();
        }
        mainWindow->hide();
        delete mainWindow;
        mainWindow = nullptr;
        idleTimer = nullptr;
        signalTimer = nullptr;
    }
    delete signalNotifier;
    signalNotifier = nullptr;
    SaveSettings(settings);
    host::InstallDefaultHost();
}

void PacingStep() {
    // The fast-forward key: bursts of one drawn and ten undrawn frames, with
    // no pacing, for as long as the key is held. The key is read from the
    // window's events, so the events waiting are handled between bursts
    // (never inside one); a command among them that stops the game or quits
    // ends the bursts.
    while (FastForwarding()) {
        RunFrameAndPlay(CurrentTiming(), true);
        for (int i = 0; i < FAST_FORWARD_EXTRA; ++i) RunFrameAndPlay(CurrentTiming(), false);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (terminateRequested || quitRequested || !Running()) return;
    }
    const machine::Timing timing = CurrentTiming();
    const int32_t segment = AudioSegment(timing);
    if (rewinding && !RewindKeyHeld()) StopRewinding();
    if (segment == lastSegment) return;
    if (cursorShown && cursorCountdown != 0) {
        if (--cursorCountdown == 0) {
            cursorShown = false;
            // The Zapper's crosshair is the aim: it stays shown.
            if (mainWindow != nullptr && !zapper.mouseTaken) mainWindow->screen->setCursor(Qt::BlankCursor);
        }
    }
    extraFrames = segment - static_cast<int32_t>(sound::output.writeSegment);
    if (extraFrames < 0) extraFrames += 16;
    extraFrames = (extraFrames + apu::soundSettings.soundLead) & 15;
    lastSegment = segment;
    if (RewindKeyHeld()) return RewindStep(timing, 1 + extraFrames);
    RunFrameAndPlay(timing, true);
    for (int32_t i = 0; i < extraFrames; ++i) RunFrameAndPlay(timing, false);
}

bool MainLoopPass(bool wait) {
    const bool pumpWithoutBlocking = hasFocus || (Running() && settings.runInBackground);
    // Where the original polls, this loop waits for the next event or the
    // clock's next segment, so it never spins a core.
    bool block = !pumpWithoutBlocking;
    if (pumpWithoutBlocking && wait) {
        if (Running()) {
            block = !FastForwarding() && AudioSegment(CurrentTiming()) == lastSegment;
        } else {
            int idleWait = IdleScreenWait();
            block = idleWait > 0 || !settings.idleAnimation;
            if (idleWait > 0 && settings.idleAnimation) idleTimer->start(idleWait);
        }
    }
    if (block && wait) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    else QCoreApplication::processEvents(QEventLoop::AllEvents);
    idleTimer->stop();
    HandleJoystickChanges();
    if (terminateRequested && !quitRequested) CloseRequested();
    if (quitRequested) return false;
    if (Running()) PacingStep();
    else if (hasFocus) DrawIdleScreen();
    return true;
}

void MainLoop() {
    lastSegment = 0;
    while (MainLoopPass(true)) {
    }
}

void FocusGained() {
    hasFocus = true;
    if (settings.runInBackground && !dialogOpen) return;
    ExitMenuLoop();
}

void FocusLost() {
    hasFocus = false;
    platform::ReleaseAllKeys();
    if (settings.runInBackground && !dialogOpen && !display.fullScreen) return;
    EnterMenuLoop();
}

void ExitMenuLoop() {
    if (Running()) StartSound();
}

void EnterMenuLoop() {
    StopSound();
    if (!cursorShown) ShowPointer();
}

void PointerMoved(int x, int y) {
    static int lastX = -1;
    static int lastY = -1;
    if (x == lastX && y == lastY) return;
    if (display.fullScreen || cursorShown) return;
    lastX = x;
    lastY = y;
    ShowPointer();
}

void CloseRequested() {
    if (machine::gameLoaded) machine::CloseGame();
    quitRequested = true;
}

}  // namespace shell
