// Xvfb, openbox and xdotool as child processes; see desktop.h. Every wait has a deadline, so a
// program that hangs fails the test that needed it instead of the whole run.
#include "desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

// Child processes go through Spawn, which forks and execs, and WaitFor, which polls for the exit
// and kills at the deadline. Desktop::Start brings up the X server, learns its display number
// through a pipe, then starts the window manager on that display, and the destructor takes both
// down again. Window search, geometry, clicks and keys are all xdotool runs made by
// Desktop::Xdotool, with the answer parsed from its text output. The picture functions at the end
// use no desktop: they load a PNG and look for pixels close to a colour.
extern char** environ;

namespace munch::test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to the two usual system directories. Empty entries are skipped
    // below, so the current directory is not searched through them.
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(ss, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// Starts `args` with `env` added to this process's environment; standard output goes to `outFd`
// (when >= 0) or /dev/null, and the child dies with this process (a crashed test leaves no X server
// behind). Descriptors without FD_CLOEXEC stay open in the child. Returns the pid.
int Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int outFd) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        // Inherited variables that `env` overrides are dropped, so a name such as DISPLAY appears
        // once in the child and has the new value.
        if (!env.count(kv.substr(0, kv.find('=')))) envText.push_back(kv);
    }
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    // These pointers lead into the strings of envText, so nothing may be added to envText from
    // here on. All the lists are built before the fork, which leaves the child only system calls
    // and the exec to make.
    for (std::string& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    for (std::string& a : argsCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("desktop: cannot fork to start " + args[0]);
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(126);  // the parent went before the line above
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(outFd >= 0 ? outFd : null, 1);
        ::dup2(null, 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for a child until the deadline; its exit status, or -1 (then it is killed and reaped).
int WaitFor(int pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child runs. The exit is checked before the
        // deadline, so a child that has already ended is reported by its status even when time is
        // up. Death by signal gives 128 plus its number, for instance 137 for SIGKILL, so -1 can
        // only mean the deadline passed.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Stop(int pid) {
    // Ids of children that never started are -1. kill() takes -1 as every process it may signal
    // and 0 as the caller's own group, so neither may get past this line.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (WaitFor(pid, Clock::now() + std::chrono::seconds(3)) == -1) return;  // killed there
}

}  // namespace

std::unique_ptr<Desktop> Desktop::Start(int width, int height, std::string* whyNot) {
    for (const char* program : {"Xvfb", "openbox", "xdotool"}) {
        if (!OnPath(program)) {
            *whyNot = std::string(program) +
                      " is not installed (scripts/install-deps installs xvfb, openbox and xdotool)";
            return nullptr;
        }
    }
    // The constructor is private, so make_unique cannot be used. From here each early return
    // destroys `d`, whose destructor stops whatever has been started by then.
    std::unique_ptr<Desktop> d(new Desktop());
    // Xvfb picks a free display itself and writes its number to the descriptor it is given.
    int fds[2];
    if (::pipe(fds) != 0) {
        *whyNot = "desktop: no pipe for Xvfb's display number";
        return nullptr;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    try {
        d->xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                          "tcp", "-noreset"},
                         {}, -1);
    } catch (const std::exception& e) {
        ::close(fds[0]);
        ::close(fds[1]);
        *whyNot = e.what();
        return nullptr;
    }
    ::close(fds[1]);
    std::string number;
    // One deadline covers both programs: if Xvfb takes 10 s to report, openbox has about 5 s left.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        // The short poll lets the loop look at the deadline again even when Xvfb writes nothing.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        // End of file can arrive only because this process closed its own copy of the write end
        // after the spawn.
        if (n <= 0) break;  // Xvfb closed it: it failed to start
        number.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        *whyNot = "Xvfb did not report a display within 15 s (is it able to run here?)";
        return nullptr;  // the destructor stops what was started
    }
    // The number may come in pieces, hence the wait for its newline: "12\n" becomes ":12".
    d->display_ = ":" + number.substr(0, number.find('\n'));
    d->wm_ = Spawn({"openbox"}, {{"DISPLAY", d->display_}}, -1);
    // The window manager is ready once it has put its check window on the root window.
    for (;;) {
        try {
            const std::string out = d->Xdotool({"search", "--class", "Openbox"}, 5.0);
            // A search without a match returns empty text, and one that fails or times out throws;
            // both mean not ready yet and lead to another try until the deadline.
            if (!out.empty()) break;
        } catch (const std::exception&) {
        }
        if (Clock::now() > deadline) {
            *whyNot = "openbox did not start on " + d->display_ + " within 15 s";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return d;
}

Desktop::~Desktop() {
    // The window manager is a client of the X server, so it is stopped first, while its display
    // still exists.
    Stop(wm_);
    Stop(xvfb_);
}

std::map<std::string, std::string> Desktop::env() const {
    return {{"DISPLAY", display_}, {"SDL_VIDEODRIVER", "x11"}};
}

std::string Desktop::Xdotool(const std::vector<std::string>& args, double timeoutSeconds) const {
    char tmpl[] = "/tmp/munch-xdotool-XXXXXX";
    // The output goes to a file and not a pipe because it is read only after xdotool has ended; a
    // pipe that filled up would block the child until the deadline. Unlinking at once leaves no
    // file behind on any path, while the open descriptor keeps the contents reachable.
    const int out = ::mkstemp(tmpl);
    if (out < 0) throw std::runtime_error("desktop: no temporary file for xdotool's output");
    ::unlink(tmpl);
    std::vector<std::string> cmd = {"xdotool"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    std::string line;
    // The joined command serves only the error messages; the child gets the separate arguments, so
    // spaces in them need no quoting.
    for (const std::string& a : cmd) line += (line.empty() ? "" : " ") + a;
    int rc = -1;
    try {
        const int pid = Spawn(cmd, {{"DISPLAY", display_}}, out);
        rc = WaitFor(pid, Clock::now() + std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000)));
    } catch (...) {
        ::close(out);
        throw;
    }
    // The child wrote through a duplicate of this descriptor, and duplicates share one file
    // offset, so it now stands at the end of the output and must be moved back before reading.
    std::string text;
    ::lseek(out, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(out);
    if (rc == -1) throw std::runtime_error("desktop: '" + line + "' took longer than its deadline");
    // `search` exits 1 when nothing matches: an empty answer, not an error.
    if (rc != 0 && !(rc == 1 && !args.empty() && args[0] == "search"))
        throw std::runtime_error("desktop: '" + line + "' failed with status " + std::to_string(rc));
    return text;
}

unsigned long Desktop::WaitForWindow(const std::string& title, double timeoutSeconds) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000));
    while (Clock::now() < deadline) {
        // xdotool takes the name as a regular expression. The anchors demand the whole title, so
        // "munch" does not match "munch 2", and special characters in `title` act as a pattern.
        const std::string out = Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
        // The output has one window id per line; stoul stops at the first newline, so "123\n456\n"
        // gives 123.
        if (!out.empty()) return std::stoul(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

WindowGeometry Desktop::Geometry(unsigned long window) const {
    // --shell prints X=, Y=, WIDTH=, HEIGHT= lines.
    std::stringstream ss(Xdotool({"getwindowgeometry", "--shell", std::to_string(window)}));
    WindowGeometry g;
    for (std::string line; std::getline(ss, line);) {
        const size_t eq = line.find('=');
        // Lines without "=" and keys not listed below are ignored, and a value that is not
        // reported stays 0.
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        if (key == "Y") g.y = value;
        if (key == "WIDTH") g.width = value;
        if (key == "HEIGHT") g.height = value;
    }
    return g;
}

// The click goes to whatever lies under the pointer, so the window must not be covered at that
// point. --sync waits for the pointer to arrive before the button is pressed.
void Desktop::Click(unsigned long window, int x, int y) const {
    const std::string w = std::to_string(window);
    // Real input events (XTEST), not events sent to the window, which toolkits may ignore.
    Xdotool({"mousemove", "--window", w, "--sync", std::to_string(x), std::to_string(y)});
    Xdotool({"click", "1"});
}

void Desktop::Key(unsigned long window, const std::string& keys) const {
    // The key command names no window and types into the focused one, so activation has to be
    // complete first.
    Xdotool({"windowactivate", "--sync", std::to_string(window)});
    Xdotool({"key", keys});
}

Picture ReadPng(const std::string& path) {
    Picture p;
    int channels = 0;
    // The last argument forces four channels whatever the file holds, so a 2 x 3 picture always
    // gives 24 bytes; `channels` receives the file's own count and is not used.
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 4);
    if (!data) return Picture{};
    p.rgba.assign(data, data + static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
    stbi_image_free(data);
    return p;
}

namespace {
// Alpha is ignored and the tolerance is inclusive: with 10, a channel of 200 accepts 190 to 210.
bool Near(const unsigned char* c, const unsigned char rgb[3], int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>(c[i]) - static_cast<int>(rgb[i])) > tolerance) return false;
    return true;
}
}  // namespace

