// The main window's menu commands, their checks and greying, the recent
// lists and the file dialogs.
#include <QAction>
#include <QMenu>

#include <cstring>
#include <filesystem>

#include "apu/registers.h"
#include "cheats/game_genie.h"
#include "machine/frame.h"
#include "core/host.h"
#include "input/ports.h"
#include "platform/desktop.h"
#include "platform/rom_archive.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/controller_dialog.h"
#include "shell/dialogs.h"
#include "shell/display.h"
#include "shell/game_genie_dialog.h"
#include "shell/idle_screen.h"
#include "shell/screenshots.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/sound_output.h"
#include "snapshots/movie.h"
#include "snapshots/save_state.h"
#include "video/palette.h"

namespace shell {
namespace {

bool Running() { return machine::gameLoaded && !machine::paused; }

void SetCheck(int id, bool checked) {
    if (QAction* action = mainWindow->Action(id)) action->setChecked(checked);
}

void SetEnabled(int id, bool enabled) {
    if (QAction* action = mainWindow->Action(id)) action->setEnabled(enabled);
}

void Toggle(int32_t& flag) { flag = flag ? 0 : 1; }

std::string DirectoryOf(const std::string& file) { return std::filesystem::path(file).parent_path().string(); }

void SetText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::strncpy(field, text.c_str(), size - 1);
}

// The same ROM dialog from a starting directory, with its filter captions.
void RomDialog(const std::string& directory, const char* filterCaption) {
    platform::FileDialogRequest request;
    request.title = TEXT_OPEN_ROM;
    request.directory = directory;
    request.filters = {{filterCaption, "*.nes"},
                       {"Archives (*.zip *.7z *.gz *.tgz *.tar *.tar.*)", "*.zip *.7z *.gz *.tgz *.tar *.tar.*"},
                       {"Tous Fic.", "*.*"}};
    request.mustExist = true;
    std::string file = platform::AskForFile(mainWindow, request);
    if (!file.empty()) OpenChosenRom(file);
}

std::string MoviesDirectory() { return machine::startDirectory + "/movies"; }

void PickMovieToRecord() {
    platform::FileDialogRequest request;
    request.title = TEXT_RECORD_MOVIE;
    request.directory = MoviesDirectory();
    request.filters = {{"Films NES  (*.nsm)", "*.nsm"}, {"Tous Fic.", "*.*"}};
    request.defaultExtension = "nsm";
    request.mustExist = false;
    std::string file = platform::AskForFile(mainWindow, request);
    if (!file.empty()) snapshots::StartRecording(file);
}

void PickMovieToPlay() {
    platform::FileDialogRequest request;
    request.title = TEXT_PLAY_MOVIE;
    request.directory = MoviesDirectory();
    request.filters = {{"NES Movies (*.nsm)", "*.nsm"}, {"All Files", "*.*"}};
    request.defaultExtension = "nsm";
    request.mustExist = true;
    std::string file = platform::AskForFile(mainWindow, request);
    if (!file.empty()) snapshots::PlayMovieCommand(file);
}

// The custom palette's file dialog: 0 when a file was read, -1 cancelled.
int OpenCustomPalette() {
    static std::string startingDirectory;
    if (startingDirectory.empty()) startingDirectory = machine::startDirectory;
    platform::FileDialogRequest request;
    request.title = "Open Palette...";
    request.directory = startingDirectory;
    request.filters = {{"Color Palettes (*.pal)", "*.pal"}, {"All Files", "*.*"}};
    request.mustExist = true;
    std::string file = platform::AskForFile(mainWindow, request);
    if (file.empty()) return -1;
    startingDirectory = DirectoryOf(file);
    // A file that cannot be read still counts: the previous colours stay.
    video::ReadPaletteFile(file);
    return 0;
}

void ChoosePalette(int choice) {
    settings.paletteChoice = choice;
    video::paletteSetting = choice;
    video::SelectPalette(choice);
    video::RefreshPaletteColours();
}

void RecreateSound() {
    ApplySettings();
    if (CreateSoundOutput() != 0)
        platform::ShowMessageBox(mainWindow, TEXT_SOUND_RECREATE_FAILED, TEXT_SOUND_RECREATE_CAPTION);
    apu::ResetSound();
    lastSegment = 0;
    if (Running()) StartSound();
}

void SetTiming(int32_t timing) {
    if (snapshots::movieActive) return;
    settings.timing = timing;
    settings.ntscViewport = timing == 0 ? 1 : 0;
    SizeWindow();
    ApplySettings();
    ReleaseSoundOutput();
    CreateSoundOutput();
    lastSegment = 0;
    if (Running()) StartSound();
}

void TogglePause() {
    machine::paused = !machine::paused;
    if (machine::paused) {
        video::SelectPalette(video::PALETTE_PAUSE);
        video::RefreshPaletteColours();
        StopSound();
        RunFrameAndPlay(CurrentTiming(), true);
        host::ops.ReleaseZapperMouse();
    } else {
        video::SelectPalette(settings.paletteChoice);
        video::RefreshPaletteColours();
        StartSound();
    }
    ClearScreen();
}

void OpenHelp(const std::string& target) { platform::OpenWithDesktop(target); }

// Copies back what the machine may have changed in its runtime copies.
void TakeRuntimeSettings() {
    settings.timing = apu::soundSettings.timing;
    settings.stateSlot = snapshots::slotSettings.stateSlot;
    settings.autoAdvanceSlot = snapshots::slotSettings.autoAdvanceSlot;
}

}  // namespace

