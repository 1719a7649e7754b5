// Runs the munch binary as a child process, as a player or a script would, and collects its exit
// status and output. The quality tests judge the real executable, not a copy of its main().
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace munch::test {

struct RunResult {
    int exitCode = -1;  // the child's exit status; 128 + signal when a signal ended it
    std::string out;
    std::string err;
};

// Runs MUNCH_BIN with `args`; `env` entries are added to (or replace) the environment.
RunResult RunMunch(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// The quality fixture: a small arena with the game's real behaviours (tests/quality/fixtures/arena).
std::string FixtureContentDir();

}  // namespace munch::test
