// The emulation running whatever program a cartridge holds. The input:
//   byte 0  the board (a row of the board table)
//   byte 1  bit 2 CHR RAM; bit 3 vertical mirroring; bit 4 battery; bit 5
//           PAL; bit 6 four screens; bit 7 a trainer before the PRG data
//   byte 2  bits 2-0: frames to run, less 2; bits 6-4: the frame after which
//           a state is saved, a frame run, and the state loaded back
//   byte 3  bits 4-0: PRG banks less 1 (1-32); bits 7-5: CHR banks, 1, 2, 3,
//           4, 5, 8, 16 or 32 (none with CHR RAM)
//   then one controller byte per frame, then the program bytes, repeated
//   to fill the trainer, PRG (vectors included) and CHR.
// The input runs twice, and both runs must end in the same state.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "apu/registers.h"
#include "cartridge/rom_image.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"
#include "snapshots/save_state.h"
#include "sound/stream.h"

namespace fuzzing {

int RunEmulation(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t flags = data[1];
    const int frames = 2 + (data[2] & 7);
    const int saveAfter = (data[2] >> 4) & 7;
    size_t at = 4;
    const size_t padCount = std::min(static_cast<size_t>(frames), size - at);
    const uint8_t* pads = data + at;
    at += padCount;
    // No program bytes: a cartridge full of NOPs.
    static const uint8_t NOP = 0xEA;
    const uint8_t* program = at < size ? data + at : &NOP;
    const size_t programSize = at < size ? size - at : 1;

    constexpr int CHR_CHOICES[8] = {1, 2, 3, 4, 5, 8, 16, 32};
    const int prgBanks = 1 + (data[3] & 31);
    const int chrBanks = (flags & 4) ? 0 : CHR_CHOICES[data[3] >> 5];
    const size_t trainer = (flags & 0x80) ? cart::TRAINER_SIZE : 0;
    std::vector<uint8_t> image(16 + trainer + static_cast<size_t>(prgBanks) * cart::PRG_BANK_SIZE +
                               static_cast<size_t>(chrBanks) * cart::CHR_BANK_SIZE);
    const uint8_t header[7] = {'N', 'E', 'S', 0x1A, static_cast<uint8_t>(prgBanks), static_cast<uint8_t>(chrBanks),
                               static_cast<uint8_t>(((flags >> 3) & 1) | ((flags >> 3) & 2) | (trainer ? 0x04 : 0) |
                                                    ((flags & 0x40) ? 0x08 : 0))};
    std::copy(header, header + 7, image.begin());
    SetBoardNumber(image.data(), PickBoard(data[0]));
    for (size_t i = 16; i < image.size(); ++i) image[i] = program[(i - 16) % programSize];

    // Twice: the second run, after this input's own, ends exactly as the
    // first, after whatever input ran before, since every load powers the
    // machine on the same way.
    std::vector<uint8_t> ends[2];
    for (std::vector<uint8_t>& end : ends) {
        BeginRun();
        apu::soundSettings.timing = (flags & 0x20) ? 1 : 0;
        sound::CreateSoundOutput();
        HoldPads(pads, padCount);
        if (LoadImage(image) == cart::LOAD_OK) {
            for (int frame = 0; frame < frames; ++frame) {
                RunFrames(1);
                if (frame != saveAfter) continue;
                // What the machine saves, it loads back.
                std::vector<uint8_t> state(snapshots::STATE_BUFFER_SIZE);
                int32_t length = snapshots::SaveState(state.data(), 0);
                RunFrames(1);
                if (length <= 0 || snapshots::LoadState(state.data(), static_cast<size_t>(length), 0) != length)
                    std::abort();
            }
            end.resize(snapshots::STATE_BUFFER_SIZE);
            end.resize(static_cast<size_t>(snapshots::SaveState(end.data(), 0)));
        }
        EndRun();
    }
    if (ends[0] != ends[1]) {
        size_t i = 0;
        while (i < std::min(ends[0].size(), ends[1].size()) && ends[0][i] == ends[1][i]) ++i;
        std::fprintf(stderr, "the second run ends differently: state byte %zu of %zu\n", i, ends[0].size());
        std::abort();
    }
    return 0;
}

}  // namespace fuzzing