long CountMatching(const Picture& p, const unsigned char rgb[3], int tolerance, int x0, int y0, int x1,
                   int y1) {
    long n = 0;
    // The box is clipped to the picture, so it may reach outside, and an empty picture counts 0.
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += Near(p.at(x, y), rgb, tolerance);
    return n;
}

Region LargestRegion(const Picture& p, const unsigned char rgb[3], int tolerance, int x0, int y0, int x1,
                     int y1) {
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(p.width, x1);
    y1 = std::min(p.height, y1);
    Region best;
    // An empty box must return before the sizes below, where a negative width or height would turn
    // into a huge size_t.
    if (x1 <= x0 || y1 <= y0) return best;
    const int w = x1 - x0, h = y1 - y0;
    std::vector<char> seen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    auto matches = [&](int x, int y) { return Near(p.at(x, y), rgb, tolerance); };
    std::deque<std::pair<int, int>> todo;
    for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
            // `seen` is indexed relative to the box: with x0 = 10, y0 = 5 and w = 4, pixel (12, 6)
            // is entry 1 * 4 + 2 = 6.
            char& s = seen[static_cast<size_t>(sy - y0) * w + (sx - x0)];
            if (s || !matches(sx, sy)) continue;
            s = 1;
            // The count starts at 0 because the starting pixel is counted when it leaves the
            // queue, like the others.
            Region r{0, sx, sy, sx + 1, sy + 1};
            todo.emplace_back(sx, sy);
            while (!todo.empty()) {
                const auto [x, y] = todo.front();
                todo.pop_front();
                ++r.pixels;
                r.x0 = std::min(r.x0, x);
                r.y0 = std::min(r.y0, y);
                r.x1 = std::max(r.x1, x + 1);
                r.y1 = std::max(r.y1, y + 1);
                const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                for (int i = 0; i < 4; ++i) {
                    // The fill stays inside the box, so a shape that crosses its edge is measured
                    // only up to there.
                    if (nx[i] < x0 || nx[i] >= x1 || ny[i] < y0 || ny[i] >= y1) continue;
                    char& n = seen[static_cast<size_t>(ny[i] - y0) * w + (nx[i] - x0)];
                    if (n || !matches(nx[i], ny[i])) continue;
                    // Marked when queued and not when taken out, so a pixel reached from two
                    // neighbours is queued and counted once.
                    n = 1;
                    todo.emplace_back(nx[i], ny[i]);
                }
            }
            // The strict comparison keeps the earlier region on a tie, the one met first going row
            // by row from the top. With no match the result has 0 pixels.
            if (r.pixels > best.pixels) best = r;
        }
    }
    return best;
}

}  // namespace munch::test
