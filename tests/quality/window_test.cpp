// The real game in a real window on a 1920x1080 X desktop with a window manager, met as a player
// meets it: the window the desktop gives it, a screenshot of what it draws (F12), a mouse click where
// a button shows in that screenshot, a key, full screen, a resize. The state is read from the dump
// the game writes when the player closes its window (Alt+F4, through the window manager); a session
// recorded there is replayed headless and must reach that dump byte for byte.
// Each row starts its own X server, so rows run in parallel; without Xvfb, openbox or xdotool the
// rows skip and say which is missing. A row is a name, the game's extra arguments and what the
// player does and checks (a WindowSession holds the tools). The screenshots are kept in
// <build>/window/.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "desktop.h"
#include "run_munch.h"

namespace munch::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenW = 1920, kScreenH = 1080;
const unsigned char kButtonYellow[3] = {0xFF, 0xC5, 0x31};  // the main buttons' face
const unsigned char kCoinGold[3] = {0xF5, 0xBC, 0x2B};      // the wallet's coin, face and rim (+-26)
const unsigned char kWhite[3] = {0xFF, 0xFF, 0xFF};

// One game on one desktop, and what a player can do with it.
class WindowSession {
  public:
    WindowSession(Desktop& desktop, const std::string& name, const std::vector<std::string>& args)
        : desktop_(desktop), name_(name) {
        std::vector<std::string> all = {"--data-dir", data_.path().string(), "--dump", work_ / "dump.json"};
        all.insert(all.end(), args.begin(), args.end());
        std::map<std::string, std::string> env = desktop.env();
        env["ALSOFT_DRIVERS"] = "null";
        game_ = std::make_unique<RunningMunch>(all, env, work_.path());
        window_ = desktop.WaitForWindow("Munch Arena", 60.0);
    }

    unsigned long window() const { return window_; }
    // A file of the game's working folder: F12 writes there, and a row's relative paths (--record
    // rec.json) land there.
    std::string file(const std::string& name) const { return work_ / name; }
    WindowGeometry geometry() const { return desktop_.Geometry(window_); }
    std::string gameErrors() { return game_->running() ? "(still running)" : game_->Wait().err; }

    // F12, as a player takes a screenshot: the PNG the game writes into its working folder.
    Picture Screenshot() {
        std::set<std::string> before = Shots();
        desktop_.Key(window_, "F12");
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            for (const std::string& f : Shots()) {
                if (before.count(f)) continue;
                // The file appears before its last byte: read it once it decodes.
                Picture p = ReadPng(f);
                if (p.empty()) continue;
                // Kept beside the build for a person to look at: <build>/window/<row>-<n>.png.
                const fs::path keep = fs::path(MUNCH_BINARY_DIR) / "window";
                fs::create_directories(keep);
                fs::copy_file(f, keep / (name_ + "-" + std::to_string(++shots_) + ".png"),
                              fs::copy_options::overwrite_existing);
                return p;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "F12 wrote no screenshot within 30 s";
        return {};
    }
    // Screenshots until one shows what `ready` looks for (a player waits for the screen to open);
    // the last one either way.
    Picture ScreenshotOnce(const std::function<bool(const Picture&)>& ready) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            Picture p = Screenshot();
            if (p.empty() || ready(p) || Clock::now() > deadline) return p;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    void Click(int x, int y) { desktop_.Click(window_, x, y); }
    // The left button pressed at (x0, y0), moved in ten steps over `seconds` to (x1, y1), let go.
    void Drag(int x0, int y0, int x1, int y1, double seconds) {
        const std::string w = std::to_string(window_);
        desktop_.Xdotool({"mousemove", "--window", w, "--sync", std::to_string(x0), std::to_string(y0)});
        desktop_.Xdotool({"mousedown", "1"});
        for (int i = 1; i <= 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 100)));
            desktop_.Xdotool({"mousemove", "--window", w, std::to_string(x0 + (x1 - x0) * i / 10),
                              std::to_string(y0 + (y1 - y0) * i / 10)});
        }
        desktop_.Xdotool({"mouseup", "1"});
    }
    // A key held down for `seconds`.
    void Hold(const std::string& key, double seconds) {
        desktop_.Xdotool({"windowactivate", "--sync", std::to_string(window_)});
        desktop_.Xdotool({"keydown", key});
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        desktop_.Xdotool({"keyup", key});
    }
    void Key(const std::string& keys) { desktop_.Key(window_, keys); }
    void Resize(int width, int height) {
        desktop_.Xdotool(
            {"windowsize", "--sync", std::to_string(window_), std::to_string(width), std::to_string(height)});
    }
    // Waits until the game has drawn a few frames past now (the frame counter of its screenshots).
    void LetItRun() { Screenshot(); }

    // Alt+F4: the window manager asks the game to close; its dump, written on the way out.
    nlohmann::json Close() {
        desktop_.Key(window_, "alt+F4");
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (game_->running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (game_->running()) {
            ADD_FAILURE() << "the game did not close within 30 s of Alt+F4";
            game_->Kill(SIGTERM);
        }
        const RunResult r = game_->Wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string text = ReadFile(work_ / "dump.json");
        if (text.empty()) {
            ADD_FAILURE() << "no dump written; stderr: " << r.err;
            return nlohmann::json::object();
        }
        return nlohmann::json::parse(text);
    }

  private:
    std::set<std::string> Shots() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(work_.path()))
            if (e.path().extension() == ".png") out.insert(e.path().string());
        return out;
    }
    Desktop& desktop_;
    std::string name_;
    int shots_ = 0;
    TempDir data_, work_;
    std::unique_ptr<RunningMunch> game_;
    unsigned long window_ = 0;
};

