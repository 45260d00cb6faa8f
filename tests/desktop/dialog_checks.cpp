// The dialogs opened through their menu commands, as a user would: the video
// and audio preferences, the controller properties with binding capture from
// the keyboard and an injected joystick, the Game Genie list and new-code
// dialogs, and the About box. Each dialog is acted on by the next step of a
// script while it is shown (platform::modalDialogAnswer).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cheats/game_genie.h"
#include "core/address_space.h"
#include "machine/frame.h"
#include "input/ports.h"
#include "platform/desktop.h"
#include "platform/joysticks.h"
#include "platform/keyboard.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/controller_dialog.h"
#include "shell/dialogs.h"
#include "shell/display.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "snapshots/movie.h"
#include "sound/stream.h"
#include "desktop/window_fixture.h"

namespace {

// What the user does with each dialog, in the order they open.
using Step = std::function<void(QDialog&)>;
// Drives the main window's dialogs through their menu commands. Each modal dialog is handed, as it
// is shown, to ActOnDialog through platform::modalDialogAnswer. ActOnDialog records the title,
// checks that the dialog is centred on the main window and runs the next Step from this shared
// queue. Run loads a script and triggers a command; a step that opens a nested dialog pushes that
// dialog's step to the front of the queue before clicking. Joysticks are faked through
// platform::joystickListAnswer and joystickReadAnswer, which serve the joysticks vector and the
// one joystickState snapshot. DialogTest installs these hooks before the window starts and clears
// them after it stops.
std::deque<Step> steps;
// Titles of every dialog shown, in order; tests count them to prove that a dialog did or did not
// open.
std::vector<std::string> shownTitles;

// A Wayland client cannot place its windows: the compositor does.
bool WindowsPlacedByTheCompositor() { return QGuiApplication::platformName() == "wayland"; }

// Every dialog is centred on the main window when it shows, frames included.
void ExpectCentred(const QDialog& dialog) {
    // Placement is not checked under Wayland, where the client cannot learn its frame position.
    if (WindowsPlacedByTheCompositor()) return;
    const QRect window = mainWindow->frameGeometry();
    const QRect frame = dialog.frameGeometry();
    // The halves are integer divisions. A 640-wide window at left 100 with a 301-wide frame gives
    // 320 + 100 - 150 = 270, so the dialog's placement must truncate the same way for odd sizes.
    EXPECT_EQ(frame.topLeft(), QPoint(window.width() / 2 + window.left() - frame.width() / 2,
                                      window.height() / 2 + window.top() - frame.height() / 2))
        << dialog.windowTitle().toStdString();
}

void ActOnDialog(QDialog& dialog) {
    shownTitles.push_back(dialog.windowTitle().toStdString());
    ExpectCentred(dialog);
    // Running out of steps means that a command opened more dialogs than its script expected.
    if (steps.empty()) {
        ADD_FAILURE() << "no step for the dialog " << shownTitles.back();
        return;  // closed as by Annuler
    }
    // The step is taken off the queue before it runs. A step that opens a nested dialog can
    // therefore push that dialog's step to the front, and the re-entrant call consumes it.
    Step step = std::move(steps.front());
    steps.pop_front();
    step(dialog);
}

// The injected joysticks and the state they all report.
std::vector<platform::JoystickDescription> joysticks;
platform::JoystickSnapshot joystickState;
// Fills at most capacity entries and returns how many it filled, so a caller with a smaller buffer
// sees only the first joysticks.
int ListInjectedJoysticks(platform::JoystickDescription* list, int capacity) {
    int count = 0;
    for (; count < capacity && count < static_cast<int>(joysticks.size()); ++count) list[count] = joysticks[count];
    return count;
}
bool ReadInjectedJoystick(int id, platform::JoystickSnapshot& snapshot) {
    // Ids are 1-based positions in the current joysticks vector, so a joystick removed from the
    // vector fails to read. Every joystick still present reports the same shared joystickState.
    if (id < 1 || id > static_cast<int>(joysticks.size())) return false;
    snapshot = joystickState;
    return true;
}
platform::JoystickSnapshot CentredJoystick() {
    platform::JoystickSnapshot state{};
    // 32768 is the middle of the range the cases use, where 0 is fully left and 65535 fully down,
    // so no axis reads as pressed.
    state.x = state.y = state.z = state.rx = state.ry = state.rz = 32768;
    state.sliders[0] = state.sliders[1] = 32768;
    for (uint32_t& hat : state.hats) hat = platform::HAT_CENTRED;
    return state;
}
platform::JoystickDescription Joystick(uint8_t identityByte, const std::string& name) {
    platform::JoystickDescription description{};
    // The identity is one repeated byte, so a test can tell the joysticks apart by any single byte
    // of joystickInstance.
    std::memset(description.identity, identityByte, sizeof description.identity);
    // strncpy never writes the zeroed last byte, so the name is always terminated and cut to the
    // buffer size minus one.
    std::strncpy(description.name, name.c_str(), sizeof description.name - 1);
    return description;
}

template <typename Control>
Control* Child(QDialog& dialog, const char* name) {
    // Looks controls up by object name, such as "1001" or "add"; a name with no matching child
    // gives nullptr.
    return dialog.findChild<Control*>(QString::fromUtf8(name));
}

QString Text(const char* text) { return QString::fromUtf8(text); }

std::vector<std::string> ComboEntries(QComboBox* combo) {
    std::vector<std::string> entries;
    for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->itemText(i).toStdString());
    return entries;
}

