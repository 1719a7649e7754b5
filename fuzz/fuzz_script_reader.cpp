// Fuzzes the script / replay reader: any bytes either parse or raise one ScriptError naming the file;
// what parses writes back to JSON that reads back to the same timeline.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    munch::InputScript s;
    try {
        s = munch::ParseScript(text, "fuzz.json");
    } catch (const munch::ScriptError& e) {
        if (std::string(e.what()).rfind("script 'fuzz.json' ", 0) != 0) std::abort();  // unnamed error
        return 0;
    }
    const munch::InputScript back = munch::ParseScript(munch::ScriptToJson(s), "roundtrip.json");
    if (back.seed != s.seed || back.frameTimes != s.frameTimes || back.events.size() != s.events.size())
        std::abort();
    for (size_t i = 0; i < s.events.size(); ++i) {
        const auto& a = s.events[i];
        const auto& b = back.events[i];
        if (a.frame != b.frame || a.type != b.type || a.key != b.key || a.path != b.path) std::abort();
        // Points go through JSON as doubles: floats come back exactly.
        if (a.at != b.at) std::abort();
    }
    return 0;
}
