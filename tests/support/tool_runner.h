// Running quivela-headless from tests, and where the public test programs are.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ToolRun {
    int status;  // the exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs quivela-headless in `directory` (its start directory) with `args`.
ToolRun RunTool(const std::filesystem::path& directory, const std::vector<std::string>& args);

// The whole contents of a file ("" when it cannot be read).
std::string Slurp(const std::filesystem::path& path);
std::vector<std::string> Lines(const std::string& text);

// ../shared/roms beside the project: the public test programs.
std::filesystem::path SharedRoms();

}  // namespace testing_support

// Skips the calling test when the public test programs are absent.
#define SKIP_WITHOUT_SHARED_ROMS()                               \
    if (!std::filesystem::exists(testing_support::SharedRoms())) \
    GTEST_SKIP() << "the public test programs are absent: " << testing_support::SharedRoms()
