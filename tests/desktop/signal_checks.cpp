// SIGINT and SIGTERM end the program as its close box does, also while a
// modal box or dialog runs its own event loop: in the program's own window,
// and in the real program started with no sound device, whose start-up
// message box waits for an answer.
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "platform/desktop.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "desktop/window_fixture.h"

namespace {

class SignalTest : public MainWindowTest {};

// Rejects whatever modal window is left, so that a broken handler fails
// the test instead of hanging it.
void CloseLeftoverModals(bool& closedByTest) {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        closedByTest = true;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
    }
}

TEST_F(SignalTest, SignalDuringAModalWindowClosesItAndEndsTheProgram) {
    struct Case {
        const char* name;
        int signal;
        std::function<void()> showModal;
    };
    const std::vector<Case> cases = {
        {"message box", SIGTERM,
         [] { platform::ShowMessageBox(mainWindow, TEXT_SOUND_FAILED, TEXT_ERROR); }},
        {"about dialog", SIGINT, [] { Command(CMD_ABOUT); }},
        {"open dialog", SIGTERM, [] { Command(CMD_OPEN_ROM); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Command(CMD_SCALE_TRIPLE);
        fs::remove(directory / "Quivela.cfg");
        // The real windows, not the test's answers.
        platform::messageBoxAnswer = nullptr;
        platform::fileDialogAnswer = nullptr;
        bool closedByTest = false;
        QTimer::singleShot(0, mainWindow, [&] { std::raise(c.signal); });
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] { CloseLeftoverModals(closedByTest); });
        safety.start(10000);
        c.showModal();
        safety.stop();
        platform::messageBoxAnswer = RecordMessage;
        platform::fileDialogAnswer = AnswerDialog;
        EXPECT_FALSE(closedByTest) << "the signal left the modal window open";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_FALSE(MainLoopPass(false));
        EXPECT_TRUE(quitRequested);
        EXPECT_FALSE(machine::gameLoaded);
        ShutDown();
        ASSERT_TRUE(fs::exists(directory / "Quivela.cfg"));
        EXPECT_EQ(fs::file_size(directory / "Quivela.cfg"), SETTINGS_FILE_SIZE);
        settings = {};
        Start();
        EXPECT_EQ(settings.windowScale, 2);
    }
}

TEST_F(SignalTest, SignalWhileRunningEndsTheMainLoop) {
    Open();
    RunFrames(2);
    std::raise(SIGTERM);
    bool ended = false;
    for (int pass = 0; pass < 100 && !ended; ++pass) ended = !MainLoopPass(true);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(machine::gameLoaded);
}

// The program itself, without a sound device: its start-up message box is
// shown (offscreen) when SIGTERM comes; it exits normally and writes its
// configuration.
TEST(SignalProgram, TerminatedDuringTheStartUpMessageWritesTheConfiguration) {
    const fs::path directory =
        fs::temp_directory_path() / ("quivela-signal-" + std::to_string(QCoreApplication::applicationPid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(directory.string()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "no-such-driver");
    program.setProcessEnvironment(environment);
    program.start(QUIVELA_PROGRAM, {QUIVELA_DEMO_ROM});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The signal is sent once the program catches SIGTERM (its handler is
    // installed first thing at start-up): /proc says so.
    const std::string status = "/proc/" + std::to_string(program.processId()) + "/status";
    bool caught = false;
    for (int tries = 0; tries < 1000 && !caught && program.state() == QProcess::Running; ++tries) {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigCgt:", 0) == 0) caught = (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        if (!caught) program.waitForFinished(10);
    }
    ASSERT_TRUE(caught);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(fs::exists(directory / "Quivela.cfg"));
    fs::remove_all(directory);
}

}  // namespace
