// The main window's menu commands, their checks and greying, the recent
// lists and the file dialogs.
#include <QAction>
#include <QMenu>

#include <cstring>
#include <filesystem>

#include "apu/clean_synthesis.h"
#include "apu/registers.h"
#include "cheats/game_genie.h"
#include "machine/frame.h"
#include "core/host.h"
#include "input/ports.h"
#include "platform/desktop.h"
#include "platform/keyboard.h"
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
#include "snapshots/rewind.h"
#include "snapshots/save_state.h"
#include "video/palette.h"

namespace shell {
namespace {

// True only with a game loaded and not paused; every place that restarts the sound after a dialog,
// a display switch or a timing change asks this first.
bool Running() { return machine::gameLoaded && !machine::paused; }

// An id with no action in the main window is skipped, so these helpers never fail on a command the
// menus lack.
void SetCheck(int id, bool checked) {
    if (QAction* action = mainWindow->Action(id)) action->setChecked(checked);
}

void SetEnabled(int id, bool enabled) {
    if (QAction* action = mainWindow->Action(id)) action->setEnabled(enabled);
}

// Any nonzero value becomes 0 and zero becomes 1, so a flag stored as 2 turns off on its first
// toggle.
void Toggle(int32_t& flag) { flag = flag ? 0 : 1; }

// A bare file name has no parent, so it gives an empty directory.
std::string DirectoryOf(const std::string& file) { return std::filesystem::path(file).parent_path().string(); }

// Zeroing the whole field first covers strncpy's missing terminator when the text is too long: a
// 300-character path in a 256-byte field keeps 255 characters and a final zero.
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
    // A cancelled dialog returns an empty name, and nothing is opened or closed.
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
    // Remembered across calls: it starts at the program's start directory on first use and then
    // follows the directory of each palette file chosen.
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

// The choice goes both to the saved settings and to the video module, then is selected and
// refreshed so the colours change at once.
void ChoosePalette(int choice) {
    settings.paletteChoice = choice;
    video::paletteSetting = choice;
    video::SelectPalette(choice);
    video::RefreshPaletteColours();
}

// Settings are applied before the output is created so it opens with them; a failure is reported,
// yet the sound is still reset and restarted when the game runs.
void RecreateSound() {
    ApplySettings();
    if (CreateSoundOutput() != 0)
        platform::ShowMessageBox(mainWindow, TEXT_SOUND_RECREATE_FAILED, TEXT_SOUND_RECREATE_CAPTION);
    apu::ResetSound();
    lastSegment = 0;
    if (Running()) StartSound();
}

void SetTiming(int32_t timing) {
    // Refused while a movie is active. The NTSC viewport follows the timing: 0 (NTSC) turns it on,
    // 1 (PAL) turns it off. The sound output is released and created anew for the new rate.
    if (snapshots::movieActive) return;
    // The frames kept were run in the other timing.
    if (timing != settings.timing) snapshots::ClearRewindHistory();
    settings.timing = timing;
    settings.ntscViewport = timing == 0 ? 1 : 0;
    SizeWindow();
    ApplySettings();
    ReleaseSoundOutput();
    CreateSoundOutput();
    lastSegment = 0;
    if (Running()) StartSound();
}

// Pausing selects the pause palette, stops the sound, runs one frame through RunFrameAndPlay and
// releases the zapper's mouse; resuming restores the chosen palette and the sound. The screen is
// cleared either way.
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
    // Command calls this before and after each handler, so ApplySettings later writes back the
    // values the handler or the machine left, not stale ones.
    settings.timing = apu::soundSettings.timing;
    settings.stateSlot = snapshots::slotSettings.stateSlot;
    settings.autoAdvanceSlot = snapshots::slotSettings.autoAdvanceSlot;
}

}  // namespace

// Only the four archive errors get a message box; any other result, success or not, is only
// returned to the caller.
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

// The current game is closed before the new one loads; the file and its directory enter the recent
// lists first, so they are kept even when loading fails. The directory is pushed as stored in the
// field, already cut to the field's size.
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
    // memmove because source and destination overlap: every entry moves down one and the last is
    // dropped. There is no duplicate check, so opening the same ROM twice lists it twice.
    std::memmove(settings.recentRoms[1], settings.recentRoms[0], (RECENT_COUNT - 1) * RECENT_ENTRY_SIZE);
    SetText(settings.recentRoms[0], RECENT_ENTRY_SIZE, path);
    RebuildRecentRomMenu();
}

