/*
 * Builds the video, audio and rewind preference dialogs and the About box from Qt widgets, each a
 * QDialog on the stack, parented to the main window and run through RunDialog, which sizes it,
 * centres it and runs it modally. Each dialog fills its controls from the stored settings or
 * presenter flags and copies their values back only on QDialog::Accepted, so a rejected dialog
 * leaves every stored value as it was. Every control gets a numeric object name through Named. The
 * rewind dialog makes itself the input window while it runs, so that key capture reads its key
 * events.
 */
#include "shell/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <iterator>
#include <string>

#include "platform/desktop.h"
#include "platform/keyboard.h"
#include "shell/app.h"
#include "shell/controller_dialog.h"
#include "shell/display.h"
#include "shell/main_window.h"
#include "shell/settings.h"

namespace shell {
namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

// A control named by its id, so that tests and tools find it.
template <typename Control>
Control* Named(Control* control, int id) {
    // The id becomes the decimal object name, e.g. 1024 gives "1024". The same pointer is
    // returned, so creating, naming and storing a control fit in one expression.
    control->setObjectName(QString::number(id));
    return control;
}

// The OK and Annuler buttons (ids 1 and 2), right-aligned below the rest.
void AddOkCancel(QDialog& dialog, QVBoxLayout* layout, const char* okText = "OK", bool withCancel = true) {
    // The row is created without a parent; adding it to `layout` at the end is what gives it an
    // owner.
    auto* row = new QHBoxLayout();
    row->addStretch();
    QPushButton* ok = Named(new QPushButton(Text(okText), &dialog), 1);
    // As the default button, OK is clicked when Enter is pressed anywhere in the dialog.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    row->addWidget(ok);
    // AboutBox passes false, so it shows a single button and only OK can accept it.
    if (withCancel) {
        QPushButton* cancel = Named(new QPushButton(Text("Annuler"), &dialog), 2);
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        row->addWidget(cancel);
    }
    layout->addLayout(row);
}

// The label sits above the combo, and both are parented to the dialog. The combo is left empty for
// the caller to fill.
QComboBox* AddLabelledCombo(QDialog& dialog, QVBoxLayout* layout, const char* label, int id) {
    layout->addWidget(new QLabel(Text(label), &dialog));
    QComboBox* combo = Named(new QComboBox(&dialog), id);
    layout->addWidget(combo);
    return combo;
}

// The stretch modes by index: none (the hardware stretch), then the eight filters.
constexpr const char* STRETCH_MODES[STRETCH_FILTER_COUNT] = {
    "Etirer Hardware ", "Interpolation", "Scaling Intell.", "Pixel Redim.", "Scanlines Total",
    "75% Scanlines",    "50% Scanlines", "25% Scanlines",   "Affich\u00e9 LED",
};

// The audio combo's index and this array's index are the same, both when the combo is filled and
// when its choice is stored.
constexpr int32_t SAMPLE_RATES[3] = {11025, 22050, 44100};

}  // namespace

void CentreOnMainWindow(QWidget* dialog) {
    // With no main window the dialog stays wherever Qt places it.
    if (mainWindow == nullptr) return;
    // The platform window gives the frame's size, where it knows it before
    // the window shows.
    dialog->winId();
    const QRect window = mainWindow->frameGeometry();
    const QSize size = dialog->frameGeometry().size();
    // With a main window frame at left 100, top 50, size 800 x 600 and a 300 x 200 dialog, the
    // dialog moves to 400 + 100 - 150 = 350 and 300 + 50 - 100 = 250.
    dialog->move(window.width() / 2 + window.left() - size.width() / 2,
                 window.height() / 2 + window.top() - size.height() / 2);
}

int RunDialog(QDialog& dialog) {
    // The dialog is sized first so that centring uses its laid-out size; centring first would
    // place it by its earlier size.
    dialog.adjustSize();
    CentreOnMainWindow(&dialog);
    return platform::RunModalDialog(dialog);
}