std::vector<std::string> ListLines(QListWidget* list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

void Click(QDialog& dialog, const char* name) {
    QPushButton* button = Child<QPushButton>(dialog, name);
    // An ASSERT inside a void helper returns only from the helper. A missing button fails the
    // test, but the calling step carries on.
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// A key event as the X server sends it, by its native scan code (evdev + 8).
void SendKey(QWidget* target, uint32_t nativeScanCode, bool press) {
    // Only native code 65 gets a Qt key and text. Any other key arrives with key 0 and no text, so
    // only its native scan code identifies it.
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, nativeScanCode == 65 ? Qt::Key_Space : 0,
                    Qt::NoModifier, nativeScanCode, 0, 0, nativeScanCode == 65 ? QString(" ") : QString());
    QApplication::sendEvent(target, &event);
}

constexpr uint32_t X11_SPACE = 65;

// The main window with the dialogs answered by the steps and two injected
// joysticks, which start-up lists.
class DialogTest : public MainWindowTest {
protected:
    // The hooks and fake joysticks are set before MainWindowTest::SetUp starts the window, because
    // start-up lists the joysticks. Clearing cheats::gameGenie keeps codes from an earlier test
    // out of this one.
    void SetUp() override {
        steps.clear();
        shownTitles.clear();
        joysticks = {Joystick(0x11, "Manette de test"), Joystick(0x22, "Volant de test")};
        joystickState = CentredJoystick();
        cheats::gameGenie = {};
        platform::modalDialogAnswer = ActOnDialog;
        platform::joystickListAnswer = ListInjectedJoysticks;
        platform::joystickReadAnswer = ReadInjectedJoystick;
        MainWindowTest::SetUp();
    }
    // The base teardown runs first, so the window is gone before the hooks are cleared. Keys that
    // a failed step left held are released, so the next test starts with none held.
    void TearDown() override {
        MainWindowTest::TearDown();
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps left";
        platform::ReleaseAllKeys();
        platform::modalDialogAnswer = nullptr;
        platform::joystickListAnswer = nullptr;
        platform::joystickReadAnswer = nullptr;
        cheats::gameGenie = {};
    }
    // Runs a menu command whose dialog the steps act on; every step is used.
    void Run(int id, std::vector<Step> script) {
        // Assigning replaces whatever was left in the queue.
        steps.assign(script.begin(), script.end());
        Action(id)->trigger();
        // Steps left after the command returns were never reached. Clearing them stops them from
        // answering a later command's dialog.
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps not reached by command " << id;
        steps.clear();
    }
};

// ---------------------------------------------------------------------------
// Centring

TEST_F(DialogTest, CentreOnMainWindowKeepsTheSizeAndMatchesTheCentres) {
    if (WindowsPlacedByTheCompositor()) GTEST_SKIP() << "the compositor places the windows";
    mainWindow->move(100, 50);
    // The odd size checks how the halved widths and heights round.
    const QSize sizes[] = {QSize(200, 100), QSize(301, 151), QSize(900, 700)};
    for (const QSize& size : sizes) {
        QDialog dialog(mainWindow);
        dialog.resize(size);
        CentreOnMainWindow(&dialog);
        dialog.show();
        EXPECT_EQ(dialog.size(), size);
        ExpectCentred(dialog);
        // Shown, it stays where it is.
        CentreOnMainWindow(&dialog);
        ExpectCentred(dialog);
    }
}

// ---------------------------------------------------------------------------
// Video preferences

constexpr const char* STRETCH_TEXTS[] = {
    "Etirer Hardware ", "Interpolation", "Scaling Intell.", "Pixel Redim.", "Scanlines Total",
    "75% Scanlines",    "50% Scanlines", "25% Scanlines",   "Affich\u00e9 LED",
};

struct VideoCheck {
    const char* id;
    const char* text;
};
constexpr VideoCheck VIDEO_CHECKS[] = {
    {"1002", "Obscure top + bottom 8 scanlines (Affichage NTSC)"},
    {"1003", "Limitation \u00e0 8 sprites par scanline"},
    {"1025", "Scaling Int\u00e9grale"},
    {"1026", "Toujours maintenir l'aspect proportio. sur l'\u00e9tirement "},
    {"1027", "Etirement"},
    {"1028", "Activer la VSYNC"},
};

// Returns the last matching mode, or -1 when no mode has that width, height and depth.
int ModeIndex(int width, int height, int bits) {
    int found = -1;
    for (int i = 0; i < display.displayModeCount; ++i)
        if (display.displayModes[i].width == width && display.displayModes[i].height == height &&
            display.displayModes[i].bitsPerPixel == bits)
            found = i;
    return found;
}

TEST_F(DialogTest, VideoPreferencesShowTheStoredOptions) {
    ASSERT_GT(display.displayModeCount, 1);
    const int stored = ModeIndex(640, 480, 16);  // the default record's mode
    ASSERT_GE(stored, 0);
    // These stored values are set before the command so the dialog's initial state can be checked
    // against them: filter 5, sprite limit on, VSYNC on.
    settings.stretchFilter = 5;
    settings.spriteLimit = 1;
    presenter.vsync = 1;
    Run(CMD_VIDEO_PREFERENCES, {[&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), Text("Pr\u00e9f\u00e9rences Vid\u00e9o..."));
            auto* modes = Child<QComboBox>(d, "1001");
            auto* stretch = Child<QComboBox>(d, "1024");
            ASSERT_NE(modes, nullptr);
            ASSERT_NE(stretch, nullptr);
            ASSERT_EQ(modes->count(), display.displayModeCount);
            for (int i = 0; i < modes->count(); ++i) {
                const DisplayMode& mode = display.displayModes[i];
                EXPECT_EQ(modes->itemText(i).toStdString(), std::to_string(mode.width) + " x " +
                                                                 std::to_string(mode.height) + " x " +
                                                                 std::to_string(mode.bitsPerPixel) + " bpp");
            }
            EXPECT_EQ(modes->currentIndex(), stored);
            ASSERT_EQ(stretch->count(), 9);
            for (int i = 0; i < 9; ++i) EXPECT_EQ(stretch->itemText(i), Text(STRETCH_TEXTS[i])) << i;
            EXPECT_EQ(stretch->currentIndex(), 5);
            // NTSC viewport, 8-sprite limit, integral scaling, aspect, stretch, VSYNC
            const bool expected[] = {true, true, false, false, true, true};
            for (size_t i = 0; i < std::size(VIDEO_CHECKS); ++i) {
                auto* box = Child<QCheckBox>(d, VIDEO_CHECKS[i].id);
                ASSERT_NE(box, nullptr) << VIDEO_CHECKS[i].id;
                EXPECT_EQ(box->text(), Text(VIDEO_CHECKS[i].text));
                EXPECT_EQ(box->isChecked(), expected[i]) << VIDEO_CHECKS[i].id;
            }
            std::vector<std::string> labels;
            // The comparison is ordered, so the dialog must hold exactly these two labels, in this
            // order.
            for (QLabel* label : d.findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
            EXPECT_EQ(labels, (std::vector<std::string>{"Mode Vid\u00e9o Plein Ecran :",
                                                        "Mode d'Etirement Plein Ecran :"}));
            EXPECT_EQ(Child<QPushButton>(d, "1")->text(), Text("OK"));
            EXPECT_EQ(Child<QPushButton>(d, "2")->text(), Text("Annuler"));
            d.reject();
        }});
}

TEST_F(DialogTest, VideoPreferencesOkStoresEverythingAndTheWindowFollows) {
    const int chosen = ModeIndex(800, 600, 32);
    ASSERT_GE(chosen, 0);
    // With the NTSC viewport on, the picture is 464 lines tall, which is 480 less the 8 hidden
    // lines at the top and 8 at the bottom.
    ASSERT_EQ(mainWindow->screen->size(), QSize(640, 464));
    Run(CMD_VIDEO_PREFERENCES, {[&](QDialog& d) {
            Child<QComboBox>(d, "1001")->setCurrentIndex(chosen);
            Child<QComboBox>(d, "1024")->setCurrentIndex(8);
            // toggle flips each box from its shown state, so the expectations below are the shown
            // states inverted.
            for (const VideoCheck& check : VIDEO_CHECKS) Child<QCheckBox>(d, check.id)->toggle();
            Click(d, "1");
        }});
    EXPECT_EQ(settings.fullScreenWidth, 800);
    EXPECT_EQ(settings.fullScreenHeight, 600);
    EXPECT_EQ(settings.fullScreenDepth, 32);
    EXPECT_EQ(settings.stretchFilter, 8);
    EXPECT_EQ(settings.ntscViewport, 0);
    EXPECT_EQ(settings.spriteLimit, 1);
    EXPECT_EQ(presenter.integralScaling, 1);
    EXPECT_EQ(presenter.keepAspect, 1);
    EXPECT_EQ(presenter.stretch, 0);
    EXPECT_EQ(presenter.vsync, 1);
    // Unticking the viewport box gives back the 16 hidden lines: 464 + 16 = 480.
    EXPECT_EQ(mainWindow->screen->size(), QSize(640, 480));  // the viewport's lines are back
    EXPECT_TRUE(mainWindow->Action(CMD_SPRITE_LIMIT)->isChecked());
    // The presentation flags reach the configuration file at exit and come back.
    Stop();
    // Clearing settings before Start proves that the values were read back from the configuration
    // file rather than kept in memory.
    settings = {};
    Start();
    EXPECT_EQ(presenter.integralScaling, 1);
    EXPECT_EQ(presenter.stretch, 0);
    EXPECT_EQ(settings.stretchFilter, 8);
}

