// The desktop services the program's Parts call: message boxes, the file
// open dialog, opening documents and addresses with the desktop's handler,
// the millisecond clock, and waking the main loop from another thread.
// Qt underneath; tests replace the modal parts with answers of their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace platform {

// A modal box with the information icon, the text, the caption and OK.
void ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption);

struct FileFilter {
    std::string description;  // "NES ROMs (*.nes)"
    std::string pattern;      // "*.nes"
};

struct FileDialogRequest {
    std::string title;
    std::string directory;         // where the dialog starts
    std::vector<FileFilter> filters;
    std::string defaultExtension;  // added to a name typed without one
    bool mustExist = true;
};

// The chosen file's full path, or "" when the user cancelled.
std::string AskForFile(QWidget* owner, const FileDialogRequest& request);

// Runs `dialog` modally; QDialog::Accepted or QDialog::Rejected.
int RunModalDialog(QDialog& dialog);

// Opens a local file or an address (http:, mailto:) with the desktop's
// handler, never through a shell. The result is not reported.
void OpenWithDesktop(const std::string& fileOrAddress);

// Milliseconds of a steady clock (wraps after 49 days).
uint32_t Milliseconds();

// Lets another thread end the main thread's wait for events.
void PrepareWake();
void WakeMainThread();

// What tests put in place of the modal parts: when set, these answer
// instead of the dialog and the box.
extern std::string (*fileDialogAnswer)(const FileDialogRequest& request);
extern void (*messageBoxAnswer)(const std::string& text, const std::string& caption);
extern void (*desktopOpenAnswer)(const std::string& fileOrAddress);
// Called with the dialog shown instead of the dialog's own event loop, to act
// on it as the user would; a dialog it leaves open is closed as by Cancel.
extern void (*modalDialogAnswer)(QDialog& dialog);

}  // namespace platform
