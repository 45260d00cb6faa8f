// quivela-headless: runs an iNES image without a window, for tests,
// benchmarks and scripts. See README.md for the options.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "apu/registers.h"
#include "apu/synthesis.h"
#include "cartridge/rom_image.h"
#include "cheats/game_genie.h"
#include "core/address_space.h"
#include "core/cpu.h"
#include "machine/frame.h"
#include "core/files.h"
#include "core/host.h"
#include "platform/compression.h"
#include "platform/rom_archive.h"
#include "ppu/renderer.h"
#include "snapshots/movie.h"
#include "snapshots/rewind.h"
#include "snapshots/save_state.h"
#include "sound/stream.h"
#include "video/filters.h"
#include "video/palette.h"
#include "screenshot.h"
#include "scripted_input.h"
#include "sound_file.h"

namespace {

// Exit statuses besides the --result ones (0 passed, 1 failed, 2 no result).
constexpr int EXIT_USAGE = 3;
constexpr int EXIT_REFUSED = 4;

// How long a test program's reset request ($81) waits: 100 ms of frames.
constexpr int RESET_DELAY_FRAMES = 6;

struct Options {
    std::string rom;
    long frames = 60;
    machine::Timing timing = machine::NTSC;
    long entry = -1;
    std::string trace;
    bool result = false;
    bool bench = false;
    std::string screenshot;
    int depth = 32;
    std::string palette;
    int paletteChoice = video::PALETTE_DEFAULT;
    int filter = video::FILTER_NONE;  // the screenshot's stretch filter
    std::string wav;
    int32_t sampleRate = 44100;
    bool stereo = true;
    bool originalSynthesis = false;
    std::string input;  // a script of held buttons
    std::string saveState;
    std::string loadState;
    std::string record;
    std::string movie;
    std::vector<std::string> genie;
    int runAhead = 0;
    long rewind = 0;
};

const char USAGE[] =
    "usage: quivela-headless ROM [--frames N] [--pal] [--entry ADDR] [--trace FILE]\n"
    "                            [--result] [--bench] [--screenshot FILE.png] [--depth 16|32]\n"
    "                            [--palette FILE.pal | --palette-choice 0|1] [--filter 1-8]\n"
    "                            [--wav FILE.wav] [--rate 11025|22050|44100] [--mono]\n"
    "                            [--synthesis clean|original]\n"
    "                            [--input FILE] [--load-state FILE] [--save-state FILE]\n"
    "                            [--record FILE.nsm | --movie FILE.nsm] [--genie CODE]...\n"
    "                            [--run-ahead 0-3] [--rewind COUNT]\n"
    "       quivela-headless --help | --version\n"
    "ROM is an iNES image, or a .zip, .7z, .gz or .tar.* archive holding one.\n";

[[noreturn]] void Fail(int status, const std::string& message) {
    std::fprintf(stderr, "quivela-headless: %s\n", message.c_str());
    std::exit(status);
}

long ParseNumber(const char* text, int base, long limit, const char* option) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, base);
    if (*text == '\0' || *end != '\0' || errno != 0 || value < 0 || value > limit || *text == '-' || *text == '+')
        Fail(EXIT_USAGE, std::string("bad value for ") + option + ": '" + text + "'");
    return value;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) Fail(EXIT_USAGE, std::string(option) + " needs a value");
            return argv[++i];
        };
        if (arg == "--frames") {
            options.frames = ParseNumber(value("--frames"), 10, 100000000, "--frames");
        } else if (arg == "--pal") {
            options.timing = machine::PAL;
        } else if (arg == "--entry") {
            options.entry = ParseNumber(value("--entry"), 16, 0xFFFF, "--entry");
        } else if (arg == "--trace") {
            options.trace = value("--trace");
        } else if (arg == "--result") {
            options.result = true;
        } else if (arg == "--bench") {
            options.bench = true;
        } else if (arg == "--screenshot") {
            options.screenshot = value("--screenshot");
        } else if (arg == "--depth") {
            std::string depth = value("--depth");
            if (depth != "16" && depth != "32") Fail(EXIT_USAGE, "--depth takes 16 or 32");
            options.depth = std::stoi(depth);
        } else if (arg == "--palette") {
            options.palette = value("--palette");
            options.paletteChoice = video::PALETTE_CUSTOM;
        } else if (arg == "--filter") {
            options.filter = static_cast<int>(ParseNumber(value("--filter"), 10, video::FILTER_LED, "--filter"));
            if (options.filter == video::FILTER_NONE) Fail(EXIT_USAGE, "--filter takes 1 to 8");
        } else if (arg == "--palette-choice") {
            std::string choice = value("--palette-choice");
            if (choice != "0" && choice != "1") Fail(EXIT_USAGE, "--palette-choice takes 0 or 1");
            options.paletteChoice = std::stoi(choice);
        } else if (arg == "--wav") {
            options.wav = value("--wav");
        } else if (arg == "--rate") {
            std::string rate = value("--rate");
            if (rate != "11025" && rate != "22050" && rate != "44100")
                Fail(EXIT_USAGE, "--rate takes 11025, 22050 or 44100");
            options.sampleRate = std::stoi(rate);
        } else if (arg == "--synthesis") {
            std::string synthesis = value("--synthesis");
            if (synthesis != "clean" && synthesis != "original") Fail(EXIT_USAGE, "--synthesis takes clean or original");
            options.originalSynthesis = synthesis == "original";
        } else if (arg == "--mono") {
            options.stereo = false;
        } else if (arg == "--input") {
            options.input = value("--input");
        } else if (arg == "--save-state") {
            options.saveState = value("--save-state");
        } else if (arg == "--load-state") {
            options.loadState = value("--load-state");
        } else if (arg == "--record") {
            options.record = value("--record");
        } else if (arg == "--movie") {
            options.movie = value("--movie");
        } else if (arg == "--genie") {
            options.genie.push_back(value("--genie"));
        } else if (arg == "--run-ahead") {
            options.runAhead = static_cast<int>(ParseNumber(value("--run-ahead"), 10, 3, "--run-ahead"));
        } else if (arg == "--rewind") {
            options.rewind = ParseNumber(value("--rewind"), 10, 100000000, "--rewind");
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::fputs("quivela-headless (Quivela) " QUIVELA_VERSION "\n", stdout);
            std::exit(0);
        } else if (arg.size() > 1 && arg[0] == '-') {
            Fail(EXIT_USAGE, "unknown option '" + arg + "'\n" + USAGE);
        } else if (options.rom.empty()) {
            options.rom = arg;
        } else {
            Fail(EXIT_USAGE, "more than one ROM given\n" + std::string(USAGE));
        }
    }
    if (options.rom.empty()) Fail(EXIT_USAGE, std::string("no ROM given\n") + USAGE);
    if (!options.palette.empty() && options.paletteChoice != video::PALETTE_CUSTOM)
        Fail(EXIT_USAGE, "--palette and --palette-choice exclude each other");
    if (!options.record.empty() && !options.movie.empty()) Fail(EXIT_USAGE, "--record and --movie exclude each other");
    return options;
}

