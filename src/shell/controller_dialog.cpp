/*
 * Edits one port's controller in a modal dialog and captures new bindings from the keyboard or the
 * port's joystick. A stack of input windows decides whose key events an application-wide event
 * filter copies into the keyboard snapshot. CaptureBinding runs a nested event loop that a 10 ms
 * timer and every key press drive through CapturePass, until an input is found, a device fails or
 * the input window closes. ControllerDialog pushes itself as the input window, leaves the pop to
 * its caller, and fills its widgets from input::controllers[port]. A captured binding goes into
 * the controller at once, while the joystick, plugged, turbo and speed choices are written only on
 * OK.
 */
#include "shell/controller_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <iterator>

#include "input/capture.h"
#include "input/ports.h"
#include "platform/keyboard.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/input_devices.h"
#include "shell/main_window.h"

namespace shell {
namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }
QString Label(const input::Binding& binding) { return QString::fromStdString(input::BindingLabel(binding)); }

// The input windows: the current one (null for the main window, which takes
// its own key events) and the remembered ones.
constexpr int INPUT_WINDOW_DEPTH = 8;
// QPointer, so a destroyed window reads as null rather than dangling.
QPointer<QWidget> inputWindowStack[INPUT_WINDOW_DEPTH];
int inputWindowDepth = 0;
QPointer<QWidget> inputWindow;

// The capture in progress.
struct Capture {
    bool active;
    bool finished;
    bool succeeded;
    int port;
    input::CapturedInput result;
    // Non-null only while CaptureBinding's nested loop runs.
    QEventLoop* loop;
};
Capture capture{};

// Joysticks send no window events: a waiting capture looks at them this often.
constexpr int JOYSTICK_POLL_MS = 10;

void FinishCapture(bool succeeded) {
    // When the first direct pass finishes the capture, there is no loop yet; CaptureBinding then
    // sees finished and skips the loop.
    capture.finished = true;
    capture.succeeded = succeeded;
    if (capture.loop != nullptr) capture.loop->quit();
}

// One pass over the devices: the keyboard, then the controller's joystick.
// Finishes the capture when something is pressed or a device cannot be read.
void CapturePass() {
    if (!capture.active || capture.finished) return;
    input::KeyboardState& keyboard = input::keyboardState;
    // A failed read gets one acquire and a retry; a second failure ends the capture
    // unsuccessfully.
    if (!input::devices.ReadKeyboard(keyboard)) {
        input::devices.AcquireKeyboard();
        if (!input::devices.ReadKeyboard(keyboard)) return FinishCapture(false);
    }
    capture.result = input::CaptureFromSnapshots(keyboard, nullptr);
    // The keyboard is checked first, so a key wins over the joystick in the same pass.
    if (capture.result.found) return FinishCapture(true);
    const int port = capture.port;
    input::Controller& c = input::controllers[port];
    // Without a joystick the capture just keeps waiting for a key.
    if (!c.joystickAttached) return;
    if (!c.joystickAcquired && !input::devices.AcquireJoystick(port)) return FinishCapture(false);
    if (!input::devices.ReadJoystick(port, c.joystickState)) {
        input::devices.AcquireJoystick(port);
        if (!input::devices.ReadJoystick(port, c.joystickState)) return FinishCapture(false);
    }
    static const input::KeyboardState NO_KEYS{};
    // An empty keyboard state makes only the joystick count in this second look.
    capture.result = input::CaptureFromSnapshots(NO_KEYS, &c.joystickState);
    if (capture.result.found) FinishCapture(true);
}

// Key events of the input window's widgets go to the keyboard snapshot and
// reach a waiting capture at once; closing or hiding the input window (its
// close box, OK, Annuler) cancels it.
class InputWindowWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        // Installed on the application, so it sees every object's events; only key, close and hide
        // events of the input window or its children are used.
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::Close && type != QEvent::Hide)
            return false;
        if (inputWindow.isNull() || !target->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(target);
        if (widget != inputWindow && !inputWindow->isAncestorOf(widget)) return false;
        if (type == QEvent::Close || type == QEvent::Hide) {
            // Only the input window itself closing or hiding cancels; a child being hidden does
            // not.
            if (widget == inputWindow && capture.active) FinishCapture(false);
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeats are ignored, so the held state changes only on a real press or release.
        if (!key->isAutoRepeat())
            platform::SetKeyHeld(platform::KeyCodeFromX11ScanCode(key->nativeScanCode()), type == QEvent::KeyPress);
        if (type == QEvent::KeyPress) CapturePass();
        return false;  // the dialog still handles its keys
    }
};