void PushRecentDirectory(const std::string& path) {
    // Compared in its truncated form so that a long path matches its stored copy; a directory
    // already listed leaves both the list and the menu unchanged, without moving it to the top.
    std::string stored = path.substr(0, RECENT_ENTRY_SIZE - 1);
    for (int i = 0; i < RECENT_COUNT; ++i)
        if (FieldText(settings.recentDirectories[i]) == stored) return;
    std::memmove(settings.recentDirectories[1], settings.recentDirectories[0],
                 (RECENT_COUNT - 1) * RECENT_ENTRY_SIZE);
    SetText(settings.recentDirectories[0], RECENT_ENTRY_SIZE, path);
    RebuildRecentDirectoryMenu();
}

namespace {

// Each old action's id leaves mainWindow->actions before the action is deleted, so the id map
// never points at a freed action.
void RebuildRecentMenu(QMenu* menu, char (*entries)[RECENT_ENTRY_SIZE], int firstId) {
    for (QAction* action : menu->actions()) {
        mainWindow->actions.erase(action->data().toInt());
        menu->removeAction(action);
        delete action;
    }
    for (int i = 0; i < RECENT_COUNT; ++i) {
        std::string path = FieldText(entries[i]);
        // Entries fill from the front, so the first empty one ends the list.
        if (path.empty()) break;
        // The "&" plus index makes the digit the item's keyboard accelerator, e.g. "&2
        // /roms/x.nes" for the third entry.
        std::string label = "&" + std::to_string(i) + " " + path;
        QAction* action = menu->addAction(QString::fromStdString(label));
        // The handler gets its index back as id minus firstId.
        const int id = firstId + i;
        action->setData(id);
        QObject::connect(action, &QAction::triggered, action, [id] { Command(id); });
        mainWindow->actions[id] = action;
    }
}

}  // namespace

void RebuildRecentRomMenu() {
    // Does nothing before the main window exists.
    if (mainWindow != nullptr) RebuildRecentMenu(mainWindow->recentRomMenu, settings.recentRoms, CMD_RECENT_ROM);
}

void RebuildRecentDirectoryMenu() {
    if (mainWindow != nullptr)
        RebuildRecentMenu(mainWindow->recentDirectoryMenu, settings.recentDirectories, CMD_RECENT_DIRECTORY);
}

namespace {

// The rewind command's caption with its key in the menu's key column; the
// key is held rather than pressed, so it is no shortcut of the action.
QString RewindCaption(uint8_t key) {
    return QString::fromUtf8("Retour arri\u00e8re\t") + QString::fromStdString(platform::KeyName(key));
}

}  // namespace

void UpdateMenus(int menuIndex) {
    // menuIndex -1 refreshes every group; 0, 1 and 2 each refresh only their own group.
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
        // Of the ten slot items, only the one matching the current state slot is checked.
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
        SetEnabled(CMD_REWIND, RewindAllowed());
        // Rewritten on every refresh, so a rewind key changed in the preferences shows at once.
        if (QAction* rewind = mainWindow->Action(CMD_REWIND))
            rewind->setText(RewindCaption(ReadRewindPreferences(settings.rewindOptions).rewindKey));
    }
}

