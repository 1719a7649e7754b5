// Puts a value of any SQLite type (text, blob, a 64-bit integer, a real, null) under a key of the
// store file in a data folder, the way another tool or a damaged disk could leave it; the game's
// store itself only ever writes 32-bit integers and floats.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/services/store.h"

namespace munch::test {

// `sqlValue` is an SQL literal: -3, 2.5, 9e999 (infinity), '7' (text), x'00ff' (blob), NULL.
inline void WriteRawStoreValue(const std::filesystem::path& dataDir, const std::string& key,
                               const std::string& sqlValue) {
    {
        Store create(dataDir, [](LogLevel, const std::string&) {});
    }  // the file and its table
    const std::filesystem::path file = dataDir / Store::kFileName;
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        error = "cannot open";
    } else {
        const std::string sql =
            "INSERT OR REPLACE INTO prefs(key, value) VALUES('" + key + "', " + sqlValue + ")";
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) error = msg ? msg : "error";
        sqlite3_free(msg);
    }
    sqlite3_close(db);
    if (!error.empty())
        throw std::runtime_error("tests: cannot write " + sqlValue + " under '" + key + "' in " +
                                 file.string() + ": " + error);
}

}  // namespace munch::test