// --- reading the dump ---
const nlohmann::json& Objects(const nlohmann::json& dump) {
    static const nlohmann::json none = nlohmann::json::array();
    const auto it = dump.find("objects");
    return it != dump.end() && it->is_array() ? *it : none;
}
const nlohmann::json* FindObject(const nlohmann::json& dump, const std::string& path) {
    for (const auto& o : Objects(dump))
        if (o.value("path", "") == path) return &o;
    return nullptr;
}
bool ActiveInHierarchy(const nlohmann::json& dump, const std::string& path) {
    const nlohmann::json* o = FindObject(dump, path);
    return o && o->value("activeInHierarchy", false);
}
// The level is being played: the level manager says so and the start screen has gone.
void ExpectLevelStarted(const nlohmann::json& dump) {
    bool started = false, found = false;
    for (const auto& o : Objects(dump)) {
        if (!o.contains("components")) continue;
        for (const auto& c : o["components"])
            if (c.value("type", "") == "LevelManager") {
                found = true;
                started = c["fields"].value("levelStarted", false);
            }
    }
    EXPECT_TRUE(found) << "no LevelManager in the dump";
    EXPECT_TRUE(started) << "LevelManager.levelStarted";
    EXPECT_FALSE(ActiveInHierarchy(dump, "/Canvas/StartPanel")) << "the start screen is still shown";
    EXPECT_TRUE(ActiveInHierarchy(dump, "/Canvas/InGamePanel")) << "the in-game display";
}

// --- reading a screenshot ---
// The start screen's TAP TO PLAY: the largest button-yellow region in the lower half.
Region FindPlayButton(const Picture& p) {
    return LargestRegion(p, kButtonYellow, 12, 0, p.height / 2, p.width, p.height);
}
// The wallet: a gold coin in the top-left corner, about 64 canvas points across, with the balance
// written in white beside it.
void ExpectWallet(const Picture& p) {
    const float pixelsPerPoint = std::min(p.width / 720.0f, p.height / 1280.0f);
    const Region coin = LargestRegion(p, kCoinGold, 26, 0, 0, p.width / 3, p.height / 6);
    const float across = 64.0f * pixelsPerPoint;
    EXPECT_GT(coin.width(), across * 0.8f) << "the wallet's coin, " << coin.width() << " px wide";
    EXPECT_LT(coin.width(), across * 1.2f);
    EXPECT_GT(coin.height(), across * 0.8f);
    EXPECT_LT(coin.height(), across * 1.2f);
    EXPECT_LT(coin.x0, p.width / 6) << "the coin sits at the left edge";
    const long digits =
        CountMatching(p, kWhite, 24, coin.x1, coin.y0, coin.x1 + static_cast<int>(across * 2.5f), coin.y1);
    EXPECT_GT(digits, across * 0.5f) << "the balance in white beside the coin";
}

// Where two texts part, with a stretch of each from a little before (for a failure message).
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const size_t from = i > 80 ? i - 80 : 0;
    return std::to_string(i) + ":\n  " + a.substr(from, 200) + "\n  " + b.substr(from, 200);
}

struct WindowRow {
    const char* name;
    std::vector<std::string> args;
    std::function<void(WindowSession&)> play;
};
void PrintTo(const WindowRow& r, std::ostream* os) {
    *os << r.name;
}

bool PlayButtonShows(const Picture& p) {
    return FindPlayButton(p).pixels > 1000;
}

// A click where TAP TO PLAY shows in the screenshot starts the level.
void ClickThePlayButton(WindowSession& s, const Picture& shot) {
    const Region play = FindPlayButton(shot);
    ASSERT_GT(play.pixels, 1000) << "no TAP TO PLAY button in the screenshot";
    s.Click(play.centerX(), play.centerY());
    s.LetItRun();
    ExpectLevelStarted(s.Close());
}