namespace {

// The commands' handlers, each given the id it was chosen by. Command copies
// the machine's runtime settings back before one runs, and applies the
// settings and refreshes the menus after.

void OpenRecentRom(int id) {
    // The entry index is id minus CMD_RECENT_ROM: the third item, CMD_RECENT_ROM + 2, reads
    // recentRoms[2]. Unlike OpenChosenRom, this leaves the recent lists in their order; an empty
    // entry only closes the current game.
    std::string path = FieldText(settings.recentRoms[id - CMD_RECENT_ROM]);
    if (machine::gameLoaded) machine::CloseGame();
    if (!path.empty()) LoadGameReported(path);
    lastSegment = 0;
}

void BrowseRecentDirectory(int id) {
    // dialogOpen is set for as long as each modal dialog is on screen and cleared right after.
    dialogOpen = true;
    RomDialog(FieldText(settings.recentDirectories[id - CMD_RECENT_DIRECTORY]), "ROMs NES (*.nes)");
    dialogOpen = false;
}

void OpenRom(int) {
    dialogOpen = true;
    RomDialog(FieldText(settings.lastDirectory), "NES ROMs (*.nes)");
    dialogOpen = false;
}

void CloseRom(int) {
    if (machine::gameLoaded) machine::CloseGame();
}

void PlayMovie(int) {
    // The same rules that grey the menu item are checked again here.
    if (!machine::gameLoaded || snapshots::movieActive) return;
    dialogOpen = true;
    PickMovieToPlay();
    video::RefreshPaletteColours();
    dialogOpen = false;
}

void RecordMovie(int) {
    if (!machine::gameLoaded || snapshots::movieActive) return;
    dialogOpen = true;
    PickMovieToRecord();
    dialogOpen = false;
}

void StopMovie(int) { snapshots::StopMovie(); }

// Paused, in full screen and during a movie too; the game runs on.
void SaveScreenshot(int) {
    if (machine::gameLoaded && TakeScreenshot().empty())
        platform::ShowMessageBox(mainWindow, TEXT_SCREENSHOT_FAILED, TEXT_ERROR);
}

void Quit(int) { CloseRequested(); }

void Reset(int) {
    // Setting paused and then toggling always ends unpaused: the chosen palette is restored and
    // the sound started, even if the game was paused before the reset.
    if (snapshots::movieActive || !machine::gameLoaded) return;
    machine::ResetGame();
    machine::paused = true;
    TogglePause();
}

void Pause(int) {
    if (machine::gameLoaded) TogglePause();
}

void AdvanceFrame(int) {
    // The game is left paused but with the chosen palette rather than the pause palette, so the
    // advanced frame shows in its real colours.
    const machine::Timing timing = CurrentTiming();
    if (!machine::gameLoaded) return;
    StopSound();
    machine::paused = true;
    video::SelectPalette(settings.paletteChoice);
    video::RefreshPaletteColours();
    // PAL advances by one PAL frame as NTSC does by an NTSC frame.
    RunFrameAndPlay(timing, true);
}

void ChooseNtsc(int) { SetTiming(0); }

void ChoosePal(int) { SetTiming(1); }

void SaveState(int) {
    if (snapshots::movieActive || !machine::gameLoaded) return;
    snapshots::SaveStateCommand();
}

void LoadState(int) {
    if (snapshots::movieActive || !machine::gameLoaded) return;
    snapshots::LoadStateCommand();
}

// Slot 0's id is not next to those of slots 1-9.
void SelectStateSlot(int id) { snapshots::SelectSlot(id == CMD_SLOT_0 ? 0 : id - CMD_SLOT_1 + 1); }

void ToggleAutoAdvance(int) { Toggle(snapshots::slotSettings.autoAdvanceSlot); }

// The options that only flip their flag; ApplySettings hands them on.
template <int32_t Settings::*option>
void ToggleOption(int) {
    // One instance per pointer to member, so each flag gets its own handler in the table.
    Toggle(settings.*option);
}

// Options left as they are while a movie records or plays.
template <int32_t Settings::*option>
void ToggleOptionOutsideMovie(int) {
    if (!snapshots::movieActive) Toggle(settings.*option);
}

// From the menu: one second back, as far as the history reaches; the sound
// glides from where it was to the game's there.
void RewindOneSecond(int) {
    // One second is FramesPerSecond(timing) frames; the loop stops early once RewindFrame reports
    // that no older frame is left. The clean synthesis is held for the whole loop and resumed and
    // rejoined only after it.
    if (!RewindAllowed()) return;
    const machine::Timing timing = CurrentTiming();
    apu::HoldCleanSynthesis();
    for (int frame = 0; frame < machine::FramesPerSecond(timing); ++frame)
        if (!snapshots::RewindFrame(timing)) break;
    apu::ResumeHeldCleanSynthesis();
    apu::RejoinCleanSynthesis();
}

// A dialog shown in a window only: false in full screen, where it is not
// shown. The main window gets its focus back only after the dialog has gone,
// too late to restart the sound itself, so this does.
bool ShowWindowedDialog(void (*dialog)()) {
    if (display.fullScreen) return false;
    dialogOpen = true;
    dialog();
    dialogOpen = false;
    if (Running()) StartSound();
    return true;
}

void EditRewindPreferences(int) { ShowWindowedDialog(RewindPreferencesDialog); }

void EditVideoPreferences(int) {
    // The window is sized and cleared only when the dialog was shown.
    if (!ShowWindowedDialog(VideoPreferencesDialog)) return;
    SizeWindow();
    ClearScreen();
}

void ChooseWindowScale(int id) {
    // The offset from CMD_SCALE_NORMAL is the scale: normal 0, double 1, triple 2, as UpdateMenus
    // checks them. The idle surface is made again at the new size.
    settings.windowScale = id - CMD_SCALE_NORMAL;
    SizeWindow();
    CreateIdleSurface();
}

void TogglePanoramic(int) {
    Toggle(settings.panoramic);
    SizeWindow();
}

void ToggleFullScreen(int) {
    // Only with a game loaded; the sound is stopped across the display switch and restarted only
    // if the game runs.
    if (!machine::gameLoaded) return;
    StopSound();
    SwitchDisplayMode(!display.fullScreen);
    if (Running()) StartSound();
}

void ToggleNtscViewport(int) {
    Toggle(settings.ntscViewport);
    SizeWindow();
}

void ChooseDefaultPalette(int) { ChoosePalette(video::PALETTE_DEFAULT); }

void ChooseAlternativePalette(int) { ChoosePalette(video::PALETTE_ALTERNATIVE); }

void ChooseCustomPalette(int) {
    dialogOpen = true;
    // The custom palette is selected only when a file was chosen; a cancel keeps the previous
    // choice.
    if (OpenCustomPalette() == 0) ChoosePalette(video::PALETTE_CUSTOM);
    dialogOpen = false;
}

void ToggleSound(int) {
    Toggle(settings.soundEnabled);
    // Turning the sound off also empties the sound buffer.
    if (!settings.soundEnabled) ClearSoundBuffer();
}

void ToggleStereo(int) {
    Toggle(settings.stereo);
    RecreateSound();
}

void EditAudioPreferences(int) {
    // Refused during a movie or in full screen; the sound is recreated after the dialog so the new
    // audio preferences take effect.
    if (snapshots::movieActive || display.fullScreen) return;
    dialogOpen = true;
    AudioPreferencesDialog();
    dialogOpen = false;
    RecreateSound();
}

void EditControls(int id) {
    if (snapshots::movieActive || display.fullScreen) return;
    dialogOpen = true;
    // The controller dialog leaves its window pushed as the input window; the pop here pairs with
    // that push.
    ControllerDialog(id == CMD_PLAYER1_CONTROLS ? 0 : 1);
    PopInputWindow();
    dialogOpen = false;
    if (Running()) StartSound();
}

void EditGameGenieCodes(int) {
    if (snapshots::movieActive || display.fullScreen) return;
    dialogOpen = true;
    // The sound stays stopped while the codes are edited; the codes are applied only with a game
    // loaded.
    StopSound();
    GameGenieDialog();
    if (machine::gameLoaded) cheats::ApplyCodes();
    if (Running()) StartSound();
    dialogOpen = false;
}

void OpenWebSite(int) { OpenHelp(WEB_ADDRESS); }

void OpenReadme(int) { OpenHelp(machine::startDirectory + "/readme.htm"); }

void OpenFaq(int) { OpenHelp(machine::startDirectory + "/faq.htm"); }

void WriteMail(int) { OpenHelp(MAIL_ADDRESS); }

void ShowAbout(int) { ShowWindowedDialog(AboutBox); }

using CommandHandler = void (*)(int id);

// The ids from `first` to `first + count - 1` run `handler`.
struct CommandEntry {
    int first;
    CommandHandler handler;
    int count = 1;
};

// Entries with a count cover a range of ids: the recent lists, the nine slots 1-9 and the window
// scales. EntriesApart checks at compile time that no two ranges share an id.
constexpr CommandEntry COMMANDS[] = {
    {CMD_RECENT_ROM,          OpenRecentRom,          RECENT_COUNT},
    {CMD_RECENT_DIRECTORY,    BrowseRecentDirectory,  RECENT_COUNT},
    {CMD_OPEN_ROM,            OpenRom},
    {CMD_CLOSE_ROM,           CloseRom},
    {CMD_PLAY_MOVIE,          PlayMovie},
    {CMD_RECORD_MOVIE,        RecordMovie},
    {CMD_STOP_MOVIE,          StopMovie},
    {CMD_SCREENSHOT,          SaveScreenshot},
    {CMD_QUIT,                Quit},
    {CMD_RESET,               Reset},
    {CMD_PAUSE,               Pause},
    {CMD_FRAME_ADVANCE,       AdvanceFrame},
    {CMD_NTSC,                ChooseNtsc},
    {CMD_PAL,                 ChoosePal},
    {CMD_SAVE_STATE,          SaveState},
    {CMD_LOAD_STATE,          LoadState},
    {CMD_SLOT_1,              SelectStateSlot,        9},  // slots 1-9
    {CMD_SLOT_0,              SelectStateSlot},
    {CMD_AUTO_ADVANCE_SLOT,   ToggleAutoAdvance},
    {CMD_BACKGROUND_LAYER,    ToggleOption<&Settings::showBackgroundLayer>},
    {CMD_SPRITE_LAYER,        ToggleOption<&Settings::showSpriteLayer>},
    {CMD_VIDEO_PREFERENCES,   EditVideoPreferences},
    {CMD_SCALE_NORMAL,        ChooseWindowScale,      WINDOW_SCALE_COUNT},
    {CMD_PANORAMIC,           TogglePanoramic},
    {CMD_FULL_SCREEN,         ToggleFullScreen},
    {CMD_SPRITE_LIMIT,        ToggleOptionOutsideMovie<&Settings::spriteLimit>},
    {CMD_NTSC_VIEWPORT,       ToggleNtscViewport},
    {CMD_PALETTE_DEFAULT,     ChooseDefaultPalette},
    {CMD_PALETTE_ALTERNATIVE, ChooseAlternativePalette},
    {CMD_PALETTE_CUSTOM,      ChooseCustomPalette},
    {CMD_SOUND_ENABLED,       ToggleSound},
    {CMD_STEREO,              ToggleStereo},
    // Heard from the next chunk; the clean mixer starts from silence when it
    // is chosen again.
    {CMD_ORIGINAL_SYNTHESIS,  ToggleOption<&Settings::originalSynthesis>},
    {CMD_AUDIO_PREFERENCES,   EditAudioPreferences},
    {CMD_SQUARE1,             ToggleOption<&Settings::square1Enabled>},
    {CMD_SQUARE2,             ToggleOption<&Settings::square2Enabled>},
    {CMD_TRIANGLE,            ToggleOption<&Settings::triangleEnabled>},
    {CMD_NOISE,               ToggleOption<&Settings::noiseEnabled>},
    {CMD_DMC,                 ToggleOptionOutsideMovie<&Settings::dmcEnabled>},
    {CMD_PLAYER1_CONTROLS,    EditControls},
    {CMD_PLAYER2_CONTROLS,    EditControls},
    {CMD_ZAPPER,              ToggleOption<&Settings::zapperEnabled>},
    {CMD_IDLE_ANIMATION,      ToggleOption<&Settings::idleAnimation>},
    {CMD_RUN_IN_BACKGROUND,   ToggleOption<&Settings::runInBackground>},
    {CMD_GAME_GENIE,          EditGameGenieCodes},
    {CMD_REWIND,              RewindOneSecond},
    {CMD_REWIND_PREFERENCES,  EditRewindPreferences},
    {CMD_WEB_SITE,            OpenWebSite},
    {CMD_README,              OpenReadme},
    {CMD_FAQ,                 OpenFaq},
    {CMD_MAIL,                WriteMail},
    {CMD_ABOUT,               ShowAbout},
};

// No id falls in two entries, so the first entry found is the only one.
constexpr bool EntriesApart() {
    // Two ranges [first, first + count) overlap when each starts before the other ends: {10, 3}
    // and {12, 1} give 10 < 13 and 12 < 13, so the check fails.
    for (const CommandEntry& a : COMMANDS)
        for (const CommandEntry& b : COMMANDS)
            if (&a != &b && a.first < b.first + b.count && b.first < a.first + a.count) return false;
    return true;
}
static_assert(EntriesApart());

// The handler of `id`, or nullptr for an id no command has.
CommandHandler FindCommand(int id) {
    // Written as id - first < count, so an id below first never matches.
    for (const CommandEntry& entry : COMMANDS)
        if (id >= entry.first && id - entry.first < entry.count) return entry.handler;
    return nullptr;
}

}  // namespace

void Command(int id) {
    // Nothing runs before the main window exists. An id with no handler still applies the settings
    // and refreshes the menus.
    if (mainWindow == nullptr) return;
    TakeRuntimeSettings();
    if (CommandHandler handler = FindCommand(id)) handler(id);
    TakeRuntimeSettings();
    ApplySettings();
    UpdateMenus();
}

}  // namespace shell