TEST_F(DialogTest, VideoPreferencesStoredModeNotListedSelectsTheFirst) {
    // No display mode matches this stored size, so index 0 is selected, and OK then stores mode
    // 0's width, height and depth over it.
    settings.fullScreenWidth = 123;
    settings.fullScreenHeight = 456;
    Run(CMD_VIDEO_PREFERENCES, {[](QDialog& d) {
            EXPECT_EQ(Child<QComboBox>(d, "1001")->currentIndex(), 0);
            Click(d, "1");
        }});
    EXPECT_EQ(settings.fullScreenWidth, display.displayModes[0].width);
    EXPECT_EQ(settings.fullScreenHeight, display.displayModes[0].height);
    EXPECT_EQ(settings.fullScreenDepth, display.displayModes[0].bitsPerPixel);
}

TEST_F(DialogTest, VideoPreferencesCancelChangesNothing) {
    // settings is compared bytewise as a whole. presenter is compared only on the four flags that
    // the dialog edits.
    const Settings before = settings;
    const Presenter flags = presenter;
    Run(CMD_VIDEO_PREFERENCES, {[](QDialog& d) {
            Child<QComboBox>(d, "1001")->setCurrentIndex(0);
            Child<QComboBox>(d, "1024")->setCurrentIndex(3);
            for (const VideoCheck& check : VIDEO_CHECKS) Child<QCheckBox>(d, check.id)->toggle();
            Click(d, "2");
        }});
    EXPECT_EQ(std::memcmp(&before, &settings, sizeof settings), 0);
    EXPECT_EQ(presenter.integralScaling, flags.integralScaling);
    EXPECT_EQ(presenter.keepAspect, flags.keepAspect);
    EXPECT_EQ(presenter.stretch, flags.stretch);
    EXPECT_EQ(presenter.vsync, flags.vsync);
    // Still 464 lines: the viewport change was discarded with the rest.
    EXPECT_EQ(mainWindow->screen->size(), QSize(640, 464));
}

// ---------------------------------------------------------------------------
// Audio preferences

TEST_F(DialogTest, AudioPreferencesSelectTheStoredRateAndLatency) {
    struct Case {
        int32_t rate;
        int32_t lead;
        int rateIndex;  // -1: nothing selected
    };
    // The listed rates map to combo indexes 0 to 2. 32000 is not listed, so nothing is selected.
    // The latency index is always the lead minus one, covering leads 1 to 14.
    const Case cases[] = {{11025, 1, 0}, {22050, 7, 1}, {44100, 14, 2}, {32000, 4, -1}};
    for (const Case& c : cases) {
        settings.sampleRate = c.rate;
        settings.soundLead = c.lead;
        Run(CMD_AUDIO_PREFERENCES, {[&](QDialog& d) {
                EXPECT_EQ(d.windowTitle(), Text("Pr\u00e9f\u00e9rences Audio"));
                auto* rates = Child<QComboBox>(d, "1008");
                auto* latency = Child<QComboBox>(d, "1010");
                ASSERT_NE(rates, nullptr);
                ASSERT_NE(latency, nullptr);
                EXPECT_EQ(ComboEntries(rates), (std::vector<std::string>{"11025 Hz", "22050 Hz", "44100 Hz"}));
                ASSERT_EQ(latency->count(), 14);
                EXPECT_EQ(latency->itemText(0), Text("1 Images"));
                EXPECT_EQ(latency->itemText(13), Text("14 Images"));
                EXPECT_EQ(rates->currentIndex(), c.rateIndex) << c.rate;
                EXPECT_EQ(latency->currentIndex(), c.lead - 1);
                d.reject();
            }});
        // Rejecting leaves the rate as it was stored, including the unlisted one.
        EXPECT_EQ(settings.sampleRate, c.rate);
    }
}

TEST_F(DialogTest, AudioPreferencesOkRecreatesTheSoundOutput) {
    Run(CMD_AUDIO_PREFERENCES, {[](QDialog& d) {
            Child<QComboBox>(d, "1008")->setCurrentIndex(0);
            // Latency index 8 is a lead of 9 frames, as soundLead shows below.
            Child<QComboBox>(d, "1010")->setCurrentIndex(8);
            Click(d, "1");
        }});
    EXPECT_EQ(settings.sampleRate, 11025);
    EXPECT_EQ(settings.soundLead, 9);
    // The output now runs at the chosen rate and no message was raised. The game then opened and
    // run for three frames plays through the new output.
    EXPECT_EQ(sound::output.sampleRate, 11025u);
    EXPECT_TRUE(messages.empty());
    Open();
    RunFrames(3);
}

TEST_F(DialogTest, AudioPreferencesUnlistedRateKeptAndItsFailureReported) {
    settings.sampleRate = 32000;
    Run(CMD_AUDIO_PREFERENCES, {[](QDialog& d) {
            // With no rate selected, OK keeps the stored 32000 instead of storing a listed entry.
            EXPECT_EQ(Child<QComboBox>(d, "1008")->currentIndex(), -1);
            Click(d, "1");
        }});
    EXPECT_EQ(settings.sampleRate, 32000);
    // The sound output has no layout for that rate.
    ASSERT_EQ(messages.size(), 1u);
    // The failure is reported once, with the fixed text and caption, and the rate stays stored.
    EXPECT_EQ(messages[0].text, TEXT_SOUND_RECREATE_FAILED);
    EXPECT_EQ(messages[0].caption, TEXT_SOUND_RECREATE_CAPTION);
}

TEST_F(DialogTest, AudioPreferencesCancelKeepsTheSettingsAndStillRecreates) {
    sound::output.sampleRate = 0;  // re-creation sets it again
    Run(CMD_AUDIO_PREFERENCES, {[](QDialog& d) {
            Child<QComboBox>(d, "1008")->setCurrentIndex(0);
            Child<QComboBox>(d, "1010")->setCurrentIndex(0);
            Click(d, "2");
        }});
    // The defaults of 44100 Hz and a lead of 4 survive Annuler, and the output was still rebuilt
    // at the stored rate.
    EXPECT_EQ(settings.sampleRate, 44100);
    EXPECT_EQ(settings.soundLead, 4);
    EXPECT_EQ(sound::output.sampleRate, 44100u);
}

// ---------------------------------------------------------------------------
// About box

