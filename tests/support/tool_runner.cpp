#include "support/tool_runner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

std::filesystem::path SharedRoms() { return std::filesystem::path(QUIVELA_SHARED_DIR) / "roms"; }

namespace {

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ToolRun RunTool(const std::filesystem::path& directory, const std::vector<std::string>& args) {
    std::string command = "cd " + Quote(directory.string()) + " && " + Quote(QUIVELA_HEADLESS);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " >tool.out 2>tool.err";
    int raw = std::system(command.c_str());
    return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(directory / "tool.out"),
                   Slurp(directory / "tool.err")};
}

}  // namespace testing_support