// The twelve bindings in the dialog's order, with their label and button ids.
struct BindingRow {
    const char* name;
    int labelId;
    int buttonId;
    bool turbo;
    int button;  // index in the controller's bindings, in the port's button order
};
constexpr BindingRow BINDING_ROWS[] = {
    {"Haut", 1015, 1007, false, input::BUTTON_UP},
    {"Bas", 1016, 1008, false, input::BUTTON_DOWN},
    {"Gauche", 1017, 1009, false, input::BUTTON_LEFT},
    {"Droite", 1018, 1010, false, input::BUTTON_RIGHT},
    {"A", 1019, 1011, false, input::BUTTON_A},
    {"B", 1020, 1012, false, input::BUTTON_B},
    {"Start", 1021, 1013, false, input::BUTTON_START},
    {"Select", 1022, 1014, false, input::BUTTON_SELECT},
    {"A", 1051, 1059, true, input::BUTTON_A},
    {"B", 1052, 1060, true, input::BUTTON_B},
    {"Start", 1053, 1061, true, input::BUTTON_START},
    {"Select", 1054, 1062, true, input::BUTTON_SELECT},
};
constexpr int ROW_COUNT = static_cast<int>(std::size(BINDING_ROWS));

constexpr char PROMPT[] = "Pressez une nouvelle touche...";

template <typename Control>
Control* Named(Control* control, int id) {
    control->setObjectName(QString::number(id));
    return control;
}

// The joystick list's selection applied to the controller: "(Aucun)" (entry
// 0) releases its joystick; another joystick than the attached one is
// attached in its place, and a failure leaves the controller without one.
void ApplyJoystickChoice(int port, int selection) {
    input::Controller& c = input::controllers[port];
    // Any index outside 1..joystickCount, including -1 for no selection, counts as "(Aucun)".
    if (selection <= 0 || selection > joystickCount) {
        ReleaseJoystick(port);
        std::memset(c.joystickInstance, 0, sizeof c.joystickInstance);
        c.joystickAttached = 0;
        return;
    }
    const uint8_t* identity = joystickList[selection - 1].identity;
    // The same joystick is left attached untouched.
    if (std::memcmp(identity, c.joystickInstance, sizeof c.joystickInstance) == 0) return;
    std::memcpy(c.joystickInstance, identity, sizeof c.joystickInstance);
    c.joystickAttached = AttachJoystick(port, c.joystickInstance) ? 1 : 0;
}

}  // namespace

void PushInputWindow(QWidget* window) {
    static InputWindowWatcher* watcher = nullptr;
    // Created once and parented to the application, which deletes it.
    if (watcher == nullptr) {
        watcher = new InputWindowWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watcher);
    }
    if (inputWindowDepth >= INPUT_WINDOW_DEPTH) return;
    inputWindowStack[inputWindowDepth++] = inputWindow;
    inputWindow = window;
    // All keys are released on every push and pop, so a key held in the previous window does not
    // stay held.
    platform::ReleaseAllKeys();
}

void PopInputWindow() {
    if (inputWindowDepth == 0) return;
    inputWindow = inputWindowStack[--inputWindowDepth];
    inputWindowStack[inputWindowDepth] = nullptr;
    platform::ReleaseAllKeys();
}

QWidget* InputWindow() { return inputWindow.data(); }

bool CaptureBinding(int port, input::Binding& binding, bool& space) {
    // Only ports 0 and 1, and one capture at a time: a nested call while one waits is refused.
    if (capture.active || port < 0 || port > 1) return false;
    capture = Capture{};
    capture.active = true;
    capture.port = port;
    // The first pass runs at once, so input already present is taken without starting the loop.
    CapturePass();
    if (!capture.finished) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [] { CapturePass(); });
        capture.loop = &loop;
        poll.start(JOYSTICK_POLL_MS);
        loop.exec();
        capture.loop = nullptr;
    }
    capture.active = false;
    if (!capture.succeeded) return false;
    binding = capture.result.binding;
    // Tells the caller whether the Space key was taken.
    space = capture.result.space;
    return true;
}

