#include "platform/desktop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>

namespace platform {

std::string (*fileDialogAnswer)(const FileDialogRequest& request) = nullptr;
void (*messageBoxAnswer)(const std::string& text, const std::string& caption) = nullptr;
void (*desktopOpenAnswer)(const std::string& fileOrAddress) = nullptr;
void (*modalDialogAnswer)(QDialog& dialog) = nullptr;

namespace {

std::atomic<QAbstractEventDispatcher*> mainDispatcher{nullptr};

QString Text(const std::string& text) { return QString::fromUtf8(text.c_str()); }

}  // namespace

void ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption) {
    if (messageBoxAnswer != nullptr) {
        messageBoxAnswer(text, caption);
        return;
    }
    QMessageBox box(QMessageBox::Information, Text(caption), Text(text), QMessageBox::Ok, owner);
    box.exec();
}

std::string AskForFile(QWidget* owner, const FileDialogRequest& request) {
    if (fileDialogAnswer != nullptr) return fileDialogAnswer(request);
    QStringList filters;
    for (const FileFilter& filter : request.filters) {
        QString description = Text(filter.description);
        // Qt reads the patterns from the description's parentheses.
        if (!description.contains('(')) description += " (" + Text(filter.pattern) + ")";
        filters << description;
    }
    QFileDialog dialog(owner, Text(request.title), Text(request.directory));
    dialog.setNameFilters(filters);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.mustExist) dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(Text(request.defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath().toStdString();
}

int RunModalDialog(QDialog& dialog) {
    if (modalDialogAnswer == nullptr) return dialog.exec();
    dialog.setResult(QDialog::Rejected);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    modalDialogAnswer(dialog);
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
}

void OpenWithDesktop(const std::string& fileOrAddress) {
    if (desktopOpenAnswer != nullptr) {
        desktopOpenAnswer(fileOrAddress);
        return;
    }
    QString target = Text(fileOrAddress);
    QUrl url = target.contains(':') && !target.startsWith('/') ? QUrl(target) : QUrl::fromLocalFile(target);
    QDesktopServices::openUrl(url);
}

uint32_t Milliseconds() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void PrepareWake() { mainDispatcher.store(QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())); }

void WakeMainThread() {
    QAbstractEventDispatcher* dispatcher = mainDispatcher.load();
    if (dispatcher != nullptr) dispatcher->wakeUp();
}

}  // namespace platform