void VideoPreferencesDialog() {
    QDialog dialog(mainWindow);
    dialog.setWindowTitle(Text("Pr\u00e9f\u00e9rences Vid\u00e9o..."));
    auto* layout = new QVBoxLayout(&dialog);
    QComboBox* modes = AddLabelledCombo(dialog, layout, "Mode Vid\u00e9o Plein Ecran :", 1001);
    QComboBox* stretchModes = AddLabelledCombo(dialog, layout, "Mode d'Etirement Plein Ecran :", 1024);
    struct Flag {
        int id;
        const char* text;
        int32_t* value;
    };
    // Each entry pairs a check box's id and label with the int32_t it edits, so that filling and
    // storing walk the same table in the same order.
    const Flag flags[] = {
        {1002, "Obscure top + bottom 8 scanlines (Affichage NTSC)", &settings.ntscViewport},
        {1003, "Limitation \u00e0 8 sprites par scanline", &settings.spriteLimit},
        {1025, "Scaling Int\u00e9grale", &presenter.integralScaling},
        {1026, "Toujours maintenir l'aspect proportio. sur l'\u00e9tirement ", &presenter.keepAspect},
        {1027, "Etirement", &presenter.stretch},
        {1028, "Activer la VSYNC", &presenter.vsync},
    };
    // boxes[i] belongs to flags[i]; the write-back after OK depends on this pairing.
    QCheckBox* boxes[std::size(flags)];
    for (size_t i = 0; i < std::size(flags); ++i) {
        boxes[i] = Named(new QCheckBox(Text(flags[i].text), &dialog), flags[i].id);
        // Any non-zero stored value shows as checked, and OK writes back exactly 1 or 0.
        boxes[i]->setChecked(*flags[i].value != 0);
        layout->addWidget(boxes[i]);
    }
    AddOkCancel(dialog, layout);

    // Entry 0 unless a mode equals the stored one; the last such mode wins.
    const int modeCount = display.displayModeCount;
    // Modes are added in the order of display.displayModes, so combo index i is mode i.
    for (int i = 0; i < modeCount; ++i) {
        const DisplayMode& mode = display.displayModes[i];
        modes->addItem(QString::asprintf("%d x %d x %d bpp", mode.width, mode.height, mode.bitsPerPixel));
    }
    if (modeCount > 0) modes->setCurrentIndex(0);
    for (int i = 0; i < modeCount; ++i) {
        const DisplayMode& mode = display.displayModes[i];
        if (mode.width == settings.fullScreenWidth && mode.height == settings.fullScreenHeight &&
            mode.bitsPerPixel == settings.fullScreenDepth)
            modes->setCurrentIndex(i);
    }
    for (const char* name : STRETCH_MODES) stretchModes->addItem(Text(name));
    // A stored filter outside the list selects nothing (-1), and on OK that counts as no choice
    // and keeps the stored value.
    stretchModes->setCurrentIndex(settings.stretchFilter >= 0 && settings.stretchFilter < STRETCH_FILTER_COUNT
                                      ? settings.stretchFilter
                                      : -1);

    // Any result other than Accepted returns before a single value is written.
    if (RunDialog(dialog) != QDialog::Accepted) return;
    const int chosen = modes->currentIndex();
    // The bounds check also covers an empty mode list, where currentIndex is -1.
    if (chosen >= 0 && chosen < modeCount) {
        settings.fullScreenWidth = display.displayModes[chosen].width;
        settings.fullScreenHeight = display.displayModes[chosen].height;
        settings.fullScreenDepth = display.displayModes[chosen].bitsPerPixel;
    }
    for (size_t i = 0; i < std::size(flags); ++i) *flags[i].value = boxes[i]->isChecked() ? 1 : 0;
    if (stretchModes->currentIndex() >= 0) settings.stretchFilter = stretchModes->currentIndex();
}

void AudioPreferencesDialog() {
    QDialog dialog(mainWindow);
    dialog.setWindowTitle(Text("Pr\u00e9f\u00e9rences Audio"));
    auto* layout = new QVBoxLayout(&dialog);
    QComboBox* rates = AddLabelledCombo(dialog, layout, "Fr\u00e9quence du Son :", 1008);
    QComboBox* latencies = AddLabelledCombo(dialog, layout, "Latence du Tampon :", 1010);
    AddOkCancel(dialog, layout);
    // A rate other than the three listed selects nothing.
    for (int32_t rate : SAMPLE_RATES) rates->addItem(QString::asprintf("%d Hz", rate));
    // Starting at -1 leaves a stored rate that is not listed unselected; 22050 selects index 1.
    rates->setCurrentIndex(-1);
    for (int i = 0; i < 3; ++i)
        if (SAMPLE_RATES[i] == settings.sampleRate) rates->setCurrentIndex(i);
    // Entry k stands for a lead of k + 1 frames, so a stored soundLead of 3 selects index 2, and
    // OK adds the 1 back.
    for (int frames = 1; frames <= MAX_SOUND_LEAD; ++frames) latencies->addItem(QString::asprintf("%d Images", frames));
    latencies->setCurrentIndex(settings.soundLead >= 1 && settings.soundLead <= MAX_SOUND_LEAD ? settings.soundLead - 1
                                                                                               : -1);

    if (RunDialog(dialog) != QDialog::Accepted) return;
    const int rate = rates->currentIndex();
    if (rate >= 0 && rate < 3) settings.sampleRate = SAMPLE_RATES[rate];
    // No latency chosen keeps the stored one rather than a lead of 0 frames.
    if (latencies->currentIndex() >= 0) settings.soundLead = latencies->currentIndex() + 1;
}