std::string RefusalText(int32_t result, const std::string& rom) {
    switch (result) {
        case cart::LOAD_OPEN_FAILED: return "cannot open '" + rom + "'";
        case cart::LOAD_BAD_MAGIC: return "'" + rom + "' is not an iNES image";
        case cart::LOAD_SHORT_PRG: return "'" + rom + "' is shorter than its header announces (PRG data)";
        case cart::LOAD_SHORT_CHR: return "'" + rom + "' is shorter than its header announces (CHR data)";
        case cart::LOAD_BAD_SIZE:
            return "'" + rom + "' announces no PRG data or more than 8 MB of PRG or 2 MB of CHR";
        case platform::ARCHIVE_DAMAGED: return "'" + rom + "' is a damaged or unreadable archive";
        case platform::ARCHIVE_NO_IMAGE: return "'" + rom + "' holds no .nes image";
        case platform::ARCHIVE_TOO_LARGE: return "the image in '" + rom + "' is larger than any iNES image";
        case platform::ARCHIVE_NO_TEMPORARY: return "cannot write a temporary file for the image in '" + rom + "'";
        default: return "'" + rom + "' cannot be run";  // the mapper message was printed
    }
}

// The timing the settings give (a movie played may have changed it).
machine::Timing Timing() { return apu::soundSettings.timing == 1 ? machine::PAL : machine::NTSC; }

void PrintMessage(const char* text, const char*) { std::fprintf(stderr, "quivela-headless: %s\n", text); }

std::FILE* traceFile = nullptr;

// The picture storage: one frame of 272 x 240 pixels at the chosen depth.
uint32_t pictureStorage[ppu::FRAME_WIDTH * ppu::FRAME_HEIGHT];
bool pictureDrawn = false;