int32_t LoadGameReported(const std::string& file) {
    const int32_t result = platform::LoadGameFile(file);
    const char* text = nullptr;
    switch (result) {
        case platform::ARCHIVE_DAMAGED: text = TEXT_ARCHIVE_DAMAGED; break;
        case platform::ARCHIVE_NO_IMAGE: text = TEXT_ARCHIVE_NO_IMAGE; break;
        case platform::ARCHIVE_TOO_LARGE: text = TEXT_ARCHIVE_TOO_LARGE; break;
        case platform::ARCHIVE_NO_TEMPORARY: text = TEXT_ARCHIVE_NO_TEMPORARY; break;
        default: break;
    }
    if (text != nullptr) platform::ShowMessageBox(mainWindow, text, TEXT_ERROR);
    return result;
}

void OpenChosenRom(const std::string& file) {
    if (machine::gameLoaded) machine::CloseGame();
    PushRecentRom(file);
    SetText(settings.lastDirectory, sizeof settings.lastDirectory, DirectoryOf(file));
    PushRecentDirectory(FieldText(settings.lastDirectory));
    LoadGameReported(file);
    lastSegment = 0;
    UpdateMenus();
}

void PushRecentRom(const std::string& path) {
    std::memmove(settings.recentRoms[1], settings.recentRoms[0], (RECENT_COUNT - 1) * RECENT_ENTRY_SIZE);
    SetText(settings.recentRoms[0], RECENT_ENTRY_SIZE, path);
    RebuildRecentRomMenu();
}

void PushRecentDirectory(const std::string& path) {
    std::string stored = path.substr(0, RECENT_ENTRY_SIZE - 1);
    for (int i = 0; i < RECENT_COUNT; ++i)
        if (FieldText(settings.recentDirectories[i]) == stored) return;
    std::memmove(settings.recentDirectories[1], settings.recentDirectories[0],
                 (RECENT_COUNT - 1) * RECENT_ENTRY_SIZE);
    SetText(settings.recentDirectories[0], RECENT_ENTRY_SIZE, path);
    RebuildRecentDirectoryMenu();
}

namespace {

void RebuildRecentMenu(QMenu* menu, char (*entries)[RECENT_ENTRY_SIZE], int firstId) {
    for (QAction* action : menu->actions()) {
        mainWindow->actions.erase(action->data().toInt());
        menu->removeAction(action);
        delete action;
    }
    for (int i = 0; i < RECENT_COUNT; ++i) {
        std::string path = FieldText(entries[i]);
        if (path.empty()) break;
        std::string label = "&" + std::to_string(i) + " " + path;
        QAction* action = menu->addAction(QString::fromStdString(label));
        const int id = firstId + i;
        action->setData(id);
        QObject::connect(action, &QAction::triggered, action, [id] { Command(id); });
        mainWindow->actions[id] = action;
    }
}

}  // namespace

