// Content files of the render libraries (materials, models, particle effects): each file is one
// JSON document read whole, and a folder loads its *.json files in name order so every run builds
// the same library. Errors start with the library's label and the file, as every content error does.
// Internal to platform/render.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace munch::detail {

// The whole file; throws "<label> '<path>': cannot open the file".
std::string ReadContentFile(const std::string& path, const char* label);

// The document in `text`; throws "<label> '<origin>': not valid JSON: <the parser's message>".
nlohmann::json ParseContentJson(std::string_view text, const char* label, const std::string& origin);

// The *.json files directly in `folder`, sorted by path; none when it is not a folder.
std::vector<std::filesystem::path> ContentJsonFiles(const std::string& folder);

}  // namespace munch::detail
