// The desktop program's command line: the parser's answers, and the program
// itself answering --help, --version and a wrong option without a display.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_line.h"

namespace {

using shell::CommandLine;
using shell::ParseCommandLine;

// Checks the desktop command line two ways. ParseCommandLine is called directly on argument lists
// built by Arguments, and the built program QUIVELA_PROGRAM is run as a child process by
// RunProgram with every display variable removed. The parser cases compare the chosen action, the
// ROM path and the answer text, matching the text by substring so that only the telling part of
// each message is fixed. The process cases check the exit status, that each answer starts the
// right stream, and that the other stream stays empty.
QStringList Arguments(const std::vector<const char*>& after) {
    // This entry stands for argv[0]. The empty case yields an empty ROM, so the parser does not
    // take it as the ROM, and each case lists only what follows it.
    QStringList arguments{"/usr/bin/quivela"};
    for (const char* argument : after) arguments << QString::fromUtf8(argument);
    return arguments;
}

TEST(CommandLineParser, ActionsRomsAndTexts) {
    struct Case {
        std::vector<const char*> arguments;
        CommandLine::Action action;
        std::string rom;
        std::string inText;  // "" for RUN
    };
    // After "--" an option-like word is taken as the ROM. Qt's own -platform pair is consumed
    // without becoming the ROM. A second ROM is a usage error. inText is searched for anywhere in
    // the text, not only at its start.
    const std::vector<Case> cases = {
        {{}, CommandLine::RUN, "", ""},
        {{"game.nes"}, CommandLine::RUN, "game.nes", ""},
        {{"Mes Jeux/Jeu (F).zip"}, CommandLine::RUN, "Mes Jeux/Jeu (F).zip", ""},
        {{"--", "--help"}, CommandLine::RUN, "--help", ""},
        {{"-platform", "offscreen", "game.nes"}, CommandLine::RUN, "game.nes", ""},
        {{"--help"}, CommandLine::HELP, "", "Usage: quivela [options] [ROM]\n"},
        {{"-h", "game.nes"}, CommandLine::HELP, "", "--version"},
        {{"--version"}, CommandLine::VERSION, "", "Quivela " QUIVELA_VERSION "\n"},
        {{"-v"}, CommandLine::VERSION, "", "Quivela " QUIVELA_VERSION},
        {{"--frames", "10"}, CommandLine::BAD_USAGE, "", "quivela: Unknown option 'frames'."},
        {{"-x"}, CommandLine::BAD_USAGE, "", "Usage: quivela [options] [ROM]\n"},
        {{"a.nes", "b.nes"}, CommandLine::BAD_USAGE, "", "more than one ROM"},
    };
    for (const Case& c : cases) {
        const QStringList arguments = Arguments(c.arguments);
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.rom, c.rom);
        // An empty inText requires the whole text to be empty, not merely to lack some part.
        if (c.inText.empty()) EXPECT_EQ(line.text, "");
        else EXPECT_NE(line.text.find(c.inText), std::string::npos) << line.text;
    }
}

TEST(CommandLineParser, HelpListsTheOptionsButNotQtsOwn) {
    const std::string help = ParseCommandLine(Arguments({"--help"})).text;
    // rfind from position 0 can only match at the very start, so this asserts that the help begins
    // with the usage line.
    EXPECT_EQ(help.rfind("Usage: quivela [options] [ROM]\n", 0), 0u) << help;
    for (const char* shown : {"-h, --help", "-v, --version", "ROM", ".zip"})
        EXPECT_NE(help.find(shown), std::string::npos) << shown;
    // Qt's own -platform option must not appear in the listing.
    EXPECT_EQ(help.find("platform"), std::string::npos);
}

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// The program with no display at all: anything that tried to open one
// would fail.
ProgramRun RunProgram(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Setting QT_QPA_PLATFORM makes Qt use only xcb, so with both display variables gone it cannot
    // fall back to a platform that needs no display.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    program.setProcessEnvironment(environment);
    program.start(QUIVELA_PROGRAM, arguments);
    // A child that hangs is killed after 30 seconds and reported as status -1 with "did not end"
    // as its error text. The case then fails instead of blocking the suite.
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return {-1, "", "did not end"};
    }
    // A crash is also reported as -1, since exitCode only has meaning after a normal exit.
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            program.readAllStandardOutput().toStdString(), program.readAllStandardError().toStdString()};
}

TEST(CommandLineProgram, AnswersWithoutOpeningADisplay) {
    struct Case {
        QStringList arguments;
        int status;
        std::string outStart;  // "" when nothing is written there
        std::string errStart;
    };
    // An unknown option exits with status 2, even when a ROM follows it, and puts its message and
    // then the usage on standard error.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: quivela [options] [ROM]\n", ""},
        {{"--version"}, 0, "Quivela " QUIVELA_VERSION "\n", ""},
        {{"--no-such-option", "game.nes"}, 2, "", "quivela: Unknown option 'no-such-option'.\nUsage: quivela"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.outStart.empty()) EXPECT_EQ(run.out, "");
        else EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
        if (c.errStart.empty()) EXPECT_EQ(run.err, "");
        else EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    }
}

}  // namespace
