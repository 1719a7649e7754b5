// The tests' one temporary folder: a fresh folder under the system's temporary folder, removed with
// everything in it when the object goes (owner rights restored first, so read-only folders a test
// made go too). It is readable by others, so a child that dropped root reaches inside; the data
// folders the game makes inside stay private.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace munch::test {

class TempDir {
  public:
    explicit TempDir(const char* prefix = "munch-test") {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error(std::string("tests: cannot create a temporary folder for ") + prefix);
        path_ = tmpl;
        fs::permissions(
            path_,
            fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
            fs::perm_options::add);
    }
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // A file or folder inside, as a string path.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace munch::test
