/*
 * Builds the main window. ScreenWidget paints display.primarySurface and passes pointer events to
 * the pointer and zapper handlers. MainWindow builds French menus whose actions carry a command id
 * and call Command(id); each action is recorded in `actions` for lookup by Action. Key events feed
 * the platform key state by native scan code. Activation changes call FocusGained or FocusLost,
 * and moves and resizes clear the screen. Closing is deferred to the main loop through
 * CloseRequested, and a single dropped local file is opened as a ROM.
 */
#include "shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>

#include "platform/keyboard.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/display.h"
#include "shell/zapper.h"

namespace shell {

ScreenWidget::ScreenWidget(QWidget* parent) : QWidget(parent) {
    // Tracking delivers moves with no button held, so the zapper's aim follows the pointer.
    setMouseTracking(true);
    // Qt skips erasing the background before each paint; every branch of paintEvent paints the
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keyboard events then stay with the main window, whose key handlers feed the key state.
    setFocusPolicy(Qt::NoFocus);
}

void ScreenWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& image = display.primarySurface;
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (!display.fullScreen) {
        painter.drawImage(0, 0, image);
        return;
    }
    // The full-screen mode's picture scaled to the screen, aspect kept.
    painter.fillRect(rect(), Qt::black);
    // SurfaceArea gives the destination rectangle for the widget's size; the black fill above
    // covers the margins around it.
    painter.drawImage(SurfaceArea(size()), image);
}

void ScreenWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The generic pointer handler gets the coordinates first, then the zapper gets the same point.
    PointerMoved(point.x(), point.y());
    ZapperPointerMoved(point);
}

void ScreenWidget::mousePressEvent(QMouseEvent* event) {
    // The zapper's aim moves to the click point before the trigger is pressed. Only the left
    // button counts as the trigger.
    ZapperPointerMoved(event->position().toPoint());
    ZapperButton(event->button() == Qt::LeftButton, true);
}

void ScreenWidget::mouseReleaseEvent(QMouseEvent* event) {
    ZapperButton(event->button() == Qt::LeftButton, false);
}

// The id is stored in the action's data and in `actions`; a repeated id replaces the earlier map
// entry. An action with a key is also added to the window itself, so its shortcut works without
// the menu bar.
QAction* MainWindow::AddCommand(QMenu* menu, int id, const char* caption, const QKeySequence& key, bool checkable) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setData(id);
    action->setCheckable(checkable);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // The accelerators work in full screen too, where the menu bar is hidden.
        action->setShortcutContext(Qt::ApplicationShortcut);
        addAction(action);
    }
    QObject::connect(action, &QAction::triggered, action, [id] { Command(id); });
    actions[id] = action;
    return action;
}

// nullptr for an id that was never added.
QAction* MainWindow::Action(int id) const {
    auto found = actions.find(id);
    return found == actions.end() ? nullptr : found->second;
}