TEST_F(DialogTest, AboutBoxFromTheMenuAndFromF1) {
    // The same checks serve both ways of opening the box. There must be one label holding the
    // name, the version and the web address, and an Ok button with no second button.
    auto check = [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), Text("Q u i v e l a"));
        QList<QLabel*> labels = d.findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        const std::string text = labels[0]->text().toStdString();
        for (const std::string& part : {std::string("Quivela\n"), std::string("Version " QUIVELA_VERSION),
                                        std::string(WEB_ADDRESS), std::string("2026")})
            EXPECT_NE(text.find(part), std::string::npos) << part;
        EXPECT_EQ(Child<QPushButton>(d, "1")->text(), Text("Ok"));
        EXPECT_EQ(Child<QPushButton>(d, "2"), nullptr);
    };
    Run(CMD_ABOUT, {[&](QDialog& d) {
            check(d);
            Click(d, "1");
            EXPECT_FALSE(d.isVisible());
        }});
    // This step is queued by hand because F1 reaches the window as a key press, not through Run.
    steps.push_back([&](QDialog& d) {
        check(d);
        d.close();  // the window's close box
        EXPECT_FALSE(d.isVisible());
    });
    QTest::keyClick(mainWindow, Qt::Key_F1);
    EXPECT_TRUE(steps.empty());
    // Two titles show that the box opened once from the menu and once from F1.
    EXPECT_EQ(shownTitles.size(), 2u);
}

// ---------------------------------------------------------------------------
// Controller properties

struct BindingRowCheck {
    const char* labelId;
    const char* buttonId;
    bool turbo;
    int button;  // index in the controller's bindings
};
// Twelve rows in the dialog's order: eight normal bindings, then turbo rows for A, B, Start and
// Select only.
constexpr BindingRowCheck BINDING_ROWS[] = {
    {"1015", "1007", false, input::BUTTON_UP},    {"1016", "1008", false, input::BUTTON_DOWN},
    {"1017", "1009", false, input::BUTTON_LEFT},  {"1018", "1010", false, input::BUTTON_RIGHT},
    {"1019", "1011", false, input::BUTTON_A},     {"1020", "1012", false, input::BUTTON_B},
    {"1021", "1013", false, input::BUTTON_START}, {"1022", "1014", false, input::BUTTON_SELECT},
    {"1051", "1059", true, input::BUTTON_A},      {"1052", "1060", true, input::BUTTON_B},
    {"1053", "1061", true, input::BUTTON_START},  {"1054", "1062", true, input::BUTTON_SELECT},
};

// Picks the normal or turbo binding of a row on a port, where port 0 is player 1 and port 1 is
// player 2.
input::Binding& Slot(int port, const BindingRowCheck& row) {
    input::Controller& c = input::controllers[port];
    return row.turbo ? c.turboBindings[row.button] : c.bindings[row.button];
}

input::Binding KeyBinding(int code) {
    input::Binding binding{};
    binding.source = input::SOURCE_KEYBOARD;
    binding.code = code;
    return binding;
}

// Bytewise, so every field counts, including those that a key binding leaves at zero.
bool SameBinding(const input::Binding& a, const input::Binding& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(DialogTest, ControllerDialogShowsEachPlayersSettings) {
    struct Case {
        int command;
        const char* title;
        bool plugged;
        const char* labels[12];  // in the dialog's order
    };
    // Player 1 is plugged in with keys bound and the last two turbo rows at code 0. Player 2 is
    // unplugged with nothing bound.
    const Case cases[] = {
        {CMD_PLAYER1_CONTROLS,
         "Param\u00e9tres contr\u00f4leur : Joueur 1",
         true,
         {"Bouton clavier 200", "Bouton clavier 208", "Bouton clavier 203", "Bouton clavier 205",
          "Bouton clavier 45", "Bouton clavier 44", "Bouton clavier 28", "Bouton clavier 54", "Bouton clavier 31",
          "Bouton clavier 30", "Bouton clavier 0", "Bouton clavier 0"}},
        {CMD_PLAYER2_CONTROLS,
         "Param\u00e9tres contr\u00f4leur : Joueur 2",
         false,
         {"Bouton clavier 0", "Bouton clavier 0", "Bouton clavier 0", "Bouton clavier 0", "Bouton clavier 0",
          "Bouton clavier 0", "Bouton clavier 0", "Bouton clavier 0", "Bouton clavier 0", "Bouton clavier 0",
          "Bouton clavier 0", "Bouton clavier 0"}},
    };
    for (const Case& c : cases) {
        Run(c.command, {[&](QDialog& d) {
                EXPECT_EQ(d.windowTitle(), Text(c.title));
                // While the controller dialog is open, it is the input window.
                EXPECT_EQ(InputWindow(), &d);
                auto* devices = Child<QComboBox>(d, "1004");
                ASSERT_NE(devices, nullptr);
                EXPECT_EQ(ComboEntries(devices),
                          (std::vector<std::string>{"(Aucun)", "Manette de test", "Volant de test"}));
                // Index 0, "(Aucun)", means that no joystick is attached; the two injected
                // joysticks follow in their listed order.
                EXPECT_EQ(devices->currentIndex(), 0);
                EXPECT_EQ(Child<QCheckBox>(d, "1005")->text(), Text("Branch\u00e9 dans"));
                EXPECT_EQ(Child<QCheckBox>(d, "1005")->isChecked(), c.plugged);
                EXPECT_EQ(Child<QCheckBox>(d, "1006")->text(), Text("Activer le Turbo"));
                EXPECT_TRUE(Child<QCheckBox>(d, "1006")->isChecked());
                auto* speed = Child<QComboBox>(d, "1057");
                ASSERT_NE(speed, nullptr);
                EXPECT_EQ(ComboEntries(speed),
                          (std::vector<std::string>{"Vite (30 Hz)", "Moyen  (15 Hz)", "Lent (10 Hz)"}));
                EXPECT_EQ(speed->currentIndex(), 2);  // period 3
                for (size_t i = 0; i < std::size(BINDING_ROWS); ++i) {
                    auto* label = Child<QLabel>(d, BINDING_ROWS[i].labelId);
                    auto* button = Child<QPushButton>(d, BINDING_ROWS[i].buttonId);
                    ASSERT_NE(label, nullptr) << BINDING_ROWS[i].labelId;
                    ASSERT_NE(button, nullptr) << BINDING_ROWS[i].buttonId;
                    EXPECT_EQ(label->text().toStdString(), c.labels[i]) << BINDING_ROWS[i].labelId;
                    EXPECT_EQ(button->text(), Text("..."));
                }
                std::vector<std::string> groups;
                for (QGroupBox* group : d.findChildren<QGroupBox*>()) groups.push_back(group->title().toStdString());
                EXPECT_EQ(groups, (std::vector<std::string>{"D\u00e9finition des contr\u00f4les",
                                                            "D\u00e9finition du Tir Rapide"}));
                d.reject();
            }});
        EXPECT_EQ(InputWindow(), nullptr);  // back to the main window
    }
}

TEST_F(DialogTest, ControllerDialogOkStoresTheOptionsAndCancelDiscardsThem) {
    struct Case {
        const char* button;  // "1" OK, "2" Annuler
        int32_t plugged;
        int32_t turboEnabled;
        int32_t turboPeriod;
    };
    // Each case unticks both boxes and picks speed index 0. OK then stores plugged 0, turbo off
    // and period 1. Annuler leaves the defaults 1, 1 and 3, so speed indexes 0 to 2 stand for
    // periods 1 to 3.
    const Case cases[] = {{"2", 1, 1, 3}, {"1", 0, 0, 1}};
    for (const Case& c : cases) {
        Run(CMD_PLAYER1_CONTROLS, {[&](QDialog& d) {
                Child<QCheckBox>(d, "1005")->setChecked(false);
                Child<QCheckBox>(d, "1006")->setChecked(false);
                Child<QComboBox>(d, "1057")->setCurrentIndex(0);
                Click(d, c.button);
            }});
        const input::Controller& controller = input::controllers[0];
        EXPECT_EQ(controller.plugged, c.plugged) << c.button;
        EXPECT_EQ(controller.turboEnabled, c.turboEnabled) << c.button;
        EXPECT_EQ(controller.turboPeriod, c.turboPeriod) << c.button;
    }
    // A stored period of 0 selects nothing, and OK stores 0 again.
    input::controllers[0].turboPeriod = 0;
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            EXPECT_EQ(Child<QComboBox>(d, "1057")->currentIndex(), -1);
            Click(d, "1");
        }});
    EXPECT_EQ(input::controllers[0].turboPeriod, 0);
    // The options reach the configuration file at exit.
    Stop();
    settings = {};
    Start();
    // The cleared settings get player1Plugged back from the file, and the value reaches the
    // controller as well.
    EXPECT_EQ(settings.player1Plugged, 0);
    EXPECT_EQ(input::controllers[0].plugged, 0);
}

