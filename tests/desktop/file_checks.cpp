// Games opened from archives (each kind, and each refusal), dropped on the
// window, and screenshots of the picture.
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cartridge/rom_image.h"
#include "core/machine_state.h"
#include "platform/rom_archive.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/display.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "snapshots/movie.h"
#include "snapshots/save_state.h"
#include "support/archive_writer.h"
#include "desktop/window_fixture.h"
#include "video/filters.h"

namespace {

using testing_support::ArchiveEntry;
using testing_support::ArchiveKind;
using testing_support::WriteArchive;

// Reads the whole file as bytes; a path that cannot be opened gives an empty vector, because the
// stream buffer reports end of file at once.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Lists every path below `folder`, directories included, at any depth. The error_code overload
// makes a missing folder give an empty list instead of throwing.
std::vector<std::string> FilesUnder(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) names.push_back(entry.path().string());
    return names;
}

// The main window with temporary files going to a folder of the test's own.
class FileTest : public MainWindowTest {
protected:
    // Points TMPDIR at a `tmp` folder inside the test's directory, so temporary files made by code
    // that honours TMPDIR land where `FilesUnder(temporary)` can check they were removed.
    void SetUp() override {
        MainWindowTest::SetUp();
        temporary = directory / "tmp";
        fs::create_directories(temporary);
        const char* saved = std::getenv("TMPDIR");
        savedTemporary = saved ? saved : "";
        // Kept apart from `savedTemporary` so that TearDown can tell an unset variable from one
        // set to an empty string, and unset it rather than set it empty.
        hadTemporary = saved != nullptr;
        setenv("TMPDIR", temporary.c_str(), 1);
    }
    // Restores TMPDIR before the base class tears down, so later tests see the environment as it
    // was before SetUp.
    void TearDown() override {
        if (hadTemporary) setenv("TMPDIR", savedTemporary.c_str(), 1);
        else unsetenv("TMPDIR");
        MainWindowTest::TearDown();
    }
    // The file dialog's answer is fixture state read by the open command, so it must be set before
    // `CMD_OPEN_ROM` runs.
    void OpenFile(const fs::path& file) {
        dialogAnswer = file.string();
        Command(CMD_OPEN_ROM);
    }
    fs::path temporary;
    std::string savedTemporary;
    bool hadTemporary = false;
};

// ---------------------------------------------------------------------------
// Archives