MainWindow::MainWindow() {
    setWindowTitle(QString::fromUtf8(TEXT_TITLE));
    // An image or an archive dropped on the window is opened.
    setAcceptDrops(true);
    screen = new ScreenWidget(this);
    setCentralWidget(screen);
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QString::fromUtf8("&Fichier"));
    AddCommand(file, CMD_OPEN_ROM, "&Ouvrir une ROM...", Qt::Key_F2);
    AddCommand(file, CMD_CLOSE_ROM, "&Fermer une ROM", Qt::Key_F10);
    file->addSeparator();
    QMenu* movie = file->addMenu(QString::fromUtf8("&Film NES"));
    AddCommand(movie, CMD_PLAY_MOVIE, "&Lancer..");
    AddCommand(movie, CMD_RECORD_MOVIE, "&Enregistrer...");
    AddCommand(movie, CMD_STOP_MOVIE, "&Arr\u00eater");
    AddCommand(file, CMD_SCREENSHOT, "Capture d'\u00e9cran", Qt::Key_F8);
    file->addSeparator();
    recentRomMenu = file->addMenu(QString::fromUtf8("ROMs R\u00e9centes"));
    recentDirectoryMenu = file->addMenu(QString::fromUtf8("R\u00e9pertoires R\u00e9cents"));
    file->addSeparator();
    AddCommand(file, CMD_QUIT, "&Quitter");

    QMenu* emulation = bar->addMenu(QString::fromUtf8("&Emulation"));
    AddCommand(emulation, CMD_RESET, "&Red\u00e9marrer", Qt::Key_F3);
    AddCommand(emulation, CMD_PAUSE, "Pause", Qt::Key_Pause, true);
    AddCommand(emulation, CMD_FRAME_ADVANCE, "Image &Avanc\u00e9e", Qt::Key_F12);
    emulation->addSeparator();
    AddCommand(emulation, CMD_NTSC, "&NTSC (60fps/Am\u00e9rique)", QKeySequence(), true);
    AddCommand(emulation, CMD_PAL, "&PAL (50fps/Europe)", QKeySequence(), true);
    emulation->addSeparator();
    AddCommand(emulation, CMD_SAVE_STATE, "&Sauvegarde d'Etat", Qt::Key_F5);
    AddCommand(emulation, CMD_LOAD_STATE, "&Chargement d'Etat", Qt::Key_F7);
    emulation->addSeparator();
    for (int slot = 0; slot < 10; ++slot) {
        std::string caption = "Emplacement &" + std::to_string(slot);
        // Slots 0–9 take Alt with the matching digit: slot 3 gives Qt::Key_0 + 3, which is Alt+3.
        AddCommand(emulation, SlotCommand(slot), caption.c_str(), QKeySequence(Qt::ALT | (Qt::Key_0 + slot)), true);
    }
    AddCommand(emulation, CMD_AUTO_ADVANCE_SLOT, "Sauvegarde d'Etat suppl\u00e9mentaire", QKeySequence(), true);

    QMenu* options = bar->addMenu(QString::fromUtf8("&Options"));
    QMenu* graphics = options->addMenu(QString::fromUtf8("&Graphisme"));
    AddCommand(graphics, CMD_BACKGROUND_LAYER, "Activer en &Arri\u00e8re Plan", QKeySequence(), true);
    AddCommand(graphics, CMD_SPRITE_LAYER, "Activer les &Sprites", QKeySequence(), true);
    graphics->addSeparator();
    AddCommand(graphics, CMD_VIDEO_PREFERENCES, "Pr\u00e9f\u00e9rences &Graphiques...");
    graphics->addSeparator();
    AddCommand(graphics, CMD_SCALE_NORMAL, "Taille &Normal", QKeySequence(Qt::CTRL | Qt::Key_1), true);
    AddCommand(graphics, CMD_SCALE_DOUBLE, "Taille &Double", QKeySequence(Qt::CTRL | Qt::Key_2), true);
    AddCommand(graphics, CMD_SCALE_TRIPLE, "Taille &Triple", QKeySequence(Qt::CTRL | Qt::Key_3), true);
    AddCommand(graphics, CMD_PANORAMIC, "Mode &Panoramique", QKeySequence(), true);
    AddCommand(graphics, CMD_FULL_SCREEN, "&Plein Ecran", Qt::Key_Escape);
    graphics->addSeparator();
    AddCommand(graphics, CMD_SPRITE_LIMIT, "Limiter \u00e0 &8 sprites par scanline", QKeySequence(), true);
    AddCommand(graphics, CMD_NTSC_VIEWPORT, "Activer le viewport NTSC", QKeySequence(), true);
    graphics->addSeparator();
    AddCommand(graphics, CMD_PALETTE_DEFAULT, "Palette par &D\u00e9faut", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M),
               true);
    AddCommand(graphics, CMD_PALETTE_ALTERNATIVE, "Palette &Alternative",
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), true);
    AddCommand(graphics, CMD_PALETTE_CUSTOM, "Palette sur Mesure...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
               true);
    graphics->addSeparator();
    AddCommand(graphics, CMD_IDLE_ANIMATION, "Activer l'interface graphique &Neige", QKeySequence(), true);
    QMenu* audio = options->addMenu(QString::fromUtf8("&Audio"));
    AddCommand(audio, CMD_SOUND_ENABLED, "&Activer le son", Qt::Key_F9, true);
    AddCommand(audio, CMD_STEREO, "Son &St\u00e9r\u00e9o", QKeySequence(), true);
    AddCommand(audio, CMD_ORIGINAL_SYNTHESIS, "Synth\u00e8se d'origine", QKeySequence(), true);
    AddCommand(audio, CMD_AUDIO_PREFERENCES, "Pr\u00e9f\u00e9rence Audio...");
    audio->addSeparator();
    AddCommand(audio, CMD_SQUARE1, "Square &1", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F1), true);
    AddCommand(audio, CMD_SQUARE2, "Square &2", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F2), true);
    AddCommand(audio, CMD_TRIANGLE, "&Triangle", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F3), true);
    AddCommand(audio, CMD_NOISE, "&Bruit", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F4), true);
    AddCommand(audio, CMD_DMC, "&DMC", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F5), true);
    QMenu* controller = options->addMenu(QString::fromUtf8("&Contr\u00f4leur"));
    AddCommand(controller, CMD_PLAYER1_CONTROLS, "Contr\u00f4les du Joueur &1...",
               QKeySequence(Qt::SHIFT | Qt::Key_F1));
    AddCommand(controller, CMD_PLAYER2_CONTROLS, "Contr\u00f4les du Joueur &2...",
               QKeySequence(Qt::SHIFT | Qt::Key_F2));
    AddCommand(controller, CMD_ZAPPER, "Activer le &Zapper dans le Port 2", QKeySequence(Qt::CTRL | Qt::Key_Z), true);
    options->addSeparator();
    AddCommand(options, CMD_REWIND, "Retour arri\u00e8re");
    AddCommand(options, CMD_REWIND_PREFERENCES, "Retour arri\u00e8re et &Anticipation...");
    options->addSeparator();
    AddCommand(options, CMD_RUN_IN_BACKGROUND, "Lancer en Arri\u00e8re Plan ", QKeySequence(), true);

    QMenu* cheats = bar->addMenu(QString::fromUtf8("&Cheats"));
    AddCommand(cheats, CMD_GAME_GENIE, "Game G\u00e9nie...");

    QMenu* help = bar->addMenu(QString::fromUtf8("&Aide"));
    AddCommand(help, CMD_WEB_SITE, "Site &Web");
    AddCommand(help, CMD_README, "&Lisez Moi");
    AddCommand(help, CMD_FAQ, "&FAQ");
    AddCommand(help, CMD_MAIL, "Commentaires/Questions &E-Mail...");
    help->addSeparator();
    AddCommand(help, CMD_ABOUT, "&A propos de", Qt::Key_F1);

    // The index into `menus` is the number passed to UpdateMenus when that menu opens.
    QMenu* top[5] = {file, emulation, options, cheats, help};
    for (int i = 0; i < 5; ++i) {
        menus[i] = top[i];
        // A menu opening is the window's menu loop: the sound stops, the
        // pointer shows, and the menu's checks and greying are brought up
        // to date.
        QObject::connect(top[i], &QMenu::aboutToShow, top[i], [i] {
            EnterMenuLoop();
            UpdateMenus(i);
        });
        QObject::connect(top[i], &QMenu::aboutToHide, top[i], [] { ExitMenuLoop(); });
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();  // the main loop ends, then the program closes the window
    CloseRequested();
}