int BeginPicture() {
    ppu::frameBuffer.linePointer = reinterpret_cast<uint8_t*>(pictureStorage);
    ppu::frameBuffer.pitch = ppu::FRAME_WIDTH * ppu::frameBuffer.bytesPerPixel;
    return 0;
}
void EndPicture() { pictureDrawn = true; }

// The noise table's seed: fixed, so that the runner's sound is the same on
// every run.
uint32_t FixedNoiseSeed() { return 1; }

// The runner's sound output plays everything it is given: each frame's
// segment, as the frame releases it, goes to the WAV file when there is one.
SoundFile* soundFile = nullptr;

void PlayReleasedSound() {
    const uint8_t* data = nullptr;
    uint32_t bytes = sound::TakeReleasedSegment(&data);
    if (soundFile == nullptr || bytes == 0) return;
    std::string problem = AppendSound(soundFile, data, bytes);
    if (!problem.empty()) Fail(EXIT_USAGE, problem);
}

void TraceInstruction() {
    cpu::PackStatus();
    const cpu::CpuRegisters& r = cpu::regs;
    std::fprintf(traceFile, "%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X\n", r.pc, r.a, r.x, r.y, r.p, r.s);
}

// The $6000 protocol of test programs: a signature at $6001-$6003, the status
// at $6000 and a zero-terminated text from $6004.
bool HasSignature() { return cpu::Sram[1] == 0xDE && cpu::Sram[2] == 0xB0 && cpu::Sram[3] == 0x61; }

std::string ResultText() {
    const uint8_t* text = cpu::Sram + 4;
    size_t length = 0;
    while (4 + length < cpu::SRAM_SIZE && text[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(text), length);
}

// A state in the slot-file layout, restored before the first frame.
void LoadStateFile(const std::string& path) {
    std::vector<uint8_t> bytes(snapshots::STATE_BUFFER_SIZE);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) Fail(EXIT_USAGE, "cannot read '" + path + "'");
    size_t length = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (snapshots::LoadState(bytes.data(), length, 0) < 0) Fail(EXIT_REFUSED, "'" + path + "' is not a state of this game");
}

void SaveStateFile(const std::string& path) {
    std::vector<uint8_t> bytes(snapshots::STATE_BUFFER_SIZE);
    int32_t length = snapshots::SaveState(bytes.data(), 0);
    if (length < 0 || !machine::ReplaceFile(path, {std::span<const uint8_t>(bytes.data(), static_cast<size_t>(length))}))
        Fail(EXIT_USAGE, "cannot write '" + path + "'");
}

void StartMovie(const Options& options) {
    if (!options.record.empty() && snapshots::StartRecording(options.record) != 0)
        Fail(EXIT_USAGE, "cannot record to '" + options.record + "'");
    if (options.movie.empty()) return;
    int32_t result = snapshots::StartPlayback(options.movie);
    if (result == snapshots::MOVIE_OTHER_IMAGE) Fail(EXIT_REFUSED, "'" + options.movie + "' was recorded on another image");
    if (result != 0) Fail(EXIT_REFUSED, "'" + options.movie + "' is not a movie this game can play");
}

}  // namespace

