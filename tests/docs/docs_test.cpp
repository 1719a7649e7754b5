// docs/design.md shows the code as it is: every statement line of its registry example stands in a
// file the build compiles, its scene example loads as the only scene and runs a frame without an
// error, and its layer diagram names every folder of the tree and no folder that is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/app/content_libraries.h"
#include "platform/app/platform.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"
#include "support/temp_dir.h"

namespace munch::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = MUNCH_SOURCE_DIR;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The first fenced block of `language` after the heading line `heading` of the design note.
std::string Block(const std::string& heading, const std::string& language) {
    const std::vector<std::string> lines = Lines(ReadFile(kSource / "docs/design.md"));
    size_t i = 0;
    while (i < lines.size() && lines[i] != heading) ++i;
    if (i == lines.size()) ADD_FAILURE() << "docs/design.md has no heading \"" << heading << "\"";
    while (i < lines.size() && lines[i] != "```" + language) {
        if (i > 0 && lines[i].rfind("## ", 0) == 0 && lines[i] != heading) break;
        ++i;
    }
    std::string out;
    for (++i; i < lines.size() && lines[i] != "```"; ++i) out += lines[i] + "\n";
    if (out.empty())
        ADD_FAILURE() << "no ```" << language << " block under \"" << heading << "\" in docs/design.md";
    return out;
}

