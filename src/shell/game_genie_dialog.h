// The Game Genie list dialog and the new-code dialog over the code list.
#pragma once

class QListWidget;
class QWidget;

namespace shell {

// The list with its edit buttons. Every change is kept whichever way it
// closes; the caller applies the codes to the running game afterwards.
void GameGenieDialog();
// The new-code dialog, owned by `owner`: OK appends the typed code (or shows
// the invalid-code message). 1 when a code was added, 0 otherwise.
int AddCodeDialog(QWidget* owner);
// Refills `list` with one line per code and selects the first.
void FillCodeList(QListWidget* list);

}  // namespace shell
