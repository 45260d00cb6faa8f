// Game Genie codes as the list dialog takes them: each line of the input is
// a title and a code separated by a tab, cut to the list's fields as the
// dialog cuts what is typed, added, listed, patched into a running game,
// then switched off and removed.
#include <string>

#include "cartridge/rom_image.h"
#include "cheats/game_genie.h"
#include "fuzz/support.h"
#include "fuzz/targets.h"

namespace fuzzing {

int RunGameGenieText(const uint8_t* data, size_t size) {
    BeginRun();
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t tab = line.find('\t');
        std::string title = tab == std::string::npos ? std::string() : line.substr(0, tab);
        std::string code = tab == std::string::npos ? line : line.substr(tab + 1);
        cheats::AddCode(cheats::FieldPrefix(title), cheats::FieldPrefix(code));
        start = end + 1;
    }
    for (int32_t i = 0; i < cheats::gameGenie.codeCount; ++i) cheats::CodeListLine(cheats::gameGenie.codes[i]);

    if (LoadImage(DemoImage(PickBoard(data != nullptr && size > 0 ? data[0] : 0), false, false)) ==
        cart::LOAD_OK) {
        RunFrames(2);
        cheats::SetCodeEnabled(0, false);
        cheats::RemoveCode(cheats::gameGenie.codeCount / 2);
        cheats::ApplyCodes();
        RunFrames(1);
        cheats::SetCodeEnabled(-1, false);
        cheats::ApplyCodes();
        machine::ResetGame();
        RunFrames(1);
    }
    EndRun();
    return 0;
}

}  // namespace fuzzing