void RewindPreferencesDialog() {
    // The dialog works on a decoded copy of the packed rewind options. A capture writes its key
    // into this copy at once, but only OK packs the copy back into settings.rewindOptions, so a
    // captured key is dropped if the dialog is rejected.
    RewindPreferences chosen = ReadRewindPreferences(settings.rewindOptions);
    QDialog dialog(mainWindow);
    dialog.setWindowTitle(Text("Retour arri\u00e8re et Anticipation"));
    auto* layout = new QVBoxLayout(&dialog);
    QCheckBox* enabled = Named(new QCheckBox(Text("Activer le retour arri\u00e8re"), &dialog), 1101);
    layout->addWidget(enabled);
    layout->addWidget(new QLabel(Text("Dur\u00e9e de l'historique :"), &dialog));
    QSpinBox* minutes = Named(new QSpinBox(&dialog), 1102);
    // setValue later clamps the stored minutes into this range.
    minutes->setRange(1, MAX_HISTORY_MINUTES);
    minutes->setSuffix(Text(" minutes"));
    layout->addWidget(minutes);
    layout->addWidget(new QLabel(Text("Touche du retour arri\u00e8re :"), &dialog));
    auto* keyRow = new QHBoxLayout();
    QLabel* keyName = Named(new QLabel(&dialog), 1103);
    QPushButton* capture = Named(new QPushButton(Text("..."), &dialog), 1104);
    // Without auto-default, Enter goes to OK even while "..." has focus, so it does not start a
    // capture.
    capture->setAutoDefault(false);
    // Stretch factor 1 gives the key name label all the spare width of the row.
    keyRow->addWidget(keyName, 1);
    keyRow->addWidget(capture);
    layout->addLayout(keyRow);
    QComboBox* ahead = AddLabelledCombo(dialog, layout, "Anticipation :", 1105);
    AddOkCancel(dialog, layout);

    enabled->setChecked(chosen.rewindEnabled);
    minutes->setValue(chosen.historyMinutes);
    keyName->setText(QString::fromStdString(platform::KeyName(chosen.rewindKey)));
    for (const char* frames : {"Aucune", "1 Image", "2 Images", "3 Images"}) ahead->addItem(Text(frames));
    ahead->setCurrentIndex(chosen.runAhead);
    // The next key pressed becomes the rewind key; a joystick input is no key
    // and changes nothing. Space, once captured, clicks the focused "..."
    // when it is released: that click starts no second capture.
    bool capturing = false;
    bool swallowNextClick = false;
    // The lambda captures by reference locals that live until this function returns. The dialog
    // runs modally inside the function, so its clicks arrive only while those locals exist.
    QObject::connect(capture, &QPushButton::clicked, &dialog, [&] {
        // CaptureBinding keeps handling window events while it waits, so a second click can come
        // in during a capture; this flag ignores it.
        if (capturing) return;
        if (swallowNextClick) {
            swallowNextClick = false;
            return;
        }
        capturing = true;
        keyName->setText(Text("Appuyez sur une touche..."));
        input::Binding binding{};
        bool space = false;
        // Only a keyboard binding with a code from 1 to KEY_CODE_COUNT - 1 is taken. A joystick
        // input, a failed capture or code 0 keeps the previous key.
        if (CaptureBinding(0, binding, space) && binding.source == input::SOURCE_KEYBOARD && binding.code > 0 &&
            binding.code < platform::KEY_CODE_COUNT) {
            chosen.rewindKey = static_cast<uint8_t>(binding.code);
            swallowNextClick = space;
        }
        // The label is restored whatever the capture gave, and it shows the key now held in
        // `chosen`.
        keyName->setText(QString::fromStdString(platform::KeyName(chosen.rewindKey)));
        capturing = false;
    });

    // The dialog is the input window for its whole run, so that CaptureBinding sees its key
    // presses. The pop comes before the early return, so pushes and pops stay balanced.
    PushInputWindow(&dialog);
    const int result = RunDialog(dialog);
    PopInputWindow();
    if (result != QDialog::Accepted) return;
    chosen.rewindEnabled = enabled->isChecked();
    chosen.historyMinutes = minutes->value();
    // No selection is stored as no run-ahead.
    chosen.runAhead = ahead->currentIndex() < 0 ? 0 : ahead->currentIndex();
    settings.rewindOptions = RewindPreferencesWord(chosen);
}

void AboutBox() {
    QDialog dialog(mainWindow);
    dialog.setWindowTitle(Text("Q u i v e l a"));
    auto* layout = new QVBoxLayout(&dialog);
    std::string mail = MAIL_ADDRESS;
    // rfind from position 0 only tests the start, so a "mailto:" prefix is removed and only the
    // address is shown.
    if (mail.rfind("mailto:", 0) == 0) mail.erase(0, 7);
    const std::string text = std::string("Quivela\n") + "Version " QUIVELA_VERSION "\n\n" +
                             "R\u00e9alis\u00e9 par les d\u00e9veloppeurs de Quivela, 2026\n" + "Site Web : " +
                             WEB_ADDRESS + "\n" + "E-mail : " + mail + "\n\n" +
                             "Traduction fran\u00e7aise : les d\u00e9veloppeurs de Quivela\n" + mail + " - " +
                             WEB_ADDRESS;
    QLabel* label = new QLabel(QString::fromUtf8(text.c_str()), &dialog);
    label->setAlignment(Qt::AlignCenter);
    // The text can be selected, so that the address can be copied.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    // There is a single button and no Annuler, and the dialog's result is ignored.
    AddOkCancel(dialog, layout, "Ok", false);
    RunDialog(dialog);
}

}  // namespace shell
