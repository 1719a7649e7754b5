// Reading, parsing and listing the render libraries' content files; see content_file.h.
#include "platform/render/content_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace munch::detail {

// Turns content files into text, JSON documents and a sorted list of paths for the library
// loaders. Failures to open or parse become runtime_errors naming label and file, so callers need
// no context of their own.
std::string ReadContentFile(const std::string& path, const char* label) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string(label) + " '" + path + "': cannot open the file");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

nlohmann::json ParseContentJson(std::string_view text, const char* label, const std::string& origin) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw std::runtime_error(std::string(label) + " '" + origin + "': not valid JSON: " + e.what());
    }
}

std::vector<std::filesystem::path> ContentJsonFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code overload reports a missing folder as false instead of throwing.
    if (!fs::is_directory(folder, ec)) return files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // directory_iterator gives no particular order, so sorting is what makes loading repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace munch::detail
