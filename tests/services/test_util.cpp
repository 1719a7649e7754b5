// Test helpers: raw SQLite, forked children.
#include "test_util.h"

#include <grp.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/services/store.h"

namespace munch::test {

namespace fs = std::filesystem;

int LogCapture::problems() const {
    int n = 0;
    // The comparison adds 1 when true, so a line of any level other than Info counts as a problem.
    for (const auto& l : lines) n += l.level != LogLevel::Info;
    return n;
}

std::string LogCapture::all() const {
    std::string out;
    for (const auto& l : lines) out += std::string(LogLevelName(l.level)) + ": " + l.text + "\n";
    return out;
}

std::string KeyName(int i) {
    char buf[32];
    // Padding to four digits makes text order match number order: 7 gives Key0007, which sorts
    // before Key0010.
    std::snprintf(buf, sizeof buf, "Key%04d", i);
    return buf;
}

void FillStore(const fs::path& dir) {
    Store s(dir, [](LogLevel, const std::string&) {});
    s.Transaction([&] {
        for (int i = 0; i < kFilledKeys; ++i) s.SetInt(KeyName(i), i * 3 + 1);
        s.SetInt("Coins", 7);
    });
}

std::string MovedAsideFiles(const fs::path& dir) {
    std::string out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // The marker may stand anywhere in the name. Each match adds a trailing space, and
        // directory order is unspecified, so search the result rather than compare it whole.
        if (name.find(".bad-") != std::string::npos) out += name + " ";
    }
    return out;
}

void OpenToOthers(const fs::path& dir) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

std::string RawExec(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string err;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails; it holds the message, so
        // the text is copied before the close below.
        err = sqlite3_errmsg(db);
    } else {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) err = msg ? msg : "error";
        sqlite3_free(msg);
    }
    sqlite3_close(db);
    return err;
}

std::string RawQuery(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    // Read-only mode keeps a query from creating a missing file; a failed open gives "", the same
    // as no rows.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            // A NULL column comes back as a null pointer, which std::string cannot take. The text
            // belongs to the statement, so it is copied before finalize.
            const unsigned char* t = sqlite3_column_text(s, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

namespace {
bool DropPrivileges() {
    if (::geteuid() != 0) return true;
    // Order matters: groups and gid can only be changed while still root, so setuid comes last.
    // Any refused step ends the chain with false.
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
           ::geteuid() == 65534;
}
}  // namespace

std::string RunInChild(const std::function<std::string()>& fn, bool unprivileged) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        // fn runs on the child's copy of memory, so changes it makes to captured variables never
        // reach the caller; only the text does.
        std::string result = (!unprivileged || DropPrivileges()) ? fn() : "cannot drop privileges";
        // Success needs a visible word, so that the parent can tell it from a child that ended
        // without writing.
        if (result.empty()) result = "ok";
        ssize_t n = ::write(fds[1], result.data(), result.size());
        (void)n;
        ::_exit(0);
    }
    ::close(fds[1]);
    // Reading goes on until the child's end of the pipe closes, and comes before waitpid: a child
    // blocked on a full pipe would never exit.
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child died: " + out;
    return out == "ok" ? "" : (out.empty() ? "child wrote nothing" : out);
}

bool CanDropPrivileges() {
    // The function itself always succeeds, so any text that comes back means the drop or the child
    // failed.
    return RunInChild([] { return std::string(); }, true).empty();
}

}  // namespace munch::test