TEST_F(FileTest, EachKindOfArchiveOpensItsImageNamedAfterTheEntry) {
    // The cases vary where the real image sits. In the zip it follows a text file, has an
    // upper-case extension and comes before a text entry also named `.nes`. The gz entry has no
    // name, so its base name comes from the archive. The last zip has one `.bin` entry.
    const std::vector<uint8_t> demo = ReadBytes(rom);
    const std::vector<uint8_t> text = {'l', 'i', 's', 'e', 'z', '\n'};
    struct Case {
        const char* file;
        ArchiveKind kind;
        std::vector<ArchiveEntry> entries;
    };
    const std::vector<Case> cases = {
        {"jeux.zip", ArchiveKind::ZIP, {{"LISEZMOI.txt", text}, {"roms/Mon Jeu.NES", demo}, {"autre.nes", text}}},
        {"jeux.7z", ArchiveKind::SEVEN_ZIP, {{"docs/a.txt", text}, {"Mon Jeu.nes", demo}}},
        {"jeux.tar", ArchiveKind::TAR, {{"Mon Jeu.nes", demo}}},
        {"jeux.tar.gz", ArchiveKind::TAR_GZ, {{"a/b/Mon Jeu.nes", demo}, {"c.txt", text}}},
        {"jeux.tar.bz2", ArchiveKind::TAR_BZ2, {{"c.txt", text}, {"Mon Jeu.nes", demo}}},
        {"jeux.tar.xz", ArchiveKind::TAR_XZ, {{"Mon Jeu.nes", demo}}},
        {"Mon Jeu.nes.gz", ArchiveKind::GZ, {{"", demo}}},
        // The only entry, whatever its name.
        {"seul.zip", ArchiveKind::ZIP, {{"Mon Jeu.bin", demo}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path archive = directory / c.file;
        ASSERT_TRUE(WriteArchive(archive, c.kind, c.entries));
        OpenFile(archive);
        // ASSERT stops the whole test at the first kind that fails to load, since the later checks
        // need a loaded game.
        ASSERT_TRUE(machine::gameLoaded);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(cart::gameBaseName, "Mon Jeu");
        // Battery and state paths come from the entry's base name under the start directory, not
        // from the archive's name or folder.
        EXPECT_EQ(cart::image.batteryPath, machine::startDirectory + "/Battery/Mon Jeu.srm");
        EXPECT_EQ(cart::saveStateBasePath, machine::startDirectory + "/Savestate/Mon Jeu.st");
        // The recent list records the archive, so reopening it goes through extraction again.
        EXPECT_EQ(FieldText(settings.recentRoms[0]), archive.string());
        // Nothing extracted may remain in the temporary folder once the game has loaded.
        EXPECT_TRUE(FilesUnder(temporary).empty()) << "the temporary file is left";
        RunFrames(3);
        // Closing leaves no game loaded, so every case opens from the same state.
        Command(CMD_CLOSE_ROM);
    }
}

// The plain file and the zip share the base name "Mon Jeu", so a state saved from one must load in
// the other.
TEST_F(FileTest, ZippedGameKeepsTheStatesOfThePlainOne) {
    const fs::path plain = directory / "Mon Jeu.nes";
    fs::copy_file(rom, plain);
    ASSERT_TRUE(WriteArchive(directory / "Mon Jeu.zip", ArchiveKind::ZIP, {{"Mon Jeu.nes", ReadBytes(rom)}}));
    OpenFile(plain);
    RunFrames(5);
    Command(CMD_SAVE_STATE);
    // The save command wrote slot 0, which appends `0` to the `.st` base path.
    ASSERT_TRUE(fs::exists(directory / "Savestate/Mon Jeu.st0"));
    OpenFile(directory / "Mon Jeu.zip");
    ASSERT_TRUE(machine::gameLoaded);
    // No message after loading shows the state file saved from the plain image was found.
    Command(CMD_LOAD_STATE);
    EXPECT_TRUE(messages.empty());
    // The recent list opens the archive again.
    Command(CMD_CLOSE_ROM);
    // The most recent entry is now the zip, so this reopens the archive, not the plain file.
    Command(CMD_RECENT_ROM);
    EXPECT_TRUE(machine::gameLoaded);
    EXPECT_EQ(cart::gameBaseName, "Mon Jeu");
}

TEST_F(FileTest, ArchivesWithoutAUsableImageAreRefusedWithAMessage) {
    const std::vector<uint8_t> text = {'t', 'e', 'x', 't', 'e'};
    std::vector<uint8_t> tooLarge = ReadBytes(rom);
    // One byte over the limit, so the size check is hit exactly at its edge.
    tooLarge.resize(platform::MAX_IMAGE_FILE_SIZE + 1);
    struct Case {
        const char* file;
        ArchiveKind kind;
        std::vector<ArchiveEntry> entries;  // empty: the file's bytes are `bytes`
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // A real zip is written, read back and cut to half its length, giving an archive with a valid
    // start and a broken body.
    std::vector<uint8_t> truncatedZip;
    {
        ASSERT_TRUE(WriteArchive(directory / "full.zip", ArchiveKind::ZIP, {{"Jeu.nes", ReadBytes(rom)}}));
        truncatedZip = ReadBytes((directory / "full.zip").string());
        fs::remove(directory / "full.zip");
        truncatedZip.resize(truncatedZip.size() / 2);
    }
    std::vector<uint8_t> truncatedGz;
    {
        ASSERT_TRUE(WriteArchive(directory / "full.gz", ArchiveKind::GZ, {{"", ReadBytes(rom)}}));
        truncatedGz = ReadBytes((directory / "full.gz").string());
        fs::remove(directory / "full.gz");
        truncatedGz.resize(truncatedGz.size() / 2);
    }
    const std::vector<Case> cases = {
        {"textes.zip", ArchiveKind::ZIP, {{"a.txt", text}, {"b.txt", text}}, {}, TEXT_ARCHIVE_NO_IMAGE},
        {"vide.tar", ArchiveKind::TAR, {}, {}, TEXT_ARCHIVE_NO_IMAGE},
        {"grand.7z", ArchiveKind::SEVEN_ZIP, {{"Grand.nes", tooLarge}}, {}, TEXT_ARCHIVE_TOO_LARGE},
        {"grand.nes.gz", ArchiveKind::GZ, {{"", tooLarge}}, {}, TEXT_ARCHIVE_TOO_LARGE},
        {"coupe.zip", ArchiveKind::ZIP, {}, truncatedZip, TEXT_ARCHIVE_DAMAGED},
        {"coupe.nes.gz", ArchiveKind::GZ, {}, truncatedGz, TEXT_ARCHIVE_DAMAGED},
        {"bruit.zip", ArchiveKind::ZIP, {}, text, TEXT_ARCHIVE_DAMAGED},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path archive = directory / c.file;
        // Cases without raw bytes are written as real archives, `vide.tar` with no entries at all.
        // The others have their raw bytes written as they stand.
        if (c.bytes.empty()) {
            if (c.entries.empty()) ASSERT_TRUE(WriteArchive(archive, c.kind, {}));
            else ASSERT_TRUE(WriteArchive(archive, c.kind, c.entries));
        } else {
            std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                           static_cast<std::streamsize>(c.bytes.size()));
        }
        // Removing the Battery folder each round means the check below sees only what this refused
        // open wrote.
        fs::remove_all(directory / "Battery");
        messages.clear();
        OpenFile(archive);
        EXPECT_FALSE(machine::gameLoaded);
        // Exactly one message per refusal, so a second error box would also fail here.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.message);
        EXPECT_EQ(messages[0].caption, TEXT_ERROR);
        EXPECT_FALSE(fs::exists(directory / "Battery")) << "written for a refused archive";
        EXPECT_TRUE(FilesUnder(temporary).empty()) << "the temporary file is left";
    }
}

// After Stop, start-up is run again with a relative path; the recent list must hold it joined to
// the start directory.
TEST_F(FileTest, ArchiveOnTheCommandLineOpensAtStartUp) {
    ASSERT_TRUE(WriteArchive(directory / "Jeu.tar.gz", ArchiveKind::TAR_GZ, {{"Jeu.nes", ReadBytes(rom)}}));
    Stop();
    quitRequested = false;
    StartUp("Jeu.tar.gz");  // as given on the command line, from the start directory
    // The event loop is pumped so start-up work queued on it runs before the checks.
    Pump(2);
    EXPECT_TRUE(machine::gameLoaded);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(cart::gameBaseName, "Jeu");
    EXPECT_EQ(FieldText(settings.recentRoms[0]), (directory / "Jeu.tar.gz").string());
    RunFrames(3);
}

// A plain image saved under a `.zip` name still loads, so its contents decide whether it is
// treated as an archive. The base name is the file's stem.
TEST_F(FileTest, ImageRenamedAsAnArchiveStillOpens) {
    fs::copy_file(rom, directory / "Vrai.zip");
    OpenFile(directory / "Vrai.zip");
    EXPECT_TRUE(machine::gameLoaded);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(cart::gameBaseName, "Vrai");
}

TEST_F(FileTest, OpenDialogOffersArchives) {
    std::vector<platform::FileFilter> filters;
    // The lambda captures nothing and records each filter as "description|pattern" in
    // `dialogTitles`.
    platform::fileDialogAnswer = [](const platform::FileDialogRequest& request) {
        for (const platform::FileFilter& filter : request.filters)
            dialogTitles.push_back(filter.description + "|" + filter.pattern);
        return std::string();
    };
    Command(CMD_OPEN_ROM);
    // Three filters: plain images, then one filter covering every archive pattern, then all files.
    ASSERT_EQ(dialogTitles.size(), 3u);
    EXPECT_EQ(dialogTitles[0], "NES ROMs (*.nes)|*.nes");
    for (const char* pattern : {"*.zip", "*.7z", "*.gz", "*.tar.*"})
        EXPECT_NE(dialogTitles[1].find(pattern), std::string::npos) << pattern;
    EXPECT_EQ(dialogTitles[2], "Tous Fic.|*.*");
}

// ---------------------------------------------------------------------------
// Drag and drop

// Drags `urls` over the window and drops them; whether the drop was taken.
bool DropUrls(const QList<QUrl>& urls) {
    // The drag enter must be accepted before the drop is sent. A refusal at either step returns
    // false. The point is any spot inside the window.
    QMimeData data;
    data.setUrls(urls);
    const QPoint point(100, 100);
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(mainWindow, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(mainWindow, &drop);
    return drop.isAccepted();
}

// A plain image is dropped first and a 7z second, so the second drop must replace a running game.
TEST_F(FileTest, DroppedImageOrArchiveOpensAsTheOpenDialogWould) {
    ASSERT_TRUE(WriteArchive(directory / "Jeu.7z", ArchiveKind::SEVEN_ZIP, {{"Jeu.nes", ReadBytes(rom)}}));
    ASSERT_TRUE(mainWindow->acceptDrops());
    EXPECT_TRUE(DropUrls({QUrl::fromLocalFile(QString::fromStdString(rom))}));
    EXPECT_TRUE(machine::gameLoaded);
    EXPECT_EQ(FieldText(settings.recentRoms[0]), rom);
    // A drop also records the image's folder as the last directory, as the open dialog does.
    EXPECT_EQ(FieldText(settings.lastDirectory), directory.string());
    RunFrames(3);
    EXPECT_TRUE(DropUrls({QUrl::fromLocalFile(QString::fromStdString((directory / "Jeu.7z").string()))}));
    EXPECT_TRUE(machine::gameLoaded);
    EXPECT_EQ(cart::gameBaseName, "Jeu");
    EXPECT_EQ(FieldText(settings.recentRoms[0]), (directory / "Jeu.7z").string());
    EXPECT_TRUE(Action(CMD_CLOSE_ROM)->isEnabled());
}

// Refused drops: no URL, the same file twice, a non-local URL, a folder and a missing file. None
// may load a game.
TEST_F(FileTest, DropsOfAnythingButOneLocalFileAreRefused) {
    const QUrl file = QUrl::fromLocalFile(QString::fromStdString(rom));
    const std::vector<QList<QUrl>> refused = {
        {},
        {file, file},
        {QUrl("https://quivela.org/demo.nes")},
        {QUrl::fromLocalFile(QString::fromStdString(directory.string()))},
        {QUrl::fromLocalFile(QString::fromStdString((directory / "absent.nes").string()))},
    };
    for (const QList<QUrl>& urls : refused) {
        EXPECT_FALSE(DropUrls(urls)) << urls.size();
        EXPECT_FALSE(machine::gameLoaded);
    }
    // An empty first recent entry shows no refused drop reached the recent list.
    EXPECT_EQ(FieldText(settings.recentRoms[0]), "");
}

// ---------------------------------------------------------------------------
// Screenshots

// The picture as the frame buffer holds it: columns 8-263 of the 32-bit
// offscreen surface.
QImage ShownPicture() { return display.offscreenSurface.copy(8, 0, 256, 240).convertToFormat(QImage::Format_RGB32); }

// With no game loaded the command is disabled and, run directly, creates nothing, not even the
// Screenshots folder.
TEST_F(FileTest, ScreenshotIsGreyedWithoutAGameAndInTheFileMenu) {
    QAction* action = Action(CMD_SCREENSHOT);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().toStdString(), "Capture d'\u00e9cran");
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_TRUE(mainWindow->menus[0]->actions().contains(action));
    EXPECT_FALSE(action->isEnabled());
    Command(CMD_SCREENSHOT);
    EXPECT_FALSE(fs::exists(directory / "Screenshots"));
    Open();
    EXPECT_TRUE(action->isEnabled());
}

// Names take the first free three-digit number. After 000 and 001, files 002 and 004 are placed by
// hand. The next two shots must take 003 and 005, leaving the four-byte "keep" files untouched:
// six files in all.
TEST_F(FileTest, ScreenshotsCountUpAndNeverOverwrite) {
    Open();
    RunFrames(30);
    Command(CMD_SCREENSHOT);
    // The F8 key and the menu command must both take a shot.
    QTest::keyClick(mainWindow, Qt::Key_F8);
    const fs::path folder = directory / "Screenshots";
    EXPECT_TRUE(fs::exists(folder / "demo-000.png"));
    EXPECT_TRUE(fs::exists(folder / "demo-001.png"));
    std::ofstream(folder / "demo-002.png") << "keep";
    std::ofstream(folder / "demo-004.png") << "keep";
    Command(CMD_SCREENSHOT);
    Command(CMD_SCREENSHOT);
    EXPECT_EQ(fs::file_size(folder / "demo-002.png"), 4u);
    EXPECT_EQ(fs::file_size(folder / "demo-004.png"), 4u);
    EXPECT_TRUE(fs::exists(folder / "demo-003.png"));
    EXPECT_TRUE(fs::exists(folder / "demo-005.png"));
    EXPECT_EQ(FilesUnder(folder).size(), 6u);
    EXPECT_TRUE(messages.empty());
}

// `counter` follows the naming rule, since the folder starts empty and each case takes one shot.
TEST_F(FileTest, ScreenshotHoldsThePictureAsDrawn) {
    Open();
    RunFrames(30);
    struct Case {
        const char* name;
        int command;  // run before the screenshot, 0 for none
    };
    const std::vector<Case> cases = {{"running", 0}, {"paused", CMD_PAUSE}, {"advanced", CMD_FRAME_ADVANCE}};
    int counter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.command != 0) Command(c.command);
        // The expected picture is copied just before the shot, so it matches what was shown while
        // running, paused and after one frame advance.
        const QImage expected = ShownPicture();
        Command(CMD_SCREENSHOT);
        char name[32];
        std::snprintf(name, sizeof name, "demo-%03d.png", counter++);
        const QImage saved(QString::fromStdString((directory / "Screenshots" / name).string()));
        ASSERT_EQ(saved.size(), QSize(256, 240));
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), expected);
        EXPECT_TRUE(machine::gameLoaded);
    }
    // A picture with something in it, not a blank one.
    const QImage last(QString::fromStdString((directory / "Screenshots/demo-002.png").string()));
    // Reduced to a palette, a one-colour frame would give a count of one, so more than one shows
    // the picture is not blank.
    EXPECT_GT(last.convertToFormat(QImage::Format_Indexed8).colorCount(), 1);
}

