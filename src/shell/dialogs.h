// The video and audio preference dialogs and the About box, and what every
// dialog of the program shares: it is centred on the main window and runs
// modally, owned by it.
#pragma once

class QDialog;
class QWidget;

namespace shell {

// Moves `dialog`, keeping its size, so that x = W/2 + L - w/2 and
// y = H/2 + T - h/2 (integer halves) with the main window's left L, top T,
// width W and height H and the dialog's width w and height h.
void CentreOnMainWindow(QWidget* dialog);
// Sizes and centres `dialog`, then runs it modally; QDialog::Accepted or
// QDialog::Rejected.
int RunDialog(QDialog& dialog);

// Full-screen mode, stretch mode, NTSC viewport, 8-sprite limit and the four
// presentation flags; OK stores them, Annuler changes nothing. The caller
// sizes the window afterwards.
void VideoPreferencesDialog();
// Sample rate and buffer latency; OK stores them, Annuler changes nothing.
// The caller re-creates the sound output afterwards.
void AudioPreferencesDialog();
// Rewind on or off, the history's length in minutes, the rewind key
// (captured from the next key pressed) and the run-ahead frames; OK stores
// them, Annuler changes nothing.
void RewindPreferencesDialog();
// The program's name, version and credits.
void AboutBox();

}  // namespace shell