TEST_F(DialogTest, KeyboardCaptureFillsEachSlotInTheDialogsOrder) {
    Run(CMD_PLAYER2_CONTROLS, {[](QDialog& d) {
            for (size_t i = 0; i < std::size(BINDING_ROWS); ++i) {
                const int code = 0x10 + static_cast<int>(i);  // Q, W, E, ... held when the capture starts
                // The key is held before the click because a capture takes a key that is already
                // down at once; with no key down it would wait.
                platform::SetKeyHeld(static_cast<uint8_t>(code), true);
                Click(d, BINDING_ROWS[i].buttonId);
                platform::SetKeyHeld(static_cast<uint8_t>(code), false);
                EXPECT_EQ(Child<QLabel>(d, BINDING_ROWS[i].labelId)->text().toStdString(),
                          "Bouton clavier " + std::to_string(code));
            }
            Click(d, "1");
        }});
    for (size_t i = 0; i < std::size(BINDING_ROWS); ++i)
        EXPECT_TRUE(SameBinding(Slot(1, BINDING_ROWS[i]), KeyBinding(0x10 + static_cast<int>(i))))
            << BINDING_ROWS[i].buttonId;
    // Start and Select are the seventh and eighth rows, so they hold 0x16 and 0x17.
    EXPECT_EQ(input::controllers[1].bindings[input::BUTTON_START].code, 0x10 + 6);   // 1013
    EXPECT_EQ(input::controllers[1].bindings[input::BUTTON_SELECT].code, 0x10 + 7);  // 1014
}

TEST_F(DialogTest, KeyboardCaptureWaitsForAKeyAndTakesTheLowestCode) {
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            QPushButton* button = Child<QPushButton>(d, "1011");  // A
            QLabel* label = Child<QLabel>(d, "1019");
            // Nothing is held: the capture waits, showing the prompt, until a key comes.
            QTimer::singleShot(0, button, [button, label] {
                EXPECT_EQ(label->text(), Text("Pressez une nouvelle touche..."));
                platform::SetKeyHeld(0x30, true);  // B, held already
                SendKey(button, 0x1E + 8, true);   // then A pressed
            });
            button->click();
            // Both 0x30 (48) and the pressed 0x1E (30) are down when the press arrives, and the
            // label shows 30: the lowest code wins.
            EXPECT_EQ(label->text(), Text("Bouton clavier 30"));
            // Both keys are released so that no held key carries into the rest of the test.
            SendKey(button, 0x1E + 8, false);
            platform::SetKeyHeld(0x30, false);
            Click(d, "2");
        }});
    // Annuler keeps what was captured.
    EXPECT_TRUE(SameBinding(input::controllers[0].bindings[input::BUTTON_A], KeyBinding(0x1E)));
}

TEST_F(DialogTest, CancelAfterACaptureKeepsTheBindingButNotTheOptions) {
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            Child<QCheckBox>(d, "1006")->setChecked(false);
            Child<QComboBox>(d, "1057")->setCurrentIndex(0);
            platform::SetKeyHeld(0x2F, true);  // V
            Click(d, "1059");                  // turbo A
            platform::SetKeyHeld(0x2F, false);
            Click(d, "2");
        }});
    // The capture wrote the turbo A binding at once, so Annuler keeps it. The turbo box and speed
    // changes are dropped and stay at 1 and 3.
    EXPECT_TRUE(SameBinding(input::controllers[0].turboBindings[input::BUTTON_A], KeyBinding(0x2F)));
    EXPECT_EQ(input::controllers[0].turboEnabled, 1);
    EXPECT_EQ(input::controllers[0].turboPeriod, 3);
}

TEST_F(DialogTest, SpaceIsCapturedOnceAndItsClickStartsNoSecondCapture) {
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            QPushButton* button = Child<QPushButton>(d, "1007");  // Up
            button->setFocus();
            // The Space press arrives during the capture's wait. It is stored as native 65 minus
            // 8, which is 57.
            QTimer::singleShot(0, button, [button] { SendKey(button, X11_SPACE, true); });
            button->click();
            EXPECT_EQ(Child<QLabel>(d, "1015")->text(), Text("Bouton clavier 57"));
            // Were the click of the released Space to capture again, it would
            // take this held key at once.
            platform::SetKeyHeld(0x10, true);
            SendKey(button, X11_SPACE, false);
            EXPECT_EQ(Child<QLabel>(d, "1015")->text(), Text("Bouton clavier 57"));
            // The next click captures again.
            button->click();
            // A real click now captures the held key 0x10, shown as 16.
            EXPECT_EQ(Child<QLabel>(d, "1015")->text(), Text("Bouton clavier 16"));
            platform::SetKeyHeld(0x10, false);
            Click(d, "1");
        }});
    EXPECT_TRUE(SameBinding(input::controllers[0].bindings[input::BUTTON_UP], KeyBinding(0x10)));
}

TEST_F(DialogTest, EnterIsOkEvenOnACaptureButton) {
    const input::Binding before = input::controllers[0].bindings[input::BUTTON_UP];
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            QPushButton* button = Child<QPushButton>(d, "1007");
            button->setFocus();
            Child<QCheckBox>(d, "1005")->setChecked(false);
            // Return on a focused capture button accepts the whole dialog instead of starting a
            // capture. The binding is untouched, and the unticked box is stored as plugged 0.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, 36, 0, 0, QString("\r"));
            QApplication::sendEvent(button, &press);
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(d.result(), QDialog::Accepted);
        }});
    EXPECT_TRUE(SameBinding(input::controllers[0].bindings[input::BUTTON_UP], before));
    EXPECT_EQ(input::controllers[0].plugged, 0);
}