const std::vector<WindowRow>& Rows() {
    static const std::vector<WindowRow> rows = {
        {"Windowed",
         {},
         [](WindowSession& s) {
             // The phone-shaped window does not fit 1080 rows: the game asks for a smaller one.
             const WindowGeometry g = s.geometry();
             EXPECT_LT(g.height, kScreenH);
             EXPECT_NEAR(static_cast<float>(g.width) / g.height, 720.0f / 1280.0f, 0.01f);
             const Picture shot = s.ScreenshotOnce(PlayButtonShows);
             EXPECT_EQ(shot.width, g.width) << "the screenshot is the window";
             EXPECT_EQ(shot.height, g.height);
             ExpectWallet(shot);
             ClickThePlayButton(s, shot);
         }},
        {"FullScreen",
         {"--fullscreen"},
         [](WindowSession& s) {
             const Picture shot = s.ScreenshotOnce(PlayButtonShows);
             const WindowGeometry g = s.geometry();
             EXPECT_EQ(g.width, kScreenW);
             EXPECT_EQ(g.height, kScreenH);
             EXPECT_EQ(shot.width, kScreenW);
             EXPECT_EQ(shot.height, kScreenH);
             ExpectWallet(shot);
             ClickThePlayButton(s, shot);
         }},
        {"ResizedLandscape",
         {},
         [](WindowSession& s) {
             s.Resize(1280, 720);
             const Picture shot = s.ScreenshotOnce(PlayButtonShows);
             const WindowGeometry g = s.geometry();
             EXPECT_EQ(g.width, 1280);
             EXPECT_EQ(g.height, 720);
             EXPECT_EQ(shot.width, 1280);
             EXPECT_EQ(shot.height, 720);
             ExpectWallet(shot);
             ClickThePlayButton(s, shot);
         }},
        {"EnterStartsIt",
         {},
         [](WindowSession& s) {
             // Return presses the start screen's main button, TAP TO PLAY, with no pointer.
             ASSERT_TRUE(PlayButtonShows(s.ScreenshotOnce(PlayButtonShows)));
             s.Key("Return");
             s.LetItRun();
             ExpectLevelStarted(s.Close());
         }},
        {"RecordedAndReplayedHeadless",
         {"--seed", "5", "--record", "session.rec.json"},
         [](WindowSession& s) {
             // A finger (the mouse) lands on TAP TO PLAY and steers on without lifting, an arrow key is
             // held, Escape pauses and resumes; then the game closes and the recording is replayed
             // headless into a fresh data folder.
             const Region play = FindPlayButton(s.ScreenshotOnce(PlayButtonShows));
             ASSERT_GT(play.pixels, 1000) << "no TAP TO PLAY button in the screenshot";
             s.Drag(play.centerX(), play.centerY(), play.centerX() + 140, play.centerY() - 180, 1.5);
             s.Hold("Left", 1.0);
             s.Key("Escape");
             s.LetItRun();
             s.Key("Escape");
             s.LetItRun();
             const nlohmann::json live = s.Close();
             ExpectLevelStarted(live);
             const nlohmann::json recording = nlohmann::json::parse(ReadFile(s.file("session.rec.json")));
             std::set<std::string> kinds;
             for (const auto& e : recording["events"])
                 for (const char* k : {"pointer", "held", "pause", "size"})
                     if (e.contains(k)) kinds.insert(k);
             EXPECT_EQ(kinds.size(), 4u) << "the recording lacks pointer, held key, pause or size events:\n"
                                         << recording["events"].dump();
             TempDir data, out;
             const RunResult r = RunMunch({"--headless", "--data-dir", data.path().string(), "--replay",
                                           s.file("session.rec.json"), "--dump", out / "dump.json"});
             ASSERT_EQ(r.exitCode, 0) << r.err;
             const std::string replayed = ReadFile(out / "dump.json"),
                               original = ReadFile(s.file("dump.json"));
             EXPECT_TRUE(replayed == original)
                 << "the headless replay of the windowed session ends elsewhere; first difference at byte "
                 << FirstDifference(replayed, original);
         }},
    };
    return rows;
}

class RealWindow : public ::testing::TestWithParam<WindowRow> {};

TEST_P(RealWindow, PlayerSeesAndReachesTheScreens) {
    std::string whyNot;
    std::unique_ptr<Desktop> desktop = Desktop::Start(kScreenW, kScreenH, &whyNot);
    if (!desktop) GTEST_SKIP() << "no X desktop for real-window tests: " << whyNot;
    WindowSession session(*desktop, GetParam().name, GetParam().args);
    ASSERT_NE(session.window(), 0u) << "no game window showed within 60 s: " << session.gameErrors();
    GetParam().play(session);
}

INSTANTIATE_TEST_SUITE_P(OnA1920x1080Desktop, RealWindow, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<WindowRow>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
}  // namespace munch::test