int main(int argc, char** argv) {
    Options options = ParseOptions(argc, argv);

    std::error_code error;
    machine::startDirectory = std::filesystem::current_path(error).string();
    if (error) machine::startDirectory = ".";
    host::ops.ShowMessage = PrintMessage;
    host::ops.BeginFrame = BeginPicture;
    host::ops.EndFrame = EndPicture;
    platform::InstallCompression();
    machine::InitMachine();
    apu::soundSettings.timing = static_cast<int32_t>(options.timing);
    apu::soundSettings.sampleRate = options.sampleRate;
    apu::soundSettings.stereo = options.stereo ? 1 : 0;
    apu::soundSettings.originalSynthesis = options.originalSynthesis ? 1 : 0;
    apu::NoiseSeed = FixedNoiseSeed;
    sound::CreateSoundOutput();
    if (!options.wav.empty()) {
        std::string problem;
        soundFile = OpenSoundFile(options.wav, static_cast<uint32_t>(options.sampleRate), options.stereo ? 2 : 1,
                                  problem);
        if (soundFile == nullptr) Fail(EXIT_USAGE, problem);
    }
    ppu::SetUpRenderer(options.depth);
    video::LoadBuiltInPalettes();
    if (!options.palette.empty() && !video::ReadPaletteFile(options.palette))
        Fail(EXIT_USAGE, "cannot read palette '" + options.palette + "'");
    video::paletteSetting = options.paletteChoice;

    if (!options.input.empty()) {
        std::vector<ScriptLine> script;
        std::string problem = ReadInputScript(options.input, script);
        if (!problem.empty()) Fail(EXIT_USAGE, problem);
        InstallScriptedInput(script);
    }
    for (const std::string& code : options.genie)
        if (cheats::AddCode("", code) != 1) Fail(EXIT_USAGE, "bad Game Genie code '" + code + "'");

    int32_t loaded = platform::LoadGameFile(options.rom);
    if (loaded != cart::LOAD_OK) Fail(EXIT_REFUSED, RefusalText(loaded, options.rom));

    if (options.entry >= 0) {
        // The state a 6502 leaves its power-up sequence in.
        cpu::regs.pc = static_cast<uint32_t>(options.entry);
        cpu::regs.s = 0xFD;
        cpu::regs.irqDisable = 1;
    }
    if (!options.trace.empty()) {
        traceFile = std::fopen(options.trace.c_str(), "w");
        if (!traceFile) Fail(EXIT_USAGE, "cannot write '" + options.trace + "'");
        cpu::traceHook = TraceInstruction;
    }

    int exitStatus = 0;
    bool finished = false;
    int resetWait = 0;
    auto start = std::chrono::steady_clock::now();
    long frame = 0;
    if (!options.loadState.empty()) LoadStateFile(options.loadState);
    StartMovie(options);
    // A movie plays until its input ends; playing one may change the timing.
    for (; frame < options.frames && !finished && (options.movie.empty() || snapshots::movieActive); ++frame) {
        SetScriptFrame(frame);
        machine::RunFrameAhead(Timing(), options.runAhead);
        PlayReleasedSound();
        if (!options.result || !HasSignature()) continue;
        uint8_t status = cpu::Sram[0];
        if (status < 0x80) {
            finished = true;
        } else if (status == 0x81) {
            // The program asks for the reset button; press it after 100 ms.
            if (++resetWait >= RESET_DELAY_FRAMES) {
                machine::ResetGame();
                resetWait = 0;
            }
        } else {
            resetWait = 0;
        }
    }
    // Back through the history: the run ends at the frame gone back to.
    for (long back = 0; back < options.rewind && snapshots::RewindFrame(Timing()); ++back) {
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ppu::PaintLines();  // the pixels of the last picture drawn, for a screenshot

    if (options.result) {
        std::string text = HasSignature() ? ResultText() : std::string();
        std::fputs(text.c_str(), stdout);
        if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
        if (!finished) {
            std::printf("no result after %ld frames\n", frame);
            exitStatus = 2;
        } else {
            exitStatus = cpu::Sram[0] == 0 ? 0 : 1;
            if (exitStatus) std::printf("result code %u\n", cpu::Sram[0]);
        }
    }
    if (options.bench) {
        std::printf("frames %ld seconds %.3f fps %.1f\n", frame, seconds, seconds > 0 ? frame / seconds : 0.0);
        std::printf("rewind history: %zu bytes, %u frames\n", snapshots::RewindBytes(), snapshots::RewindFrames());
    }

    snapshots::StopMovie();  // a recording is written
    if (!options.saveState.empty()) SaveStateFile(options.saveState);
    machine::CloseGame();
    if (traceFile) std::fclose(traceFile);
    if (soundFile != nullptr) {
        std::string problem = CloseSoundFile(soundFile);
        if (!problem.empty()) Fail(EXIT_USAGE, problem);
    }
    if (!options.screenshot.empty()) {
        if (!pictureDrawn) Fail(EXIT_USAGE, "no frame was drawn for the screenshot");
        std::string problem;
        if (options.filter != video::FILTER_NONE) {
            // The full-screen image the filter makes of the whole picture.
            std::vector<uint32_t> stretched(video::STRETCHED_WIDTH * video::STRETCHED_HEIGHT);
            video::SelectStretchFilter(options.filter)(options.depth, pictureStorage, stretched.data(),
                                                       ppu::FRAME_HEIGHT);
            problem = WriteStretchedScreenshot(options.screenshot, stretched.data(), options.depth);
        } else {
            problem = WriteScreenshot(options.screenshot, pictureStorage, options.depth);
        }
        if (!problem.empty()) Fail(EXIT_USAGE, problem);
    }
    return exitStatus;
}
