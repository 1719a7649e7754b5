/*
 * Turns the parsed command line into bot runs. RunAutoplayCommand maps the options, plays them
 * through RunAutoplay with a callback that prints each level, then prints the summary, and turns
 * an exception into exit code 1. AutoplayBotPlayer wraps the same bot as a FramePlayer for a
 * caller that has its own world.
 */
#include "tools/autoplay_command.h"

#include <iostream>

#include "platform/scene/log.h"
#include "platform/scene/scene_loader.h"
#include "tools/bot.h"

namespace munch {

AutoplayOptions AutoplayOptionsFrom(const AppOptions& o) {
    AutoplayOptions ao;
    ao.levels = o.levels;
    ao.seed = o.seed;
    ao.contentDir = o.contentDir;
    ao.dataDir = o.dataDir;  // empty: a fresh temporary folder
    ao.startScene = o.scene;
    return ao;
}

FramePlayerFactory AutoplayBotPlayer() {
    struct BotPlayer : FramePlayer {
        BotPlayer(World& world, uint64_t seed) : bot(world, seed) {}
        void Think() override { bot.Think(); }
        AutoplayBot bot;
    };
    return [](World& world, uint64_t seed) -> std::unique_ptr<FramePlayer> {
        return std::make_unique<BotPlayer>(world, seed);
    };
}

int RunAutoplayCommand(const AppOptions& o) {
    const AutoplayOptions ao = AutoplayOptionsFrom(o);
    try {
        auto results = RunAutoplay(ao, [](const LevelResult& r) {
            // Flushed per level, so a reader on a pipe sees each result without waiting for the
            // buffer to fill.
            std::cout << FormatLevelLine(r) << "\n" << std::flush;
        });
        std::cout << FormatSummary(results) << "\n";
    } catch (const std::exception& e) {
        WriteLogLine(LogLevel::Error, e.what());
        return 1;
    }
    return 0;
}

}  // namespace munch