// Full screen with the LED filter while a movie records. The saved picture is compared with the
// buffer the filter reads, so the shot is taken before stretching.
TEST_F(FileTest, ScreenshotInFullScreenIsTakenBeforeTheStretchFilterAndDuringAMovie) {
    Open();
    settings.stretchFilter = video::FILTER_LED;
    QTest::keyClick(mainWindow, Qt::Key_Escape);
    ASSERT_TRUE(display.fullScreen);
    dialogAnswer = (directory / "film.nsm").string();
    Command(CMD_RECORD_MOVIE);
    ASSERT_TRUE(snapshots::movieActive);
    RunFrames(10);
    QTest::keyClick(mainWindow, Qt::Key_F8);
    const QImage saved(QString::fromStdString((directory / "Screenshots/demo-000.png").string()));
    ASSERT_EQ(saved.size(), QSize(256, 240));
    // The frame buffer the filter read, pixel by pixel.
    const int depth = display.bitsPerPixel;
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 256; ++x) {
            QRgb expected;
            if (depth == 32) {
                // At 32 bits only the low 24 bits are compared, with alpha set opaque as `pixel()`
                // returns it.
                expected = 0xFF000000u | (display.filterBuffer[static_cast<size_t>(y) * 272 + 8 + x] & 0xFFFFFF);
            } else {
                const auto* line = reinterpret_cast<const uint16_t*>(display.filterBuffer.data()) + y * 272;
                const uint16_t pixel = line[8 + x];
                // Expands each 5-bit field to 8 bits by repeating its top bits. For example 31
                // gives 248|7 = 255 and 16 gives 128|4 = 132.
                auto expand = [](uint32_t v) { return static_cast<int>((v << 3) | (v >> 2)); };
                expected = qRgb(expand(pixel >> 11), expand((pixel >> 6) & 31), expand(pixel & 31));
            }
            if (saved.pixel(x, y) != expected) ++differing;
        }
    EXPECT_EQ(differing, 0);
    // The shot must not stop the movie being recorded.
    EXPECT_TRUE(snapshots::movieActive);
    Command(CMD_STOP_MOVIE);
    // Stopping the movie and leaving full screen returns the window to its normal state for
    // teardown.
    QTest::keyClick(mainWindow, Qt::Key_Escape);
}

}  // namespace
