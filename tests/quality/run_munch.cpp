// Child processes through fork/exec; output goes to files in a temporary folder so a chatty child
// can never block on a full pipe.
#include "run_munch.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace munch::test {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string instead of an error, so callers test for
// emptiness, as WindowSession::Close does for a missing dump. Binary mode keeps the bytes exact
// for the replay comparisons.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open leaves the stream in a failed state too, so this one check covers both the
    // open and the write.
    if (!out) throw std::runtime_error("quality tests: cannot write " + path);
}

std::string FixtureContentDir() {
    return std::string(MUNCH_SOURCE_DIR) + "/tests/quality/fixtures/arena";
}

namespace {

// Forks MUNCH_BIN with its output in `io`/stdout and `io`/stderr; returns the child's pid.
pid_t Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& io, const fs::path& workDir = {}) {
    const std::string outPath = (io / "stdout").string(), errPath = (io / "stderr").string();
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("quality tests: fork failed");
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) ::_exit(126);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Set after the fork, so the test process keeps its own environment.
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        // The output files are already open here, so the new working folder cannot change where a
        // relative `io` path leads. Failure ends the child with 126, which the caller sees as
        // exitCode.
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        static std::string bin = MUNCH_BIN;
        argv.push_back(bin.data());
        // execv takes non-const char pointers, so argv points into this copy, which must stay
        // alive until the call.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(bin.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

RunResult Collect(int status, const fs::path& io) {
    RunResult r;
    // An exit with status 1 gives 1; death by SIGKILL, signal 9, gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFile((io / "stdout").string());
    r.err = ReadFile((io / "stderr").string());
    return r;
}

}  // namespace

RunResult RunMunch(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    TempDir io;
    pid_t pid = Spawn(args, env, io.path());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Collect(status, io.path());
}

RunningMunch::RunningMunch(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const fs::path& workDir) {
    pid_ = Spawn(args, env, io_.path(), workDir);
}

RunningMunch::~RunningMunch() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool RunningMunch::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // WNOHANG makes waitpid return 0 at once while the child still runs.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    result_ = Collect(status, io_.path());
    // The child is reaped and its pid may be reused, so -1 keeps Kill and the destructor from
    // signalling it, and makes Wait return the stored result.
    pid_ = -1;
    return false;
}

// Only sends the signal; the child still has to be reaped by Wait, running or the destructor.
void RunningMunch::Kill(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

// Blocks with no time limit until the child ends; later calls return the same result.
RunResult RunningMunch::Wait() {
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        result_ = Collect(status, io_.path());
        pid_ = -1;
    }
    return result_;
}

}  // namespace munch::test