void RebuildRecentRomMenu() {
    if (mainWindow != nullptr) RebuildRecentMenu(mainWindow->recentRomMenu, settings.recentRoms, CMD_RECENT_ROM);
}

void RebuildRecentDirectoryMenu() {
    if (mainWindow != nullptr)
        RebuildRecentMenu(mainWindow->recentDirectoryMenu, settings.recentDirectories, CMD_RECENT_DIRECTORY);
}

void UpdateMenus(int menuIndex) {
    if (mainWindow == nullptr) return;
    const bool game = machine::gameLoaded;
    const bool movie = snapshots::movieActive;
    if (menuIndex == -1 || menuIndex == 0) {
        SetEnabled(CMD_CLOSE_ROM, game);
        SetEnabled(CMD_PLAY_MOVIE, game && !movie);
        SetEnabled(CMD_RECORD_MOVIE, game && !movie);
        SetEnabled(CMD_STOP_MOVIE, movie);
        SetEnabled(CMD_SCREENSHOT, game);
    }
    if (menuIndex == -1 || menuIndex == 1) {
        SetEnabled(CMD_RESET, game);
        SetEnabled(CMD_PAUSE, game);
        SetCheck(CMD_PAUSE, machine::paused);
        SetEnabled(CMD_FRAME_ADVANCE, game);
        SetCheck(CMD_NTSC, apu::soundSettings.timing == 0);
        SetCheck(CMD_PAL, apu::soundSettings.timing == 1);
        SetEnabled(CMD_SAVE_STATE, game);
        SetEnabled(CMD_LOAD_STATE, game);
        for (int slot = 0; slot < 10; ++slot) SetCheck(SlotCommand(slot), snapshots::slotSettings.stateSlot == slot);
        SetCheck(CMD_AUTO_ADVANCE_SLOT, snapshots::slotSettings.autoAdvanceSlot != 0);
    }
    if (menuIndex == -1 || menuIndex == 2) {
        SetCheck(CMD_SCALE_NORMAL, settings.windowScale == 0);
        SetCheck(CMD_SCALE_DOUBLE, settings.windowScale == 1);
        SetCheck(CMD_SCALE_TRIPLE, settings.windowScale == 2);
        SetCheck(CMD_PANORAMIC, settings.panoramic);
        SetCheck(CMD_SPRITE_LAYER, settings.showSpriteLayer);
        SetCheck(CMD_BACKGROUND_LAYER, settings.showBackgroundLayer);
        SetCheck(CMD_SPRITE_LIMIT, settings.spriteLimit);
        SetCheck(CMD_NTSC_VIEWPORT, settings.ntscViewport);
        SetCheck(CMD_PALETTE_DEFAULT, settings.paletteChoice == 0);
        SetCheck(CMD_PALETTE_ALTERNATIVE, settings.paletteChoice == 1);
        SetCheck(CMD_PALETTE_CUSTOM, settings.paletteChoice == 2);
        SetCheck(CMD_SOUND_ENABLED, settings.soundEnabled);
        SetCheck(CMD_STEREO, settings.stereo);
        SetCheck(CMD_ORIGINAL_SYNTHESIS, settings.originalSynthesis);
        SetCheck(CMD_SQUARE1, settings.square1Enabled);
        SetCheck(CMD_SQUARE2, settings.square2Enabled);
        SetCheck(CMD_TRIANGLE, settings.triangleEnabled);
        SetCheck(CMD_NOISE, settings.noiseEnabled);
        SetCheck(CMD_DMC, settings.dmcEnabled);
        SetCheck(CMD_ZAPPER, input::zapperEnabled);
        SetCheck(CMD_RUN_IN_BACKGROUND, settings.runInBackground);
        SetCheck(CMD_IDLE_ANIMATION, settings.idleAnimation);
        SetEnabled(CMD_FULL_SCREEN, game);
    }
}

