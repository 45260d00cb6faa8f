// quivela-headless --filter: the screenshot becomes the stretch filter's
// 512 x 480 image of the last drawn picture.
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

using testing_support::RunTool;
using testing_support::ToolRun;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
        return (uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
    }
};

Image ReadPng(const fs::path& path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        image.width = static_cast<int>(png.width);
        image.height = static_cast<int>(png.height);
        image.rgb = std::move(rgb);
    }
    return image;
}

using HeadlessFilterTest = testing_support::MachineTest;

// A picture test program with a scrolled background: plenty of different
// neighbouring pixels.
const fs::path PROGRAM = fs::path(QUIVELA_TEST_ROMS) / "bg_scroll.nes";

TEST_F(HeadlessFilterTest, ScreenshotIsTheFiltersImage) {
    struct Case {
        std::string depth;
        std::string filter;
        bool oddRowsBlack;  // black scanlines; otherwise the odd rows repeat the even ones (pixel doubling)
    };
    for (const Case& c : {Case{"32", "3", false}, Case{"32", "4", true}, Case{"16", "3", false}, Case{"16", "4", true}}) {
        std::string what = "depth " + c.depth + ", filter " + c.filter;
        ToolRun plainRun = RunTool(scratch, {PROGRAM.string(), "--frames", "30", "--depth", c.depth, "--screenshot", "plain.png"});
        ASSERT_EQ(plainRun.status, 0) << plainRun.err;
        ToolRun run = RunTool(scratch, {PROGRAM.string(), "--frames", "30", "--depth", c.depth, "--screenshot",
                                        "filtered.png", "--filter", c.filter});
        ASSERT_EQ(run.status, 0) << run.err;
        Image plain = ReadPng(scratch / "plain.png");
        Image filtered = ReadPng(scratch / "filtered.png");
        ASSERT_EQ(plain.width, 256) << what;
        ASSERT_EQ(filtered.width, 512) << what;
        ASSERT_EQ(filtered.height, 480) << what;
        int mismatches = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 256; ++x) {
                uint32_t a = plain.At(x, y);
                uint32_t below = c.oddRowsBlack ? 0 : a;
                if (filtered.At(2 * x, 2 * y) != a || filtered.At(2 * x + 1, 2 * y) != a ||
                    filtered.At(2 * x, 2 * y + 1) != below || filtered.At(2 * x + 1, 2 * y + 1) != below)
                    ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0) << what;
    }
}

TEST_F(HeadlessFilterTest, RejectsFiltersOutside1To8) {
    for (const char* filter : {"0", "9", "-1", "led"}) {
        ToolRun run = RunTool(scratch, {PROGRAM.string(), "--screenshot", "x.png", "--filter", filter});
        EXPECT_EQ(run.status, 3) << filter;
        EXPECT_NE(run.err.find("--filter"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(scratch / "x.png"));
    }
}

}  // namespace