// Auto-repeats are dropped, so a key held down stays one press. The event is accepted so it goes
// no further.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat())
        platform::SetKeyHeld(platform::KeyCodeFromX11ScanCode(event->nativeScanCode()), true);
    event->accept();
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat())
        platform::SetKeyHeld(platform::KeyCodeFromX11ScanCode(event->nativeScanCode()), false);
    event->accept();
}

// The base class still sees every change event after this handler.
void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) FocusGained();
        else FocusLost();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    ClearScreen();
    QMainWindow::moveEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    ClearScreen();
    QMainWindow::resizeEvent(event);
}

bool MainWindow::event(QEvent* event) {
    // Alt alone would move the keyboard to the menu bar: not while a game runs.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt && machine::gameLoaded && !machine::paused) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::event(event);
}

// Accepts exactly one URL, which must be local and name a regular file; directories and missing
// paths give "". The result is an absolute path.
std::string MainWindow::DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return std::string();
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return std::string();
    const QFileInfo file(url.toLocalFile());
    // What the open dialog could have chosen: an existing file.
    if (!file.isFile()) return std::string();
    return file.absoluteFilePath().toStdString();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here is not offered the drop.
    if (!DroppedFile(event->mimeData()).empty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::string file = DroppedFile(event->mimeData());
    if (file.empty()) return;
    // The drop is accepted before opening, so the drag ends whatever OpenChosenRom does.
    event->acceptProposedAction();
    OpenChosenRom(file);
}

}  // namespace shell