TEST_F(DialogTest, ClosingTheWindowCancelsAWaitingCapture) {
    struct Case {
        const char* how;
        std::function<void(QDialog*)> close;
        int result;
    };
    const Case cases[] = {
        {"close box", [](QDialog* d) { d->close(); }, QDialog::Rejected},
        {"Annuler", [](QDialog* d) { Child<QPushButton>(*d, "2")->click(); }, QDialog::Rejected},
        {"OK", [](QDialog* d) { Child<QPushButton>(*d, "1")->click(); }, QDialog::Accepted},
    };
    const input::Binding before = input::controllers[0].bindings[input::BUTTON_B];
    for (const Case& c : cases) {
        Run(CMD_PLAYER1_CONTROLS, {[&c](QDialog& d) {
                QDialog* dialog = &d;
                // The close is queued so that it runs while the capture waits with no key down.
                // Each way of closing ends the wait, leaves the label at the old binding and
                // stores nothing. OK's result is still Accepted.
                QTimer::singleShot(0, dialog, [&c, dialog] { c.close(dialog); });
                Click(d, "1012");  // B: nothing is pressed while it waits
                EXPECT_EQ(Child<QLabel>(d, "1020")->text(), Text("Bouton clavier 44")) << c.how;
                EXPECT_FALSE(d.isVisible()) << c.how;
                EXPECT_EQ(d.result(), c.result) << c.how;
            }});
        EXPECT_TRUE(SameBinding(input::controllers[0].bindings[input::BUTTON_B], before)) << c.how;
    }
}

TEST_F(DialogTest, JoystickCaptureFromTheChosenJoystick) {
    struct Case {
        const char* what;
        std::function<void(platform::JoystickSnapshot&)> press;
        input::Binding expected;
        const char* label;
    };
    // An axis binding records the axis number, with 0 for minus and 1 for plus. Of buttons 3 and
    // 7, the lower is taken. The 45-degree hat reads as Right with direction 0, and the 315-degree
    // hat as Up with direction 3.
    const Case cases[] = {
        {"X fully left", [](platform::JoystickSnapshot& s) { s.x = 0; }, {1, input::KIND_AXIS, 0, 0, 0},
         "Axe X =-"},
        {"Y fully down", [](platform::JoystickSnapshot& s) { s.y = 65535; }, {1, input::KIND_AXIS, 1, 1, 0},
         "Axe Y =+"},
        {"buttons 3 and 7", [](platform::JoystickSnapshot& s) { s.buttons[7] = s.buttons[3] = 0x80; },
         {1, input::KIND_BUTTON, 3, 0, 0}, "Bouton Joystick  3"},
        {"hat at 45 degrees", [](platform::JoystickSnapshot& s) { s.hats[0] = 4500; },
         {1, input::KIND_HAT, 0, 0, 0}, "Joystick POV Droite"},
        {"hat at 315 degrees", [](platform::JoystickSnapshot& s) { s.hats[0] = 31500; },
         {1, input::KIND_HAT, 3, 0, 0}, "Joystick POV Haut"},
    };
    for (const Case& c : cases) {
        joystickState = CentredJoystick();
        Run(CMD_PLAYER1_CONTROLS, {[&](QDialog& d) {
                // Index 2 is the second injected joystick, identity byte 0x22, which the capture
                // attaches to the controller.
                Child<QComboBox>(d, "1004")->setCurrentIndex(2);
                QPushButton* button = Child<QPushButton>(d, "1010");  // Right
                // The joystick is pressed while the capture waits.
                QTimer::singleShot(0, button, [&c] { c.press(joystickState); });
                button->click();
                EXPECT_EQ(Child<QLabel>(d, "1018")->text(), Text(c.label)) << c.what;
                Click(d, "2");
            }});
        // The capture wrote the binding even though the dialog was cancelled.
        EXPECT_TRUE(SameBinding(input::controllers[0].bindings[input::BUTTON_RIGHT], c.expected)) << c.what;
        // The joystick was attached for the capture and stays, Annuler or not.
        EXPECT_EQ(input::controllers[0].joystickAttached, 1);
        EXPECT_EQ(input::controllers[0].joystickInstance[0], 0x22);
    }
    // Reopened, the dialog shows the attached joystick; "(Aucun)" and OK detach it.
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            EXPECT_EQ(Child<QComboBox>(d, "1004")->currentIndex(), 2);
            Child<QComboBox>(d, "1004")->setCurrentIndex(0);
            Click(d, "1");
        }});
    EXPECT_EQ(input::controllers[0].joystickAttached, 0);
    // Detaching clears the identity bytes as well as the flag.
    EXPECT_EQ(input::controllers[0].joystickInstance[0], 0);
}

TEST_F(DialogTest, JoystickChosenWithOkIsAttachedAndDrivesTheController) {
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            Child<QComboBox>(d, "1004")->setCurrentIndex(1);
            Click(d, "1");
        }});
    EXPECT_EQ(input::controllers[0].joystickAttached, 1);
    // Index 1 is the first joystick, so every identity byte is 0x11.
    EXPECT_EQ(input::controllers[0].joystickInstance[15], 0x11);
    // Bind A to button 0, then the game sees A while it is held.
    joystickState.buttons[0] = 0x80;
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            // Button 0 is held before the click, so the capture binds it at once.
            Click(d, "1011");
            Click(d, "1");
        }});
    Open();
    // PollInput reads the fake joystick through joystickReadAnswer, and A's bit in the pad state
    // follows the held button.
    input::PollInput();
    EXPECT_EQ(input::PortPadState(0) & (1 << input::BUTTON_A), 1 << input::BUTTON_A);
    joystickState.buttons[0] = 0;
    input::PollInput();
    EXPECT_EQ(input::PortPadState(0) & (1 << input::BUTTON_A), 0);
}

TEST_F(DialogTest, JoystickThatCannotBeOpenedLeavesTheControllerWithoutOne) {
    joysticks.pop_back();  // unplugged after start-up: still listed, no longer there
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            // The combo still offers three entries because the list was read at start-up. Choosing
            // the missing joystick attaches nothing.
            ASSERT_EQ(Child<QComboBox>(d, "1004")->count(), 3);
            Child<QComboBox>(d, "1004")->setCurrentIndex(2);
            Click(d, "1");
        }});
    EXPECT_EQ(input::controllers[0].joystickAttached, 0);
    EXPECT_TRUE(messages.empty());  // silently
    // A capture then reads the keyboard alone.
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            platform::SetKeyHeld(0x2E, true);  // C
            Click(d, "1011");
            platform::SetKeyHeld(0x2E, false);
            EXPECT_EQ(Child<QLabel>(d, "1019")->text(), Text("Bouton clavier 46"));
            Click(d, "2");
        }});
    EXPECT_EQ(input::controllers[0].joystickAttached, 0);
}

TEST_F(DialogTest, JoystickListHoldsTwentyWithNamesCutTo99) {
    // Joysticks are listed at start-up, so the window is restarted around the 25 new ones.
    Stop();
    joysticks.clear();
    for (int k = 0; k < 25; ++k)
        joysticks.push_back(Joystick(static_cast<uint8_t>(k + 1), "Manette " + std::to_string(k)));
    platform::JoystickDescription& longName = joysticks[0];
    std::memset(longName.name, 'N', sizeof longName.name);  // no terminator at all
    Start();
    Run(CMD_PLAYER1_CONTROLS, {[](QDialog& d) {
            auto* devices = Child<QComboBox>(d, "1004");
            // Only 20 joysticks are listed after "(Aucun)", making 21 entries, and the
            // unterminated name is cut to 99 characters.
            ASSERT_EQ(devices->count(), 21);
            EXPECT_EQ(devices->itemText(1), QString(99, 'N'));
            EXPECT_EQ(devices->itemText(20), Text("Manette 19"));
            d.reject();
        }});
}

// ---------------------------------------------------------------------------
// Game Genie

