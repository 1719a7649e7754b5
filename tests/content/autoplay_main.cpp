// content_autoplay LEVELS SEED [SCENE]: the autoplay bot over the real scenes, one line per level.
#include <cstdlib>
#include <iostream>

#include "platform/app/bot.h"

int main(int argc, char** argv) {
    munch::AutoplayOptions o;
    o.levels = argc > 1 ? std::atoi(argv[1]) : 10;
    o.seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    o.startScene = argc > 3 ? std::atoi(argv[3]) : 0;
    try {
        auto results = munch::RunAutoplay(
            o, [](const munch::LevelResult& r) { std::cout << munch::FormatLevelLine(r) << std::endl; });
        std::cout << munch::FormatSummary(results) << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "content_autoplay: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
