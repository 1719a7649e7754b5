// Runs the munch binary as a child process, as a player or a script would, and collects its exit
// status and output. The quality tests judge the real executable, not a copy of its main().
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace munch::test {

struct RunResult {
    int exitCode = -1;  // the child's exit status; 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

// Runs MUNCH_BIN with `args`; `env` entries are added to (or replace) the environment.
RunResult RunMunch(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

// A munch started in the background (for tests of two games at once, or a game in a window that a
// test acts on), in `workDir` when one is given; Wait collects it.
class RunningMunch {
  public:
    explicit RunningMunch(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {},
                          const std::filesystem::path& workDir = {});
    ~RunningMunch();  // kills and reaps a child still running
    RunningMunch(const RunningMunch&) = delete;
    RunningMunch& operator=(const RunningMunch&) = delete;
    bool running();  // false once it has exited (then Wait returns at once)
    void Kill(int signal);
    RunResult Wait();

  private:
    int pid_ = -1;
    TempDir io_{"munch-quality"};
    RunResult result_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// The quality fixture: a small arena with the game's real behaviours (tests/quality/fixtures/arena).
std::string FixtureContentDir();

}  // namespace munch::test
