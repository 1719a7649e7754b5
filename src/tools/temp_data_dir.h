// A fresh data folder for a tool's headless run (its store, analytics and logs), removed at the end
// so a benchmark never reads or touches the player's own records.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace munch {

struct TempDataDir {
    std::filesystem::path path;
    // prefix names the tool in the folder's name and in the error.
    explicit TempDataDir(const std::string& prefix) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error(prefix + ": cannot make a temporary data folder in " +
                                     std::filesystem::temp_directory_path().string());
        path = tmpl;
    }
    ~TempDataDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;
};

}  // namespace munch