// The byte a CPU read of `address` returns now.
uint8_t PrgByte(uint16_t address) { return cpu::PrgMemory[cpu::PrgOffset(address)]; }

// A step for the new-code dialog that types a title and a code and presses a button.
Step TypeCode(std::string title, std::string code, const char* button = "1") {
    // The step captures copies because it runs later, inside the list dialog's add click, after
    // the caller's strings are gone.
    return [title, code, button](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), Text("Nouveau Code..."));
        auto* titleField = Child<QLineEdit>(d, "title");
        auto* codeField = Child<QLineEdit>(d, "code");
        ASSERT_NE(titleField, nullptr);
        ASSERT_NE(codeField, nullptr);
        std::vector<std::string> labels;
        for (QLabel* label : d.findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
        EXPECT_EQ(labels, (std::vector<std::string>{"Titre du Cheat :", "Code Game G\u00e9nie :"}));
        titleField->setText(QString::fromStdString(title));
        codeField->setText(QString::fromStdString(code));
        Click(d, button);
    };
}

// A list dialog step that adds codes through the new-code dialog and closes.
Step AddCodes(std::vector<std::pair<std::string, std::string>> codes, const char* close = "1") {
    return [codes, close](QDialog& d) {
        for (const auto& [title, code] : codes) {
            // Each new-code step goes to the front of the queue, so the nested dialog that add
            // opens takes it before any step queued behind this one.
            steps.push_front(TypeCode(title, code));
            Click(d, "add");
        }
        Click(d, close);
    };
}

TEST_F(DialogTest, GameGenieListShowsItsButtonsAndLines) {
    Run(CMD_GAME_GENIE, {[](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), Text("Game G\u00e9nie..."));
            ASSERT_NE(d.findChild<QGroupBox*>(), nullptr);
            EXPECT_EQ(d.findChild<QGroupBox*>()->title(), Text("Codes activ\u00e9s :"));
            struct ButtonText {
                const char* name;
                const char* text;
            };
            const ButtonText buttons[] = {
                {"add", "Ajouter.."},       {"remove", "Enlever"},          {"clear", "Vider"},
                {"enable", "Activer"},      {"disable", "D\u00e9sactiver"}, {"enableAll", "Tout Activ."},
                {"disableAll", "Tout D\u00e9sact."}, {"1", "OK"},           {"2", "Annuler"},
            };
            for (const ButtonText& b : buttons) {
                ASSERT_NE(Child<QPushButton>(d, b.name), nullptr) << b.name;
                EXPECT_EQ(Child<QPushButton>(d, b.name)->text(), Text(b.text));
            }
            auto* list = Child<QListWidget>(d, "codes");
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count(), 0);
            // The new-code dialog's Annuler adds nothing.
            steps.push_front(TypeCode("Rien", "PPPPPP", "2"));
            Click(d, "add");
            EXPECT_EQ(list->count(), 0);
            steps.push_front(TypeCode("Vies infinies", "SXIOPO"));
            Click(d, "add");
            steps.push_front(TypeCode("Saut", "AAAAAAAA"));
            Click(d, "add");
            EXPECT_EQ(ListLines(list), (std::vector<std::string>{"Vies infinies (SXIOPO)", "Saut (AAAAAAAA)"}));
            // After the adds, the first line is current.
            EXPECT_EQ(list->currentRow(), 0);
            Click(d, "2");
        }});
    // Annuler on the list keeps both added codes, and the second, eight-letter code is flagged as
    // such.
    ASSERT_EQ(cheats::gameGenie.codeCount, 2);
    EXPECT_EQ(cheats::gameGenie.codes[1].eightLetter, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DialogTest, GameGenieInvalidCodesAreRefusedWithTheMessage) {
    // Lower case, a letter the codes do not use, seven letters, an empty code and nine letters are
    // each refused with one message and no code added.
    const char* invalid[] = {"pppppp", "PPBPPP", "PPPPPPP", "", "PPPPPPPPP"};
    for (const char* code : invalid) {
        messages.clear();
        Run(CMD_GAME_GENIE, {AddCodes({{"Faux", code}})});
        EXPECT_EQ(cheats::gameGenie.codeCount, 0) << code;
        ASSERT_EQ(messages.size(), 1u) << code;
        EXPECT_EQ(messages[0].text, "You've entered an invalid Game Genie code.");
        EXPECT_EQ(messages[0].caption, "Error");
    }
    // Titles and codes are kept to 31 bytes, whole characters only.
    const std::string title = std::string(30, 'x') + "\u00e9\u00e9";
    Run(CMD_GAME_GENIE, {AddCodes({{title, "PPPPPP"}})});
    ASSERT_EQ(cheats::gameGenie.codeCount, 1);
    // Thirty one-byte x's and two two-byte characters make 34 bytes. The first accented character
    // would bring the total to 32, over 31, so both are dropped and only the x's remain.
    EXPECT_EQ(std::string(cheats::gameGenie.codes[0].title), std::string(30, 'x'));
}

TEST_F(DialogTest, GameGenieEditsActOnTheSelectedLineOrOnAll) {
    cheats::AddCode("Un", "PPPPPP");
    cheats::AddCode("Deux", "NNNNNNNN");
    cheats::AddCode("Trois", "AAAAAA");
    struct Edit {
        const char* button;
        int row;  // the line selected first (-1: none)
        std::vector<std::string> lines;
    };
    // Each edit selects its row first, and enable and disable act on that line alone. Remove with
    // no selection does nothing. Every edit leaves the first line current, or none when the list
    // is empty.
    const Edit edits[] = {
        {"disable", 0, {"(Disabled) Un (PPPPPP)", "Deux (NNNNNNNN)", "Trois (AAAAAA)"}},
        {"disable", 2, {"(Disabled) Un (PPPPPP)", "Deux (NNNNNNNN)", "(Disabled) Trois (AAAAAA)"}},
        {"enable", 0, {"Un (PPPPPP)", "Deux (NNNNNNNN)", "(Disabled) Trois (AAAAAA)"}},
        {"disableAll", 0, {"(Disabled) Un (PPPPPP)", "(Disabled) Deux (NNNNNNNN)", "(Disabled) Trois (AAAAAA)"}},
        {"enableAll", 1, {"Un (PPPPPP)", "Deux (NNNNNNNN)", "Trois (AAAAAA)"}},
        {"remove", 1, {"Un (PPPPPP)", "Trois (AAAAAA)"}},
        {"remove", -1, {"Un (PPPPPP)", "Trois (AAAAAA)"}},
        {"clear", 0, {}},
        {"remove", -1, {}},
        {"enableAll", -1, {}},
    };
    Run(CMD_GAME_GENIE, {[&](QDialog& d) {
            auto* list = Child<QListWidget>(d, "codes");
            ASSERT_NE(list, nullptr);
            for (const Edit& edit : edits) {
                list->setCurrentRow(edit.row);
                Click(d, edit.button);
                EXPECT_EQ(ListLines(list), edit.lines) << edit.button << " " << edit.row;
                // After each edit, the first line is current, or none when the list is empty.
                EXPECT_EQ(list->currentRow(), edit.lines.empty() ? -1 : 0);
            }
            Click(d, "1");
        }});
    // OK after clear stores an empty list.
    EXPECT_EQ(cheats::gameGenie.codeCount, 0);
}

