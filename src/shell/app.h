// The desktop program: its state, start-up and shut-down, the main loop and
// the menu commands.
#pragma once
#include <cstdint>
#include <string>

#include "machine/frame.h"

namespace shell {

class MainWindow;

// Shell state, process-wide for the whole run.
extern MainWindow* mainWindow;
extern bool hasFocus;
extern bool dialogOpen;
extern bool quitRequested;
extern bool cursorShown;
extern int32_t cursorCountdown;
// Main-loop state.
extern int32_t lastSegment;
extern int32_t extraFrames;
// Frames run since start (drawn and undrawn), for tests and measurements.
extern uint64_t framesRun;
// The rewind key is held and the game goes back a frame per frame.
extern bool rewinding;

constexpr int32_t FAST_FORWARD_EXTRA = 10;
constexpr int32_t CURSOR_FRAMES = 60;

// The program's texts.
constexpr char TEXT_ERROR[] = "Erreur";
constexpr char TEXT_TITLE[] = "Quivela!";
constexpr char TEXT_OPEN_ROM[] = "Ouvrir une ROM...";
constexpr char TEXT_PLAY_MOVIE[] = "Ouvrir un Film NES...";
constexpr char TEXT_RECORD_MOVIE[] = "Enregistrer un Film NES...";
constexpr char TEXT_BAD_STATE[] = "Ce fichier n'est pas un format d'Etat valide pour Quivela v0.6.2b+.";
constexpr char TEXT_INPUT_FAILED[] = "L'initialisation de mat\u00e9riel d'entr\u00e9e a \u00e9chou\u00e9.";
constexpr char TEXT_SOUND_FAILED[] = "L'initialisation du mat\u00e9riel audio a \u00e9chou\u00e9.";
constexpr char TEXT_JOYSTICK1_FAILED[] =
    "L'initialisation du p\u00e9riph\u00e9rique contr\u00f4leur du Joueur 1 a \u00e9chou\u00e9.";
constexpr char TEXT_JOYSTICK2_FAILED[] =
    "L'initialisation du p\u00e9riph\u00e9rique contr\u00f4leur du Joueur 2 a \u00e9chou\u00e9.";
constexpr char TEXT_SOUND_RECREATE_FAILED[] = "Initialization of sound hardware has failed.";
constexpr char TEXT_SOUND_RECREATE_CAPTION[] = "Initialization Error";
constexpr char TEXT_ARCHIVE_DAMAGED[] = "Cette archive est endommag\u00e9e ou illisible.";
constexpr char TEXT_ARCHIVE_NO_IMAGE[] = "Cette archive ne contient aucune image NES (.nes).";
constexpr char TEXT_ARCHIVE_TOO_LARGE[] = "L'image de cette archive est trop grande pour une image NES.";
constexpr char TEXT_ARCHIVE_NO_TEMPORARY[] = "L'image de cette archive n'a pas pu \u00eatre extraite.";
constexpr char TEXT_SCREENSHOT_FAILED[] = "La capture d'\u00e9cran n'a pas pu \u00eatre \u00e9crite.";
// The project's own addresses, opened by the help commands.
constexpr char WEB_ADDRESS[] = "https://quivela.org/";
constexpr char MAIL_ADDRESS[] = "mailto:feedback@quivela.org";

// Start-up in the order of the program's entry; the window is shown. The
// QApplication exists already. `rom`, when not empty, is opened as the open
// dialog would.
void StartUp(const std::string& rom);
// Runs until the program quits.
void MainLoop();
// One pass of the main loop; `wait` lets it block until an event or the
// clock's next segment. False once the program quits.
bool MainLoopPass(bool wait);
// Shut-down: display and sound released, settings copied back and saved.
void ShutDown();

// One pacing step: bursts of frames while the fast-forward key is held (the
// window's events handled between bursts), then frames when the audio clock
// moved.
void PacingStep();
// A game runs, no movie records or plays, and the preferences keep a
// history: the game can go back.
bool RewindAllowed();
// RunFrame (ahead by the run-ahead preference, except while fast-forwarding),
// then the frame's sound to the device.
void RunFrameAndPlay(machine::Timing timing, bool drawn);
machine::Timing CurrentTiming();

// The window's menu commands by id.
void Command(int id);
// Checks and greying of the menus (0 File, 1 Emulation, 2 Options; -1 all).
void UpdateMenus(int menuIndex = -1);
// What the open dialog does with a chosen file (an image or an archive
// holding one); a dropped file is opened the same way.
void OpenChosenRom(const std::string& file);
// Loads an image or an archive's image; an archive that cannot give one is
// reported. LoadGame's result or the archive's refusal.
int32_t LoadGameReported(const std::string& file);
void PushRecentRom(const std::string& path);
void PushRecentDirectory(const std::string& path);
void RebuildRecentRomMenu();
void RebuildRecentDirectoryMenu();
// The window's focus, menu loop and pointer messages.
void FocusGained();
void FocusLost();
void EnterMenuLoop();
void ExitMenuLoop();
void PointerMoved(int x, int y);
void CloseRequested();

// Copies the settings record's sound, picture and palette options into the
// machine's runtime copies.
void ApplySettings();

}  // namespace shell