void ControllerDialog(int port) {
    if (port < 0 || port > 1) return;
    input::Controller& c = input::controllers[port];
    QDialog dialog(mainWindow);
    dialog.setWindowTitle(Text(port == 0 ? "Param\u00e9tres contr\u00f4leur : Joueur 1"
                                         : "Param\u00e9tres contr\u00f4leur : Joueur 2"));
    auto* layout = new QVBoxLayout(&dialog);

    layout->addWidget(new QLabel(Text("P\u00e9riph\u00e9rique d'entr\u00e9e supp. :"), &dialog));
    QComboBox* joysticks = Named(new QComboBox(&dialog), 1004);
    layout->addWidget(joysticks);
    QCheckBox* plugged = Named(new QCheckBox(Text("Branch\u00e9 dans"), &dialog), 1005);
    QCheckBox* turbo = Named(new QCheckBox(Text("Activer le Turbo"), &dialog), 1006);
    layout->addWidget(plugged);
    layout->addWidget(turbo);
    layout->addWidget(new QLabel(Text("Vitesse du Turbo :"), &dialog));
    QComboBox* turboSpeed = Named(new QComboBox(&dialog), 1057);
    layout->addWidget(turboSpeed);

    QGroupBox* groups[2] = {new QGroupBox(Text("D\u00e9finition des contr\u00f4les"), &dialog),
                            new QGroupBox(Text("D\u00e9finition du Tir Rapide"), &dialog)};
    QGridLayout* grids[2] = {new QGridLayout(groups[0]), new QGridLayout(groups[1])};
    layout->addWidget(groups[0]);
    layout->addWidget(groups[1]);
    QLabel* labels[ROW_COUNT];
    QPushButton* buttons[ROW_COUNT];
    // The labels are at least as wide as the prompt plus 8 pixels, so showing it does not resize
    // the dialog.
    const int labelWidth = dialog.fontMetrics().horizontalAdvance(Text(PROMPT)) + 8;
    int gridRows[2] = {0, 0};
    for (int i = 0; i < ROW_COUNT; ++i) {
        const BindingRow& row = BINDING_ROWS[i];
        QGroupBox* group = groups[row.turbo ? 1 : 0];
        QGridLayout* grid = grids[row.turbo ? 1 : 0];
        int& gridRow = gridRows[row.turbo ? 1 : 0];
        labels[i] = Named(new QLabel(group), row.labelId);
        labels[i]->setMinimumWidth(labelWidth);
        buttons[i] = Named(new QPushButton(Text("..."), group), row.buttonId);
        // Enter is OK's; Space (or a click) on a focused "..." captures.
        buttons[i]->setAutoDefault(false);
        grid->addWidget(new QLabel(Text(row.name), group), gridRow, 0);
        grid->addWidget(labels[i], gridRow, 1);
        grid->addWidget(buttons[i], gridRow, 2);
        ++gridRow;
    }

    auto* okRow = new QHBoxLayout();
    okRow->addStretch();
    QPushButton* ok = Named(new QPushButton(Text("OK"), &dialog), 1);
    QPushButton* cancel = Named(new QPushButton(Text("Annuler"), &dialog), 2);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    okRow->addWidget(ok);
    okRow->addWidget(cancel);
    layout->addLayout(okRow);

    joysticks->setFocus();
    PushInputWindow(&dialog);
    // "(Aucun)", then each joystick; the last one with the attached identity
    // is selected.
    joysticks->addItem(Text("(Aucun)"));
    joysticks->setCurrentIndex(0);
    for (int k = 0; k < joystickCount; ++k) {
        joysticks->addItem(QString::fromUtf8(joystickList[k].name));
        if (std::memcmp(joystickList[k].identity, c.joystickInstance, sizeof c.joystickInstance) == 0)
            joysticks->setCurrentIndex(k + 1);
    }
    for (int i = 0; i < ROW_COUNT; ++i) {
        const BindingRow& row = BINDING_ROWS[i];
        labels[i]->setText(Label(row.turbo ? c.turboBindings[row.button] : c.bindings[row.button]));
    }
    plugged->setChecked(c.plugged != 0);
    turbo->setChecked(c.turboEnabled != 0);
    for (const char* speed : {"Vite (30 Hz)", "Moyen  (15 Hz)", "Lent (10 Hz)"}) turboSpeed->addItem(Text(speed));
    // turboPeriod 1..3 selects items 0..2; any other value leaves no item selected.
    turboSpeed->setCurrentIndex(c.turboPeriod >= 1 && c.turboPeriod <= 3 ? c.turboPeriod - 1 : -1);

    // The Space key that a capture takes also clicks the focused "..." button
    // when it is released; that click must not start another capture.
    bool swallowNextClick = false;
    bool capturing = false;
    for (int i = 0; i < ROW_COUNT; ++i) {
        // The lambda holds the function's locals by reference; this holds because the dialog runs
        // and closes before ControllerDialog returns.
        QObject::connect(buttons[i], &QPushButton::clicked, &dialog, [&, i] {
            if (capturing) return;  // a key the capture takes may click a button too
            if (swallowNextClick) {
                swallowNextClick = false;
                return;
            }
            const BindingRow& row = BINDING_ROWS[i];
            input::Binding& slot = row.turbo ? c.turboBindings[row.button] : c.bindings[row.button];
            // The list's current joystick is attached before capturing, so the capture reads the
            // joystick now chosen.
            ApplyJoystickChoice(port, joysticks->currentIndex());
            labels[i]->setText(Text(PROMPT));
            input::Binding captured{};
            bool space = false;
            capturing = true;
            const bool succeeded = CaptureBinding(port, captured, space);
            capturing = false;
            if (succeeded) {
                // Space's release would click the focused button; that one click is swallowed.
                if (space) swallowNextClick = true;
                slot = captured;
            }
            labels[i]->setText(Label(slot));
        });
    }

    // On cancel the joystick, plugged, turbo and speed settings stay as they were, but the
    // bindings captured meanwhile are already stored.
    if (RunDialog(dialog) != QDialog::Accepted) return;
    ApplyJoystickChoice(port, joysticks->currentIndex());
    c.plugged = plugged->isChecked() ? 1 : 0;
    c.turboEnabled = turbo->isChecked() ? 1 : 0;
    c.turboPeriod = turboSpeed->currentIndex() + 1;  // no selection stores 0: the turbo never fires
}

}  // namespace shell
