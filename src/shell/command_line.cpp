#include "shell/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace shell {

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options take one dash: -platform offscreen.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        "Quivela, an NES emulator.\n"
        "ROM is an iNES image (.nes), or a .zip, .7z, .gz or .tar.* archive holding one;\n"
        "it is opened at start-up as the open dialog would open it.");
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version({"v", "version"}, "Show the program's name and version and exit.");
    parser.addOption(help);
    parser.addOption(version);
    // The options Qt's application object reads itself, hidden from the help.
    for (const char* name : {"platform", "display", "style", "stylesheet", "qwindowgeometry", "qwindowtitle"}) {
        QCommandLineOption qtOption(name, "", "value");
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    parser.addPositionalArgument("ROM", "The image to open.", "[ROM]");

    // The help's first line names the program however it was started.
    QString usage = parser.helpText();
    usage = "Usage: quivela [options] [ROM]" + usage.mid(usage.indexOf('\n'));
    CommandLine result;
    const bool parsed = parser.parse(arguments);
    if (!parsed || parser.positionalArguments().size() > 1) {
        const QString problem = parsed ? QString("more than one ROM given.") : parser.errorText();
        result.action = CommandLine::BAD_USAGE;
        result.text = ("quivela: " + problem + "\n" + usage).toStdString();
    } else if (parser.isSet(help)) {
        result.action = CommandLine::HELP;
        result.text = usage.toStdString();
    } else if (parser.isSet(version)) {
        result.action = CommandLine::VERSION;
        result.text = "Quivela " QUIVELA_VERSION "\n";
    } else if (!parser.positionalArguments().isEmpty()) {
        result.rom = parser.positionalArguments().first().toStdString();
    }
    return result;
}

}  // namespace shell