TEST_F(DialogTest, GameGenieCodesReachTheRunningGameWhenTheListCloses) {
    Open();
    RunFrames(2);
    const uint8_t original = PrgByte(0x9111);  // PPPPPP writes $11 there
    ASSERT_NE(original, 0x11);
    Run(CMD_GAME_GENIE, {[original](QDialog& d) {
            steps.push_front(TypeCode("Essai", "PPPPPP"));
            Click(d, "add");
            EXPECT_EQ(PrgByte(0x9111), original);  // not while the dialog is open
            Click(d, "2");                          // Annuler keeps the change too
        }});
    // The code reaches the game's memory when the list closes, even through Annuler.
    EXPECT_EQ(PrgByte(0x9111), 0x11);
    RunFrames(2);
    Run(CMD_GAME_GENIE, {[](QDialog& d) {
            // disable and enable here act on the one code in the list, and the byte follows each
            // change.
            Click(d, "disable");
            Click(d, "1");
        }});
    EXPECT_EQ(PrgByte(0x9111), original);
    Run(CMD_GAME_GENIE, {[](QDialog& d) {
            Click(d, "enable");
            Click(d, "1");
        }});
    EXPECT_EQ(PrgByte(0x9111), 0x11);
    Run(CMD_GAME_GENIE, {[](QDialog& d) {
            Click(d, "clear");
            Click(d, "1");
        }});
    EXPECT_EQ(PrgByte(0x9111), original);
    RunFrames(2);
}

// ---------------------------------------------------------------------------
// The running game

// The window system takes the focus from the main window while a dialog is
// shown (the sound stops) and gives it back once the dialog has gone, after
// the command has ended: the command itself must have restarted the sound.
TEST_F(DialogTest, AGameKeepsRunningAfterEachDialog) {
    ASSERT_EQ(settings.runInBackground, 1);
    Open();
    RunFrames(3);
    for (int id : {CMD_VIDEO_PREFERENCES, CMD_AUDIO_PREFERENCES, CMD_PLAYER1_CONTROLS, CMD_GAME_GENIE, CMD_ABOUT,
                   CMD_REWIND_PREFERENCES}) {
        Run(id, {[](QDialog& d) {
                // FocusLost inside the step takes the place of the window system taking focus
                // while the dialog is shown.
                FocusLost();
                d.reject();
            }});
        FocusGained();
        ASSERT_TRUE(machine::gameLoaded) << id;
        RunFrames(3);
    }
    // Six titles: each command opened its dialog exactly once.
    EXPECT_EQ(shownTitles.size(), 6u);
}

// ---------------------------------------------------------------------------
// Refusals

TEST_F(DialogTest, RewindPreferencesShownStoredAndReadBackAfterARestart) {
    // The defaults, then every preference changed and the key captured.
    Run(CMD_REWIND_PREFERENCES, {[](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), Text("Retour arri\u00e8re et Anticipation"));
            EXPECT_TRUE(Child<QCheckBox>(d, "1101")->isChecked());
            EXPECT_EQ(Child<QSpinBox>(d, "1102")->value(), 10);
            EXPECT_EQ(Child<QLabel>(d, "1103")->text(), Text("Backspace"));
            QComboBox* ahead = Child<QComboBox>(d, "1105");
            EXPECT_EQ(ComboEntries(ahead), (std::vector<std::string>{"Aucune", "1 Image", "2 Images", "3 Images"}));
            EXPECT_EQ(ahead->currentIndex(), 0);
            Child<QCheckBox>(d, "1101")->setChecked(false);
            Child<QSpinBox>(d, "1102")->setValue(25);
            ahead->setCurrentIndex(2);
            // F4 is held during the capture click, as with the controller keys.
            platform::SetKeyHeld(0x3E, true);  // F4
            Click(d, "1104");
            platform::SetKeyHeld(0x3E, false);
            EXPECT_EQ(Child<QLabel>(d, "1103")->text(), Text("F4"));
            Click(d, "1");
        }});
    // All four preferences are packed into the single rewindOptions word, and
    // ReadRewindPreferences unpacks them.
    const RewindPreferences stored = ReadRewindPreferences(settings.rewindOptions);
    EXPECT_FALSE(stored.rewindEnabled);
    EXPECT_EQ(stored.historyMinutes, 25);
    EXPECT_EQ(stored.rewindKey, 0x3E);
    EXPECT_EQ(stored.runAhead, 2);
    // The rewind menu entry shows the new key after a tab.
    EXPECT_EQ(Action(CMD_REWIND)->text(), Text("Retour arri\u00e8re\tF4"));
    // Annuler keeps them, a captured key included.
    Run(CMD_REWIND_PREFERENCES, {[](QDialog& d) {
            Child<QCheckBox>(d, "1101")->setChecked(true);
            platform::SetKeyHeld(0x0F, true);  // Tab
            Click(d, "1104");
            platform::SetKeyHeld(0x0F, false);
            Click(d, "2");
        }});
    const int32_t word = settings.rewindOptions;
    // After Annuler the key is still F4, despite the Tab capture, and the ticked box was not
    // stored.
    EXPECT_EQ(ReadRewindPreferences(word).rewindKey, 0x3E);
    Stop();
    settings = {};
    Start();
    // Clearing settings and restarting reads the same word back from the file.
    EXPECT_EQ(settings.rewindOptions, word);
    Run(CMD_REWIND_PREFERENCES, {[](QDialog& d) {
            EXPECT_FALSE(Child<QCheckBox>(d, "1101")->isChecked());
            EXPECT_EQ(Child<QSpinBox>(d, "1102")->value(), 25);
            EXPECT_EQ(Child<QLabel>(d, "1103")->text(), Text("F4"));
            EXPECT_EQ(Child<QComboBox>(d, "1105")->currentIndex(), 2);
            Click(d, "2");
        }});
}

// During a movie, the audio, controller and cheat-list commands open nothing; in full screen,
// every dialog command opens nothing. Run with an empty script still fails if a dialog appears,
// because ActOnDialog reports any dialog with no step.
TEST_F(DialogTest, DialogsRefusedDuringAMovieOrInFullScreen) {
    Open();
    RunFrames(2);
    // dialogAnswer supplies the file name that the record command asks for.
    dialogAnswer = (directory / "film.nsm").string();
    Command(CMD_RECORD_MOVIE);
    ASSERT_TRUE(snapshots::movieActive);
    for (int id : {CMD_AUDIO_PREFERENCES, CMD_PLAYER1_CONTROLS, CMD_PLAYER2_CONTROLS, CMD_GAME_GENIE})
        Run(id, {});
    EXPECT_TRUE(shownTitles.empty());
    Command(CMD_STOP_MOVIE);
    Command(CMD_FULL_SCREEN);
    ASSERT_TRUE(display.fullScreen);
    for (int id : {CMD_VIDEO_PREFERENCES, CMD_AUDIO_PREFERENCES, CMD_PLAYER1_CONTROLS, CMD_GAME_GENIE, CMD_ABOUT,
                   CMD_REWIND_PREFERENCES})
        Run(id, {});
    EXPECT_TRUE(shownTitles.empty());
    // A second full-screen command returns to the window.
    Command(CMD_FULL_SCREEN);
    EXPECT_FALSE(display.fullScreen);
}

}  // namespace
