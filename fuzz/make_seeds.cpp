// quivela-fuzz-seeds OUTPUT TEST_PROGRAMS...: writes the fuzzers' starting
// inputs, one folder per target under OUTPUT: the test programs and the demo
// (on every mapper), battery files, states saved from the demo running on
// every mapper with and without CHR RAM, a recorded movie, the default
// settings file, the built-in palettes, a few Game Genie lines, the
// programs' bytes for the emulation target, and the demo in each kind of
// archive.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "cartridge/rom_image.h"
#include "fuzz/support.h"
#include "snapshots/movie.h"
#include "snapshots/save_state.h"
#include "support/archive_writer.h"
#include "video/palette.h"

namespace resources {
extern const unsigned char defaultSettingsData[5304];
}

namespace {

std::filesystem::path output;

void Write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(output / target);
    std::ofstream out(output / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Join(std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Steers the demo's ship about and presses A and Start.
const uint8_t PADS[] = {0x00, 0x80, 0x81, 0x10, 0x41, 0x20, 0x08, 0x02, 0x00, 0x01};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: quivela-fuzz-seeds OUTPUT TEST_PROGRAMS...\n");
        return 3;
    }
    output = argv[1];
    std::filesystem::remove_all(output);
    using fuzzing::BoardCount;
    using fuzzing::BoardName;
    using fuzzing::PickBoard;

    std::vector<std::vector<uint8_t>> programs;
    for (int i = 2; i < argc; ++i) {
        std::vector<uint8_t> image = Read(argv[i]);
        Write("ines", std::filesystem::path(argv[i]).filename().string(), image);
        programs.push_back(image);
    }
    for (size_t m = 0; m < BoardCount(); ++m) {
        std::string mapper = BoardName(PickBoard(m));
        Write("ines", "demo-" + mapper + ".nes", fuzzing::DemoImage(PickBoard(m), false, false));
        Write("ines", "demo-" + mapper + "-chr-ram.nes", fuzzing::DemoImage(PickBoard(m), true, true));
        Write("battery", "battery-" + mapper, Join({static_cast<uint8_t>(m)}, std::vector<uint8_t>(8192, 0x5A)));
    }
    Write("battery", "short", {0, 1, 2, 3});
    // Larger images: the demo's PRG repeated over 8 banks on MMC1, and over 4
    // PRG and 3 CHR banks on MMC3, so that the loader sees more than one bank.
    for (auto [mapper, prgBanks, chrBanks] : {std::tuple{1, 8, 1}, std::tuple{4, 4, 3}}) {
        std::vector<uint8_t> demo = fuzzing::DemoImage(PickBoard(static_cast<size_t>(mapper)), false, false);
        std::vector<uint8_t> image(demo.begin(), demo.begin() + 16);
        image[4] = static_cast<uint8_t>(prgBanks);
        image[5] = static_cast<uint8_t>(chrBanks);
        for (int i = 0; i < prgBanks; ++i) image.insert(image.end(), demo.begin() + 16, demo.begin() + 16 + 16384);
        for (int i = 0; i < chrBanks; ++i) image.insert(image.end(), demo.begin() + 16 + 16384, demo.end());
        Write("ines", "demo-" + std::to_string(mapper) + "-large.nes", image);
    }

    // States of the demo after a few frames, on each mapper, with and without
    // CHR RAM.
    for (size_t m = 0; m < BoardCount(); ++m) {
        for (uint8_t chrRam = 0; chrRam < 2; ++chrRam) {
            fuzzing::BeginRun();
            fuzzing::HoldPads(PADS, sizeof PADS);
            if (fuzzing::LoadImage(fuzzing::DemoImage(PickBoard(m), chrRam, false)) == cart::LOAD_OK) {
                fuzzing::RunFrames(40);
                std::vector<uint8_t> state(snapshots::STATE_BUFFER_SIZE);
                int32_t length = snapshots::SaveState(state.data(), 0);
                state.resize(static_cast<size_t>(length));
                Write("state", "demo-" + BoardName(PickBoard(m)) + (chrRam ? "-chr-ram" : ""),
                      Join({static_cast<uint8_t>(m), chrRam}, state));
            }
            fuzzing::EndRun();
        }
    }

    // A movie of the demo.
    fuzzing::BeginRun();
    fuzzing::HoldPads(PADS, sizeof PADS);
    if (fuzzing::LoadImage(fuzzing::DemoImage(PickBoard(0), false, false)) == cart::LOAD_OK) {
        fuzzing::RunFrames(5);
        std::string path = fuzzing::WriteScratchFile("movies/seed.nsm", nullptr, 0);
        snapshots::StartRecording(path);
        fuzzing::RunFrames(12);
        snapshots::StopMovie();
        Write("movie", "demo.nsm", Read(path));
    }
    fuzzing::EndRun();

    std::vector<uint8_t> settings(resources::defaultSettingsData, resources::defaultSettingsData + 5304);
    Write("settings", "default", Join({0}, settings));
    Write("settings", "default-checksum-fixed", Join({1}, settings));

    video::LoadBuiltInPalettes();
    Write("palette", "default.pal", std::vector<uint8_t>(video::defaultPalette, video::defaultPalette + 192));
    Write("palette", "alternative.pal",
          std::vector<uint8_t>(video::alternativePalette, video::alternativePalette + 192));
    Write("palette", "short.pal", {0x10, 0x20, 0x30});
    std::vector<uint8_t> full(video::FULL_PALETTE_SIZE);
    for (int set = 0; set < video::EMPHASIS_SETS; ++set)
        for (int colour = 0; colour < 64; ++colour)
            video::TintColour(video::defaultPalette + 3 * colour, set, &full[set * 192 + 3 * colour]);
    Write("palette", "emphasis.pal", full);

    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    Write("genie", "codes", text("Vies infinies\tAPZLGI\nSaut\tPPPPPPPP\n\tAAAAAA\nTitre \xc3\xa9t\xc3\xa9\tNNNNNNNN"));
    Write("genie", "invalid", text("Trop long\tAPZLGITYE\nLettre\tAPZLGB"));

    // The emulation: the demo's program on each mapper, then the test
    // programs' PRG, with a few frames of buttons.
    std::vector<uint8_t> demoPrg(fuzzing::DemoImage(PickBoard(0), false, false));
    demoPrg = std::vector<uint8_t>(demoPrg.begin() + 16, demoPrg.begin() + 16 + 16384);
    // Header choices and sizes: plain, vertical with battery and two banks
    // of each, CHR RAM with four PRG banks and a trainer, PAL with odd sizes.
    const uint8_t flagChoices[4][2] = {{0x00, 0x00}, {0x18, 0x21}, {0x84, 0x03}, {0x20, 0x42}};
    for (size_t m = 0; m < BoardCount(); ++m) {
        std::vector<uint8_t> head = {static_cast<uint8_t>(m), flagChoices[m % 4][0], 0x25, flagChoices[m % 4][1]};
        head.insert(head.end(), PADS, PADS + 7);
        Write("emulation", "demo-" + BoardName(PickBoard(m)), Join(head, demoPrg));
    }
    for (size_t i = 0; i < programs.size(); ++i) {
        const std::vector<uint8_t>& image = programs[i];
        if (image.size() < 16 + 16384) continue;
        std::vector<uint8_t> head = {0, 0x00, 0x13, 0x00, 0, 0, 0, 0, 0};
        Write("emulation", "program-" + std::to_string(i),
              Join(head, std::vector<uint8_t>(image.begin() + 16, image.begin() + 16 + 16384)));
    }

    // The demo in each kind of archive, under a name of that kind (the first
    // byte, see fuzz/archive.cpp) and under a name that leaves it to the
    // content; one archive that holds only text.
    using testing_support::ArchiveKind;
    const std::vector<uint8_t> demo = fuzzing::DemoImage(PickBoard(0), false, false);
    const std::vector<uint8_t> readme = text("Lisez-moi");
    const std::tuple<const char*, ArchiveKind, uint8_t> archives[] = {
        {"zip", ArchiveKind::ZIP, 0},       {"7z", ArchiveKind::SEVEN_ZIP, 1}, {"tar.gz", ArchiveKind::TAR_GZ, 2},
        {"gz", ArchiveKind::GZ, 3},         {"tar", ArchiveKind::TAR, 4},      {"tar.xz", ArchiveKind::TAR_XZ, 5},
        {"tar.bz2", ArchiveKind::TAR_BZ2, 5},
    };
    const std::filesystem::path scratch = output / "archive.tmp";
    for (auto [name, kind, selector] : archives) {
        std::vector<testing_support::ArchiveEntry> entries = {{"LISEZMOI.txt", readme}, {"Jeu.nes", demo}};
        if (kind == ArchiveKind::GZ) entries.erase(entries.begin());  // holds one file
        if (!testing_support::WriteArchive(scratch, kind, entries)) continue;
        Write("archive", std::string("demo.") + name, Join({selector}, Read(scratch)));
    }
    if (testing_support::WriteArchive(scratch, ArchiveKind::ZIP, {{"a.txt", readme}, {"b.txt", readme}}))
        Write("archive", "text.zip", Join({0}, Read(scratch)));
    std::filesystem::remove(scratch);
    return 0;
}