// A line of C++ without its comment and with its spaces squeezed: "" for comments and blank lines.
std::string Statement(std::string line) {
    const size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    std::string out;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Whether `word` stands in `text` as a whole word (not inside a longer identifier or path part).
bool HasWord(const std::string& text, const std::string& word) {
    auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if ((at == 0 || !part(text[at - 1])) &&
            (at + word.size() == text.size() || !part(text[at + word.size()])))
            return true;
    return false;
}

// The path of `#include "path"` on a line, or "".
std::string QuotedInclude(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"') return "";
    const size_t end = line.find('"', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// The string literals of a line of C++ (character literals skipped), their text as written.
std::vector<std::string> StringLiterals(const std::string& line) {
    std::vector<std::string> out;
    for (size_t i = 0; i < line.size(); ++i) {
        const char quote = line[i];
        if (quote != '"' && quote != '\'') continue;
        size_t j = i + 1;
        while (j < line.size() && line[j] != quote) j += line[j] == '\\' ? 2 : 1;
        if (quote == '"') out.push_back(line.substr(i + 1, std::min(j, line.size()) - i - 1));
        i = j;
    }
    return out;
}

// Every file the build compiles: the translation units of compile_commands.json (unity batches
// included) and, recursively, the project files they include by a quoted path.
std::set<fs::path> CompiledFiles() {
    std::set<fs::path> seen;
    const fs::path commands = fs::path(MUNCH_BINARY_DIR) / "compile_commands.json";
    std::ifstream in(commands);
    if (!in) {
        ADD_FAILURE() << commands << " is missing (configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON)";
        return seen;
    }
    std::vector<fs::path> todo;
    for (const auto& entry : nlohmann::json::parse(in)) {
        fs::path file = entry.at("file").get<std::string>();
        if (file.is_relative()) file = fs::path(entry.at("directory").get<std::string>()) / file;
        todo.push_back(file.lexically_normal());
    }
    while (!todo.empty()) {
        const fs::path file = todo.back();
        todo.pop_back();
        if (!seen.insert(file).second) continue;
        for (const std::string& line : Lines(ReadFile(file))) {
            const std::string named = QuotedInclude(line);
            if (named.empty()) continue;
            for (const fs::path& base : {file.parent_path(), kSource / "src", kSource, kSource / "tests"}) {
                const fs::path p =
                    fs::path(named).is_absolute() ? fs::path(named) : (base / named).lexically_normal();
                if (fs::is_regular_file(p)) {
                    todo.push_back(p);
                    break;
                }
            }
        }
    }
    return seen;
}

TEST(DesignNote, EveryStatementOfTheRegistryExampleIsInACompiledFile) {
    std::set<std::string> compiled;
    size_t files = 0;
    for (const fs::path& f : CompiledFiles()) {
        if (f.string().rfind(kSource.string() + "/src/", 0) != 0) continue;  // the game and engine only
        ++files;
        for (const std::string& line : Lines(ReadFile(f))) compiled.insert(Statement(line));
    }
    ASSERT_GT(files, 50u) << "the build's sources were not found";
    int checked = 0;
    for (const std::string& line : Lines(Block("## The registry", "cpp"))) {
        const std::string s = Statement(line);
        if (s.empty() || s == "...") continue;
        ++checked;
        EXPECT_TRUE(compiled.count(s)) << "no compiled file of src/ holds the example's line\n  " << s;
    }
    EXPECT_GE(checked, 10) << "the registry example is (nearly) empty";
}

TEST(DesignNote, TheSceneExampleLoadsAsTheOnlySceneAndRunsAFrame) {
    const std::string example = Block("## Scene files", "json");
    TempDir dir;
    const fs::path scene = dir.path() / "example.json";
    std::ofstream(scene) << example;

    const std::string content = (kSource / "content").string();
    LoadContentLibraries(content);
    PlatformOptions po;
    po.world.contentDir = content;
    po.world.dataDir = (dir.path() / "data").string();
    auto world = CreateWorld(po);
    world->log().echo = false;
    world->MakeCurrent();
    world->sceneList().files = {scene.string()};
    try {
        world->LoadSceneNow(0);
    } catch (const std::exception& e) {
        FAIL() << "the scene example of docs/design.md does not load:\n" << e.what();
    }
    world->Step(1.0f / 60.0f);
    for (const LogEntry& e : world->log().entries())
        EXPECT_NE(e.level, LogLevel::Error) << "after one frame of the scene example: " << e.message;
    // Each root object of the example is in the scene, as the file names it.
    const nlohmann::json doc = nlohmann::json::parse(example);
    for (const auto& o : doc.at("objects")) {
        const std::string path = "/" + o.at("name").get<std::string>();
        EXPECT_NE(world->Find(path), nullptr) << path;
    }
}

// The folders of the diagram: every folder of the tree is named in it (as a word), and every
// "name/" it writes exists at the top, under src/ or under src/platform/.
TEST(DesignNote, TheLayerDiagramNamesTheFoldersThatExist) {
    const std::string diagram = Block("## Layers", "");
    std::vector<std::string> folders;
    for (const fs::path& root : {kSource, kSource / "src", kSource / "src/platform"})
        for (const auto& e : fs::directory_iterator(root))
            if (e.is_directory() && e.path().filename().string()[0] != '.' && e.path().filename() != "build")
                folders.push_back(e.path().filename().string());
    ASSERT_GT(folders.size(), 15u);
    for (const std::string& f : folders)
        EXPECT_TRUE(HasWord(diagram, f))
            << "the layer diagram of docs/design.md does not name the folder '" << f << "'";
    std::istringstream words(diagram);
    for (std::string word; words >> word;) {
        if (word.size() < 2 || word.back() != '/') continue;
        const std::string name = word.substr(0, word.size() - 1);
        const bool exists = fs::is_directory(kSource / name) || fs::is_directory(kSource / "src" / name) ||
                            fs::is_directory(kSource / "src/platform" / name);
        EXPECT_TRUE(exists) << "the layer diagram names '" << name << "/', which is not a folder";
    }
}

// The engine reaches the game only through what the game registers: no string of src/platform names
// a game class or a field or operation the game registers (a renamed field would then break at run
// time only). Names written in one lower-case word ("amount") are common words and not looked for.
TEST(DesignNote, NoStringOfThePlatformNamesAGameClassOrField) {
    // MUNCH_REGISTER(T), MUNCH_REGISTER_RECORD(T), MUNCH_REGISTER_NAMED(Outer::T, Name), and the
    // names of .field("x", ...), .enumField("x", ...) and .op("x", ...).
    auto namesIn = [](const std::vector<std::string>& folders) {
        std::set<std::string> names;
        auto identifier = [](const std::string& text, size_t at) {
            size_t end = at;
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            return text.substr(at, end - at);
        };
        for (const std::string& folder : folders)
            for (const auto& e : fs::recursive_directory_iterator(kSource / "src" / folder)) {
                if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
                const std::string text = ReadFile(e.path());
                for (size_t at = text.find("MUNCH_REGISTER"); at != std::string::npos;
                     at = text.find("MUNCH_REGISTER", at + 1)) {
                    const size_t open = text.find('(', at), close = text.find(')', at);
                    if (open == std::string::npos || close == std::string::npos || close < open) continue;
                    std::string args = text.substr(open + 1, close - open - 1);
                    args = args.substr(
                        args.find_last_of(",:") == std::string::npos ? 0 : args.find_last_of(",:") + 1);
                    args.erase(0, args.find_first_not_of(' '));
                    if (!args.empty()) names.insert(identifier(args, 0));
                }
                for (const char* call : {".field(\"", ".enumField(\"", ".op(\""})
                    for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1))
                        names.insert(identifier(text, at + std::strlen(call)));
            }
        return names;
    };
    const std::set<std::string> platform = namesIn({"platform"});
    std::set<std::string> game;
    for (const std::string& n : namesIn({"flow", "monsters", "camera", "screens", "audio"}))
        if (!platform.count(n) &&
            std::any_of(n.begin(), n.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            game.insert(n);
    ASSERT_GT(game.size(), 100u) << "the game's registered names were not found";
    for (const auto& e : fs::recursive_directory_iterator(kSource / "src/platform")) {
        if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
        int number = 0;
        for (const std::string& line : Lines(ReadFile(e.path()))) {
            ++number;
            const size_t start = line.find_first_not_of(" \t");
            if (start != std::string::npos && line.compare(start, 2, "//") == 0) continue;
            for (const std::string& text : StringLiterals(line)) {
                for (const std::string& n : game)
                    EXPECT_FALSE(HasWord(text, n))
                        << e.path().lexically_relative(kSource).string() << ":" << number
                        << " names the game's '" << n << "' in \"" << text << "\"";
            }
        }
    }
}

}  // namespace
}  // namespace munch::test