void Command(int id) {
    if (mainWindow == nullptr) return;
    TakeRuntimeSettings();
    const bool movie = snapshots::movieActive;
    const machine::Timing timing = CurrentTiming();
    if (id >= CMD_RECENT_ROM && id < CMD_RECENT_ROM + RECENT_COUNT) {
        std::string path = FieldText(settings.recentRoms[id - CMD_RECENT_ROM]);
        if (machine::gameLoaded) machine::CloseGame();
        if (!path.empty()) LoadGameReported(path);
        lastSegment = 0;
    } else if (id >= CMD_RECENT_DIRECTORY && id < CMD_RECENT_DIRECTORY + RECENT_COUNT) {
        dialogOpen = true;
        RomDialog(FieldText(settings.recentDirectories[id - CMD_RECENT_DIRECTORY]), "ROMs NES (*.nes)");
        dialogOpen = false;
    } else if (id >= CMD_SLOT_1 && id < CMD_SLOT_1 + 9) {
        snapshots::SelectSlot(id - CMD_SLOT_1 + 1);
    } else {
        switch (id) {
            case CMD_OPEN_ROM:
                dialogOpen = true;
                RomDialog(FieldText(settings.lastDirectory), "NES ROMs (*.nes)");
                dialogOpen = false;
                break;
            case CMD_CLOSE_ROM:
                if (machine::gameLoaded) machine::CloseGame();
                break;
            case CMD_PLAY_MOVIE:
                if (!machine::gameLoaded || movie) break;
                dialogOpen = true;
                PickMovieToPlay();
                video::RefreshPaletteColours();
                dialogOpen = false;
                break;
            case CMD_RECORD_MOVIE:
                if (!machine::gameLoaded || movie) break;
                dialogOpen = true;
                PickMovieToRecord();
                dialogOpen = false;
                break;
            case CMD_STOP_MOVIE:
                snapshots::StopMovie();
                break;
            case CMD_SCREENSHOT:
                // Paused, in full screen and during a movie too; the game runs on.
                if (machine::gameLoaded && TakeScreenshot().empty())
                    platform::ShowMessageBox(mainWindow, TEXT_SCREENSHOT_FAILED, TEXT_ERROR);
                break;
            case CMD_QUIT:
                CloseRequested();
                break;
            case CMD_RESET:
                if (movie || !machine::gameLoaded) break;
                machine::ResetGame();
                machine::paused = true;
                TogglePause();
                break;
            case CMD_PAUSE:
                if (machine::gameLoaded) TogglePause();
                break;
            case CMD_FRAME_ADVANCE:
                if (!machine::gameLoaded) break;
                StopSound();
                machine::paused = true;
                video::SelectPalette(settings.paletteChoice);
                video::RefreshPaletteColours();
                // PAL advances by one PAL frame as NTSC does by an NTSC frame.
                RunFrameAndPlay(timing, true);
                break;
            case CMD_NTSC:
                SetTiming(0);
                break;
            case CMD_PAL:
                SetTiming(1);
                break;
            case CMD_SAVE_STATE:
                if (movie || !machine::gameLoaded) break;
                snapshots::SaveStateCommand();
                break;
            case CMD_LOAD_STATE:
                if (movie || !machine::gameLoaded) break;
                snapshots::LoadStateCommand();
                break;
            case CMD_SLOT_0:
                snapshots::SelectSlot(0);
                break;
            case CMD_AUTO_ADVANCE_SLOT:
                Toggle(snapshots::slotSettings.autoAdvanceSlot);
                break;
            case CMD_BACKGROUND_LAYER:
                Toggle(settings.showBackgroundLayer);
                break;
            case CMD_SPRITE_LAYER:
                Toggle(settings.showSpriteLayer);
                break;
            case CMD_VIDEO_PREFERENCES:
                if (display.fullScreen) break;
                dialogOpen = true;
                VideoPreferencesDialog();
                dialogOpen = false;
                // The main window gets its focus back only after the dialog
                // has gone, too late to restart the sound itself.
                if (Running()) StartSound();
                SizeWindow();
                ClearScreen();
                break;
            case CMD_SCALE_NORMAL:
            case CMD_SCALE_DOUBLE:
            case CMD_SCALE_TRIPLE:
                settings.windowScale = id - CMD_SCALE_NORMAL;
                SizeWindow();
                CreateIdleSurface();
                break;
            case CMD_PANORAMIC:
                Toggle(settings.panoramic);
                SizeWindow();
                break;
            case CMD_FULL_SCREEN:
                if (!machine::gameLoaded) break;
                StopSound();
                SwitchDisplayMode(!display.fullScreen);
                if (Running()) StartSound();
                break;
            case CMD_SPRITE_LIMIT:
                if (!movie) Toggle(settings.spriteLimit);
                break;
            case CMD_NTSC_VIEWPORT:
                Toggle(settings.ntscViewport);
                SizeWindow();
                break;
            case CMD_PALETTE_DEFAULT:
                ChoosePalette(video::PALETTE_DEFAULT);
                break;
            case CMD_PALETTE_ALTERNATIVE:
                ChoosePalette(video::PALETTE_ALTERNATIVE);
                break;
            case CMD_PALETTE_CUSTOM:
                dialogOpen = true;
                if (OpenCustomPalette() == 0) ChoosePalette(video::PALETTE_CUSTOM);
                dialogOpen = false;
                break;
            case CMD_SOUND_ENABLED:
                Toggle(settings.soundEnabled);
                if (!settings.soundEnabled) ClearSoundBuffer();
                break;
            case CMD_STEREO:
                Toggle(settings.stereo);
                RecreateSound();
                break;
            case CMD_ORIGINAL_SYNTHESIS:
                // Heard from the next chunk; the clean mixer starts from
                // silence when it is chosen again.
                Toggle(settings.originalSynthesis);
                break;
            case CMD_AUDIO_PREFERENCES:
                if (movie || display.fullScreen) break;
                dialogOpen = true;
                AudioPreferencesDialog();
                dialogOpen = false;
                RecreateSound();
                break;
            case CMD_SQUARE1:
                Toggle(settings.square1Enabled);
                break;
            case CMD_SQUARE2:
                Toggle(settings.square2Enabled);
                break;
            case CMD_TRIANGLE:
                Toggle(settings.triangleEnabled);
                break;
            case CMD_NOISE:
                Toggle(settings.noiseEnabled);
                break;
            case CMD_DMC:
                if (!movie) Toggle(settings.dmcEnabled);
                break;
            case CMD_PLAYER1_CONTROLS:
            case CMD_PLAYER2_CONTROLS:
                if (movie || display.fullScreen) break;
                dialogOpen = true;
                ControllerDialog(id == CMD_PLAYER1_CONTROLS ? 0 : 1);
                PopInputWindow();
                dialogOpen = false;
                if (Running()) StartSound();
                break;
            case CMD_ZAPPER:
                Toggle(settings.zapperEnabled);
                break;
            case CMD_IDLE_ANIMATION:
                Toggle(settings.idleAnimation);
                break;
            case CMD_RUN_IN_BACKGROUND:
                Toggle(settings.runInBackground);
                break;
            case CMD_GAME_GENIE:
                if (movie || display.fullScreen) break;
                dialogOpen = true;
                StopSound();
                GameGenieDialog();
                if (machine::gameLoaded) cheats::ApplyCodes();
                if (Running()) StartSound();
                dialogOpen = false;
                break;
            case CMD_WEB_SITE:
                OpenHelp(WEB_ADDRESS);
                break;
            case CMD_README:
                OpenHelp(machine::startDirectory + "/readme.htm");
                break;
            case CMD_FAQ:
                OpenHelp(machine::startDirectory + "/faq.htm");
                break;
            case CMD_MAIL:
                OpenHelp(MAIL_ADDRESS);
                break;
            case CMD_ABOUT:
                if (display.fullScreen) break;
                dialogOpen = true;
                AboutBox();
                dialogOpen = false;
                if (Running()) StartSound();
                break;
            default:
                break;
        }
    }
    TakeRuntimeSettings();
    ApplySettings();
    UpdateMenus();
}

}  // namespace shell
