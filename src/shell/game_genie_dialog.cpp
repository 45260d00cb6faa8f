/*
 * Holds the Game Genie dialogs. One lists the codes kept in cheats::gameGenie and has seven edit
 * buttons; the other reads a title and a code and passes them to cheats::AddCode. Every edit
 * button runs its action on the shared code list, then FillCodeList rebuilds the list widget from
 * gameGenie, so the widget is never edited in place. Both dialogs run modally through RunDialog,
 * and widgets parented to a stack dialog are freed when it goes out of scope.
 */
#include "shell/game_genie_dialog.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <string>

#include "cheats/game_genie.h"
#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"

namespace shell {
namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

// The button is parented to `parent`, so Qt deletes it together with that widget.
QPushButton* AddButton(QWidget* parent, const char* text, const char* name) {
    auto* button = new QPushButton(Text(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

}  // namespace

// Rebuilds the widget from scratch with one CodeListLine per stored code. Row 0 is selected so
// that Remove and Enable have a row to act on. With no codes nothing is selected, and currentRow()
// stays -1.
void FillCodeList(QListWidget* list) {
    list->clear();
    for (int32_t i = 0; i < cheats::gameGenie.codeCount; ++i)
        list->addItem(QString::fromStdString(cheats::CodeListLine(cheats::gameGenie.codes[i])));
    if (list->count() > 0) list->setCurrentRow(0);
}

// Returns 0 on Cancel without touching the code list. Otherwise it returns AddCode's result on the
// two texts.
int AddCodeDialog(QWidget* owner) {
    QDialog dialog(owner);
    dialog.setWindowTitle(Text("Nouveau Code..."));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(Text("Titre du Cheat :"), &dialog));
    auto* title = new QLineEdit(&dialog);
    title->setObjectName("title");
    layout->addWidget(title);
    layout->addWidget(new QLabel(Text("Code Game G\u00e9nie :"), &dialog));
    auto* code = new QLineEdit(&dialog);
    code->setObjectName("code");
    layout->addWidget(code);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    QPushButton* ok = AddButton(&dialog, "OK", "1");
    QPushButton* cancel = AddButton(&dialog, "Annuler", "2");
    // As the default button, OK is pressed by Enter in either line edit.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    title->setFocus();
    if (RunDialog(dialog) != QDialog::Accepted) return 0;
    // The code list keeps 31 bytes of each text: as many whole characters as fit.
    return cheats::AddCode(cheats::FieldPrefix(title->text().toUtf8().toStdString()),
                           cheats::FieldPrefix(code->text().toUtf8().toStdString()));
}

void GameGenieDialog() {
    QDialog dialog(mainWindow);
    dialog.setWindowTitle(Text("Game G\u00e9nie..."));
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QGroupBox(Text("Codes activ\u00e9s :"), &dialog);
    auto* groupLayout = new QVBoxLayout(group);
    auto* list = new QListWidget(group);
    list->setObjectName("codes");
    // Half the width of 72 'M's, about 36 of the font's widest letters.
    list->setMinimumWidth(list->fontMetrics().horizontalAdvance(QString(72, 'M')) / 2);
    groupLayout->addWidget(list);
    layout->addWidget(group);

    // The edit buttons; after each the list is refilled and its first line selected.
    struct Edit {
        const char* text;
        const char* name;
        std::function<void()> action;
    };
    // Remove, Enable and Disable act on the selected row; the two "all" buttons pass -1 instead of
    // a row.
    const Edit edits[] = {
        {"Ajouter..", "add", [&dialog] { AddCodeDialog(&dialog); }},
        {"Enlever", "remove", [list] { cheats::RemoveCode(list->currentRow()); }},
        {"Vider", "clear", [] { cheats::ClearCodes(); }},
        {"Activer", "enable", [list] { cheats::SetCodeEnabled(list->currentRow(), true); }},
        {"D\u00e9sactiver", "disable", [list] { cheats::SetCodeEnabled(list->currentRow(), false); }},
        {"Tout Activ.", "enableAll", [] { cheats::SetCodeEnabled(-1, true); }},
        {"Tout D\u00e9sact.", "disableAll", [] { cheats::SetCodeEnabled(-1, false); }},
    };
    auto* grid = new QGridLayout();
    int column = 0;
    int row = 0;
    // Four buttons to a row: the seven edits fill row 0 at columns 0–3 and row 1 at columns 0–2.
    for (const Edit& edit : edits) {
        QPushButton* button = AddButton(&dialog, edit.text, edit.name);
        // Without this, a focused edit button would take Enter instead of OK.
        button->setAutoDefault(false);
        // The connection keeps its own copy of the action rather than a reference into `edits`.
        std::function<void()> action = edit.action;
        QObject::connect(button, &QPushButton::clicked, &dialog, [action, list] {
            action();
            FillCodeList(list);
        });
        grid->addWidget(button, row, column);
        if (++column == 4) {
            column = 0;
            ++row;
        }
    }
    layout->addLayout(grid);
    auto* closing = new QHBoxLayout();
    closing->addStretch();
    QPushButton* ok = AddButton(&dialog, "OK", "1");
    QPushButton* cancel = AddButton(&dialog, "Annuler", "2");
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    closing->addWidget(ok);
    closing->addWidget(cancel);
    layout->addLayout(closing);

    FillCodeList(list);
    // The result is not used: every edit has already changed the code list.
    RunDialog(dialog);
}

}  // namespace shell
