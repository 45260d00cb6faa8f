// Every input that once made a fuzz target fail, kept under
// tests/fuzz/regressions/<target>/, replayed through the same target
// function the fuzzer runs: a return is a pass, a crash or (in the
// sanitizer build) a report a failure.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/targets.h"
#include "support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path REGRESSIONS = QUIVELA_FUZZ_REGRESSIONS;

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzRegressions : public ::testing::TestWithParam<fuzzing::Target> {
protected:
    void SetUp() override { testing_support::ResetMachine(); }
    void TearDown() override { testing_support::ResetMachine(); }
};

TEST_P(FuzzRegressions, KeptInputsRunThrough) {
    const fuzzing::Target& target = GetParam();
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(REGRESSIONS / target.name, ignored))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::vector<uint8_t> bytes = ReadAll(file);
        EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(fuzzing::TARGETS),
                         [](const ::testing::TestParamInfo<fuzzing::Target>& param) {
                             return std::string(param.param.name);
                         });

// Each folder is named after a target, so no kept input goes unplayed.
TEST(FuzzRegressionFolders, EachNamesATarget) {
    for (const auto& entry : fs::directory_iterator(REGRESSIONS)) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::any_of(std::begin(fuzzing::TARGETS), std::end(fuzzing::TARGETS),
                                [&](const fuzzing::Target& t) { return name == t.name; }))
            << name;
    }
}

}  // namespace
