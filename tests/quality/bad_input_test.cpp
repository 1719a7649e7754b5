// Bad input the module suites do not cover: scene files that name the game's real behaviours and the
// engine's real asset kinds (each stops the load with one message naming file, location and
// expectation, and leaves the scene as it was), the scene list and scene files that are not files,
// and the script / replay reader's table of bad timelines.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/app/platform.h"
#include "platform/app/script.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "run_munch.h"
#include "support/temp_dir.h"

namespace munch::test {

namespace {

namespace fs = std::filesystem;

// A headless world with every subsystem and the game's behaviours, on a copy of the fixture content.
struct GameWorld {
    // Members are built from the top down and destroyed from the bottom up. The folder must come
    // first: content is derived from it, and the world must be gone before its files are removed.
    TempDir folder{"munch-quality-bad"};
    fs::path content = folder.path() / "content";
    std::unique_ptr<World> world;
    GameWorld() {
        // The tests write extra templates, scenes and a new scenes.json, so they work on a copy
        // and leave the shared fixture untouched.
        fs::copy(FixtureContentDir(), content, fs::copy_options::recursive);
        PlatformOptions p;
        p.world.contentDir = content.string();
        p.world.dataDir = "";  // memory-only store
        world = CreateWorld(p);
        world->log().echo = false;
    }
    // Returns the text of the SceneError, or "" when the load succeeds, so callers use an empty
    // string to mean "loaded". Only SceneError is caught: an exception of another type escapes and
    // fails the test.
    std::string LoadError(const std::string& text) {
        try {
            // The text is loaded from memory. "bad.json" is only the name given for it, and it
            // turns up again in expected messages such as "(in the load of 'bad.json')".
            LoadSceneText(*world, text, "bad.json");
        } catch (const SceneError& e) {
            return e.what();
        }
        return "";
    }
};

struct BadScene {
    const char* name;
    std::string text;
    // Most rows write a leading space and a trailing colon, which pin both ends of the path, so
    // "/objects/0" cannot pass for a longer path that begins with it. An empty string is found in
    // any message and so checks nothing.
    std::string where;     // location the message must name
    std::string expected;  // what it says was expected
};

// gtest finds this overload by the argument's type and prints the short row name instead of
// dumping the whole struct when a test fails.
void PrintTo(const BadScene& row, std::ostream* os) {
    *os << row.name;
}

// Builds a scene of one object whose first component is a PlayerController, so a bad field is
// reported under /objects/0/components/0. The object's id is "m", which lets a row point a
// reference back at it with "@m".
std::string Monster(const std::string& pcFields, const std::string& more = "") {
    // pcFields is spliced in straight after the type, so it must bring its own leading comma: `,
    // "moveSpeed": "fast"` gives {"type": "PlayerController", "moveSpeed": "fast"}.
    return R"({"objects": [{"name": "M", "id": "m", "tag": "Monster", "components": [{"type": "PlayerController")" +
           pcFields + "}" + more + "]}]}";
}

// Takes one whole component in braces and places it at /objects/0/components/0. The object's id is
// "a", so "@a" resolves while "@nowhere" dangles.
std::string One(const std::string& component) {
    return R"({"objects": [{"name": "A", "id": "a", "components": [)" + component + "]}]}";
}

// The table is a function-local static, built on the first call, so it is ready whenever gtest
// asks for the parameters, whatever the order in which other globals are initialised.
const std::vector<BadScene>& BadScenes() {
    // Some values sit just past a limit: 1e300 fits a double but not a float, and 4294967296 is
    // 2^32, too big for a 32-bit integer. In the ill-formed text, 0xC3 opens a two-byte character
    // that 0x28 cannot continue. The text with a NUL passes its length, 19, because a plain C
    // string would end at the NUL and lose the closing brackets.
    static const std::vector<BadScene> rows = {
        {"BehaviourNumberAsText", Monster(R"(, "moveSpeed": "fast")"),
         " /objects/0/components/0/moveSpeed:", "field 'moveSpeed' expects a number, got \"fast\""},
        {"BehaviourUnknownEnumName", Monster(R"(, "monsterType": "dragon")"),
         " /objects/0/components/0/monsterType:", "expects one of player, enemyAI, eatableMonster"},
        {"BehaviourEnumOutOfRange", Monster(R"(, "monsterColor": 7)"),
         " /objects/0/components/0/monsterColor:", "expects one of pink, green, purple"},
        {"BehaviourNaNText", Monster(R"(, "turnSpeed": "NaN")"),
         " /objects/0/components/0/turnSpeed:", "expects a number"},
        {"BehaviourHugeFloat", Monster(R"(, "moveSpeed": 1e300)"),
         " /objects/0/components/0/moveSpeed:", "expects a finite number a float can hold"},
        {"BehaviourHugeInteger", Monster(R"(, "smallToFat": 4294967296)"),
         " /objects/0/components/0/smallToFat:", "expects an integer in [-2147483648, 2147483647]"},
        {"ReferenceOfTheWrongClass", Monster(R"(, "nav": "@m")"),
         " /objects/0/components/0/nav:", "'M' has no NavAgent"},
        {"DanglingReferenceInAList", One(R"({"type": "LevelManager", "wavepoints": ["@a", "@nowhere"]})"),
         " /objects/0/components/0/wavepoints/1:", "dangling reference '@nowhere'"},
        {"UnknownOperationOfABehaviour",
         One(R"({"type": "Button", "onClick": [{"instance": "GameManager", "op": "TapToPlayy"}]})"),
         " /objects/0/components/0/onClick/0/op:", "class 'GameManager' has no operation 'TapToPlayy'"},
        {"UnknownColliderShape", One(R"({"type": "Collider", "shape": "cone"})"),
         " /objects/0/components/0/shape:", "expects one of"},
        {"MissingAnimationController", One(R"({"type": "Animator", "controller": "q_dragon"})"),
         " /objects/0/components/0/controller:", "q_dragon"},
        {"MissingMesh", One(R"({"type": "MeshFilter", "mesh": "teapot"})"),
         " /objects/0/components/0/mesh:", "teapot"},
        {"MissingTemplateOfABehaviour",
         One(R"({"type": "LevelManager", "tinyMonsterPrefab": {"template": "templates/gone.json"}})"),
         " /objects/0/components/0/tinyMonsterPrefab/template:",
         "template file 'templates/gone.json' not found"},
        {"TemplateThatIsNotAnObject",
         One(R"({"type": "LevelManager", "tinyMonsterPrefab": {"template": "templates/list.json"}})"), "",
         "templates/list.json"},
        // Found by fuzzing: a field name holding a newline made the message two lines.
        {"FieldNameWithControlBytes", Monster(", \"tu\\nam\\u0001\": 1"),
         " /objects/0/components/0/tu\\x0aam\\x01:",
         "component 'PlayerController' has no field 'tu\\x0aam\\x01'"},
        {"IllFormedUtf8", std::string(R"({"objects": [{"name": "A)") + "\xC3\x28" + R"("}]})",
         " 1:", "JSON syntax error"},
        {"ByteOrderMarkAndNul", std::string("\xEF\xBB\xBF{\"objects\": [\0]}", 19),
         " 1:", "JSON syntax error"},
        // Content paths stay inside the content folder, whatever a file names.
        {"AbsoluteInclude", R"({"objects": [{"name": "A", "include": "/etc/passwd"}]})",
         " /objects/0/include:",
         "template path '/etc/passwd' is absolute (expected a path inside the content folder)"},
        {"ClimbingInclude", R"({"objects": [{"name": "A", "include": "../../../../../../etc/passwd"}]})",
         " /objects/0/include:",
         "template path '../../../../../../etc/passwd' is outside the content folder"},
        {"ClimbingAfterADescent",
         R"({"objects": [{"name": "A", "include": "templates/../../outside.json"}]})",
         " /objects/0/include:", "is outside the content folder"},
        {"AbsoluteTemplateReference",
         One(R"({"type": "LevelManager", "tinyMonsterPrefab": {"template": "/etc/hostname"}})"),
         " /objects/0/components/0/tinyMonsterPrefab/template:", "template path '/etc/hostname' is absolute"},
        {"IncludeWithANulByte",
         "{\"objects\": [{\"name\": \"A\", \"include\": \"templates/a\\u0000.json\"}]}",
         " /objects/0/include:", "holds a NUL byte"},
    };
    return rows;
}

class BadGameScene : public ::testing::TestWithParam<BadScene> {};

// Each row gets a fresh GameWorld, so nothing left by one failed load can affect the next. The
// message is checked first, then the state of the world.
TEST_P(BadGameScene, StopsWithOneMessageAndLeavesTheSceneAsItWas) {
    const BadScene& row = GetParam();
    GameWorld g;
    // Valid JSON, but an array where a template has to be an object. It must exist before the
    // load; only the TemplateThatIsNotAnObject row refers to it.
    WriteFile((g.content / "templates" / "list.json").string(), "[1, 2, 3]");
    // A marker object: after the failed load it must still be the only root, and the same pointer,
    // which shows the scene was neither cleared nor added to.
    Object* before = g.world->CreateObject("Before");
    const std::string msg = g.LoadError(row.text);
    // Fatal, because an empty message means the load went through and the searches below would
    // only repeat that failure.
    ASSERT_FALSE(msg.empty()) << "loaded without error";
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    EXPECT_NE(msg.find("scene '"), std::string::npos) << msg;
    EXPECT_NE(msg.find(row.where), std::string::npos) << msg;
    EXPECT_NE(msg.find(row.expected), std::string::npos) << msg;
    // The count is asserted first so that reading roots()[0] on the next line cannot run off an
    // empty list.
    ASSERT_EQ(g.world->roots().size(), 1u);
    EXPECT_EQ(g.world->roots()[0], before);
    g.world->Step(1.0f / 60.0f);  // nothing half-built wakes up later either
    EXPECT_EQ(g.world->roots().size(), 1u);
}

// The row name becomes the end of the test's name, for example
// Table/BadGameScene.StopsWithOneMessageAndLeavesTheSceneAsItWas/MissingMesh. gtest therefore
// needs names that are unique within the table and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, BadGameScene, ::testing::ValuesIn(BadScenes()),
                         [](const auto& info) { return std::string(info.param.name); });

// The scene list names files that must be readable scene files; a start on a bad one stops with the
// scene's name, and the game's running scene (if any) stays.
TEST(BadSceneList, EntriesThatAreNotSceneFilesStopTheLoad) {
    GameWorld g;
    // A directory with a scene file's name: the path exists, so a mere existence check would let
    // it through, yet there is no text to read.
    fs::create_directories(g.content / "scenes" / "folder.json");
    WriteFile((g.content / "scenes" / "empty.json").string(), "");
    // The list is set in memory, and LoadSceneNow takes a position in it: 0 is the good scene, 1
    // to 3 are the bad entries, and 9 lies past the end.
    g.world->sceneList().files = {"scenes/arena.json", "scenes/absent.json", "scenes/folder.json",
                                  "scenes/empty.json"};
    // A good scene has to be running first, otherwise the check that a failed load keeps it would
    // have nothing to lose. "/player" stands for that scene from here on.
    g.world->LoadSceneNow(0);
    ASSERT_NE(g.world->Find("/player"), nullptr);
    struct Row {
        int index;
        std::string says;
    } rows[] = {{1, "scene 'scenes/absent.json': cannot read file"},
                {2, "scene 'scenes/folder.json': cannot read file"},
                {3, "scene 'scenes/empty.json'"},
                {9, "9"}};
    // All rows run in the same world, one after another, so the arena must survive four failed
    // loads in a row, not just one.
    for (const Row& row : rows) {
        try {
            g.world->LoadSceneNow(row.index);
            ADD_FAILURE() << "scene " << row.index << " loaded";
        } catch (const SceneError& e) {
            // Only part of the message is compared. For the empty file that is just the scene's
            // name, and for the index past the end just the number.
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
        }
        EXPECT_NE(g.world->Find("/player"), nullptr)
            << "scene " << row.index << " took the running scene down";
    }
}

// A file outside the content folder is refused by its path alone: its contents never reach a message.
TEST(ContentPaths, AFileOutsideIsNeverReadNorQuoted) {
    GameWorld g;
    // The file is placed in the parent of the content folder, so "../" plus its name really
    // reaches it. It exists, so a refusal cannot be put down to a missing file.
    const fs::path outside =
        g.content.parent_path() / ("munch-outside-" + std::to_string(::getpid()) + ".json");
    // Two markers to look for later: the object's name and a component type. Either one in a
    // message would show that the file had been opened and parsed.
    WriteFile(outside.string(), R"({"name": "SECRET-CONTENTS", "components": [{"type": "Nope"}]})");
    const std::string climbing = "../" + outside.filename().string();
    // Three spellings of the same file: absolute, one step up, and down into templates and then
    // two steps up, which also ends one level above the content folder.
    for (const std::string& path : {outside.string(), climbing, "templates/../" + climbing}) {
        SCOPED_TRACE(path);
        // The path is pasted into the JSON unescaped, so it must not hold a quote or a backslash.
        const std::string msg = g.LoadError(R"({"objects": [{"name": "A", "include": ")" + path + R"("}]})");
        EXPECT_NE(msg.find("'" + path + "'"), std::string::npos) << msg;
        // The reason given depends on the spelling: the absolute form is refused as absolute, and
        // both relative forms as leading outside.
        EXPECT_NE(msg.find(path == outside.string() ? "is absolute" : "is outside the content folder"),
                  std::string::npos)
            << msg;
        EXPECT_EQ(msg.find("SECRET"), std::string::npos) << msg;
        EXPECT_EQ(msg.find("Nope"), std::string::npos) << "the file was read: " << msg;
    }
    fs::remove(outside);
}

// The scene list names scene files inside the content folder too.
TEST(ContentPaths, SceneListEntriesOutsideTheFolderStopTheList) {
    GameWorld g;
    // The last entry goes down one folder and up two, so it ends outside although it starts with a
    // folder that exists.
    for (const char* entry : {"/etc/passwd", "../scenes/arena.json", "scenes/../../x.json"}) {
        SCOPED_TRACE(entry);
        // Rewritten on each pass, before the list is loaded. The good entry comes first, so the
        // error has to point at /scenes/1 and not merely at the list.
        WriteFile((g.content / "scenes.json").string(),
                  std::string(R"({"scenes": ["scenes/arena.json", ")") + entry + "\"]}");
        try {
            g.world->LoadSceneList();
            ADD_FAILURE() << "the list was taken";
        } catch (const SceneError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("/scenes/1: path '" + std::string(entry) + "'"), std::string::npos) << msg;
            EXPECT_NE(msg.find("expected a path inside the content folder"), std::string::npos) << msg;
        }
    }
}

// --- what one load may make the loader do ---

// Lowers the loader's limits for one test, and puts them back.
struct Limits {
    // This initialiser runs before the constructor's body, so it captures the limits as they were
    // before the new ones are set.
    SceneLoadLimits saved = GetSceneLoadLimits();
    explicit Limits(const SceneLoadLimits& l) { SetSceneLoadLimits(l); }
    // Restoring in the destructor also covers a test that returns early or stops at a fatal
    // assertion. The limits are not tied to a world, so lowered ones would otherwise carry over to
    // later tests in the same process.
    ~Limits() { SetSceneLoadLimits(saved); }
};

// templates/chain_k.json includes chain_(k+1) down to chain_(n-1), a plain object.
void WriteChain(const fs::path& content, int n) {
    for (int k = 0; k < n; ++k) {
        // The last file gets no include, which ends the chain. With n = 3, chain_0 includes
        // chain_1, which includes chain_2, and chain_2 is plain.
        const std::string inc =
            k + 1 < n ? R"(, "include": "templates/chain_)" + std::to_string(k + 1) + R"(.json")" : "";
        WriteFile((content / "templates" / ("chain_" + std::to_string(k) + ".json")).string(),
                  R"({"name": "C)" + std::to_string(k) + "\"" + inc + "}");
    }
}

// templates/fan_k.json has two children that include fan_(k-1): 2^k leaves.
void WriteFan(const fs::path& content, int levels) {
    // The bottom of the fan: the one file without an include, so the nesting ends here.
    WriteFile((content / "templates" / "fan_0.json").string(), R"({"name": "Leaf"})");
    // Writes levels + 1 files in all, counting fan_0. For levels = 12 that is 13 small files
    // standing for 4096 leaves, so neither the depth nor the bytes read give away the size of the
    // load.
    for (int k = 1; k <= levels; ++k) {
        const std::string child =
            R"({"name": "H", "include": "templates/fan_)" + std::to_string(k - 1) + R"(.json"})";
        WriteFile((content / "templates" / ("fan_" + std::to_string(k) + ".json")).string(),
                  R"({"name": "F", "children": [)" + child + ", " + child + "]}");
    }
}

struct BudgetRow {
    const char* name;
    // Puts the row's templates into the world's own copy of the content. It runs before the load
    // that includes them.
    std::function<void(const fs::path& content)> write;
    // Filled by position: template depth, objects created, bytes of files read. Values left out
    // keep their defaults, so SceneLoadLimits{64, 1000} tightens only the object budget.
    SceneLoadLimits limits;
    std::string scene;
    std::string says;  // "" when the load must succeed
};

void PrintTo(const BudgetRow& row, std::ostream* os) {
    *os << row.name;
}

const std::vector<BudgetRow>& BudgetRows() {
    // The rows come as pairs on either side of a limit. With 64 files chain_0 is 1 deep and
    // chain_63 is 64 deep, which loads; a 65th file puts chain_64 at 65, and the error names it.
    // Likewise 2^7 = 128 leaves stay within 1000 objects and 2^12 = 4096 do not.
    static const std::vector<BudgetRow> rows = {
        // The scene and 64 templates nested below it load; a 65th is one too many. A chain of
        // thousands (which overflowed the stack) stops at the same place.
        {"ChainAtTheDepthLimit", [](const fs::path& c) { WriteChain(c, 64); }, SceneLoadLimits{},
         R"({"objects": [{"name": "A", "include": "templates/chain_0.json"}]})", ""},
        {"ChainBeyondTheDepthLimit", [](const fs::path& c) { WriteChain(c, 65); }, SceneLoadLimits{},
         R"({"objects": [{"name": "A", "include": "templates/chain_0.json"}]})",
         "scene 'templates/chain_64.json': included 65 templates deep (expected at most 64) (in the load of "
         "'bad.json')"},
        {"LongChainStopsAtTheLimit", [](const fs::path& c) { WriteChain(c, 3000); }, SceneLoadLimits{},
         R"({"objects": [{"name": "A", "include": "templates/chain_0.json"}]})",
         "included 65 templates deep"},
        // A doubling fan-out: 2^12 leaves past a budget of 1000 objects (the default is 100,000).
        {"FanOutBeyondTheObjectBudget", [](const fs::path& c) { WriteFan(c, 12); }, SceneLoadLimits{64, 1000},
         R"({"objects": [{"name": "A", "include": "templates/fan_12.json"}]})",
         "the load creates more than 1000 objects"},
        {"FanOutWithinTheObjectBudget", [](const fs::path& c) { WriteFan(c, 7); }, SceneLoadLimits{64, 1000},
         R"({"objects": [{"name": "A", "include": "templates/fan_7.json"}]})", ""},
        // Two 40 KB templates past a budget of 64 KiB of files read.
        {"FilesBeyondTheByteBudget",
         [](const fs::path& c) {
             // Each file is a little over 40,000 bytes. The first fits in 65,536 and the second
             // takes the total past 80,000, so the error must name big_b and not big_a.
             for (const char* n : {"big_a", "big_b"})
                 WriteFile((c / "templates" / (std::string(n) + ".json")).string(),
                           R"({"name": "B", "tag": ")" + std::string(40000, 'x') + "\"}");
         },
         SceneLoadLimits{64, 100000, 65536},
         R"({"objects": [{"name": "A", "include": "templates/big_a.json"}, )"
         R"({"name": "B", "include": "templates/big_b.json"}]})",
         "scene 'templates/big_b.json': reading it takes the load past 65536 bytes of content files"},
        // A template used 30 times is read once: 40 KB against the same 64 KiB budget.
        {"ATemplateUsedOftenIsReadOnce",
         [](const fs::path& c) {
             // Thirty separate reads would come to about 1.2 million bytes, so this row can only
             // pass if repeated includes do not count against the budget again.
             WriteFile((c / "templates" / "big_a.json").string(),
                       R"({"name": "B", "tag": ")" + std::string(40000, 'x') + "\"}");
         },
         SceneLoadLimits{64, 100000, 65536},
         [] {
             // This lambda is called on the spot, so the row stores the finished scene text. The
             // first entry gets no comma before it; the other 29 do.
             std::string objs;
             for (int i = 0; i < 30; ++i)
                 objs += std::string(i ? ", " : "") + R"({"name": "A", "include": "templates/big_a.json"})";
             return R"({"objects": [)" + objs + "]}";
         }(),
         ""},
    };
    return rows;
}

class LoadBudget : public ::testing::TestWithParam<BudgetRow> {};

TEST_P(LoadBudget, OneClearErrorPastALimitAndNothingHalfBuilt) {
    const BudgetRow& row = GetParam();
    GameWorld g;
    row.write(g.content);
    // Set once the world exists and before the load. It lasts to the end of the test, the early
    // return included.
    Limits limits(row.limits);
    const std::string msg = g.LoadError(row.scene);
    // Rows that must load stop here, because the checks below describe a failure: a successful
    // load leaves roots behind.
    if (row.says.empty()) {
        EXPECT_EQ(msg, "");
        return;
    }
    EXPECT_NE(msg.find(row.says), std::string::npos) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    EXPECT_LT(msg.size(), 400u) << "one short line, not a chain of every level: " << msg;
    // GameWorld loads no scene of its own, so any root found here would be a leftover of the
    // failed load.
    EXPECT_TRUE(g.world->roots().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, LoadBudget, ::testing::ValuesIn(BudgetRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- script and replay files ---

struct BadTimeline {
    const char* name;
    std::string text;
    // Text that is not JSON is located by line and column, and well-formed JSON of the wrong shape
    // by its path, such as /events/0/frame.
    std::string says;  // location and expectation, after "script 'bad.json' "
};

void PrintTo(const BadTimeline& row, std::ostream* os) {
    *os << row.name;
}

const std::vector<BadTimeline>& BadTimelines() {
    // In SyntaxOnLineTwo the second comma is the 15th character of its line, counting the two
    // spaces of indent. 1e308 still fits a double and so fails the range check, while 1e400 does
    // not fit and fails as JSON. In DeepNesting the outermost bracket is the event list itself, so
    // its first element, another list, is what gets reported.
    static const std::vector<BadTimeline> rows = {
        {"Empty", "", "line 1, column 1: is not valid JSON"},
        {"BinaryGarbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "line 1, column 1: is not valid JSON"},
        {"SyntaxOnLineTwo", "{\"events\": [\n  {\"frame\": 1,, \"key\": \"A\"}]}",
         "line 2, column 15: is not valid JSON"},
        {"NotAnObject", "[]", "/: expects a JSON object"},
        {"NoEvents", "{\"seed\": 3}", "/: expects an \"events\" list"},
        {"EventsNotAList", "{\"events\": {}}", "/events: expects a list of events"},
        {"EventNotAnObject", "{\"events\": [3]}", "/events/0: expects an event object"},
        {"NegativeFrame", "{\"events\": [{\"frame\": -2, \"key\": \"A\"}]}",
         "/events/0/frame: expects a frame number >= 0"},
        {"FractionalFrame", "{\"events\": [{\"frame\": 1.5, \"key\": \"A\"}]}",
         "/events/0/frame: expects a frame number"},
        {"NoKind", "{\"events\": [{\"frame\": 1}]}",
         "/events/0: expects one of \"pointer\", \"axes\", \"key\", \"pad\", \"stick\", \"press\", "
         "\"size\" or \"pause\""},
        {"UnknownPointerKind", "{\"events\": [{\"frame\": 1, \"pointer\": \"hover\"}]}",
         "/events/0/pointer: expects \"down\""},
        {"PointerDownWithoutPoint", "{\"events\": [{\"frame\": 1, \"pointer\": \"down\"}]}",
         "/events/0: a pointer down expects"},
        {"PointWithOneNumber", "{\"events\": [{\"frame\": 1, \"pointer\": \"down\", \"at\": [3]}]}",
         "/events/0/at: expects [x, y]"},
        {"PointFarAway", "{\"events\": [{\"frame\": 1, \"pointer\": \"move\", \"at\": [1e300, 0]}]}",
         "/events/0/at: expects finite"},
        {"AxesBeyondOne", "{\"events\": [{\"frame\": 1, \"axes\": [1.5, 0]}]}",
         "/events/0/axes: expects both axes in [-1, 1]"},
        {"UnknownKey", "{\"events\": [{\"frame\": 1, \"key\": \"Hyper\"}]}",
         "/events/0/key: expects a key name"},
        {"PauseNotABool", "{\"events\": [{\"frame\": 1, \"pause\": 1}]}",
         "/events/0/pause: expects true (paused) or false"},
        {"PressWithoutPath", "{\"events\": [{\"frame\": 1, \"press\": \"PlayButton\"}]}",
         "/events/0/press: expects an object path"},
        {"NegativeSeed", "{\"seed\": -1, \"events\": []}", "/seed: expects a non-negative integer"},
        {"FrameTimesNotAList", "{\"frameTimes\": 0.016, \"events\": []}", "/frameTimes: expects a list"},
        {"FrameTimeText", "{\"frameTimes\": [0.016, \"0.016\"], \"events\": []}",
         "/frameTimes/1: expects a number"},
        {"FrameTimeNegative", "{\"frameTimes\": [-0.016], \"events\": []}",
         "/frameTimes/0: expects a frame time in [0, 10]"},
        {"FrameTimeHuge", "{\"frameTimes\": [1e308], \"events\": []}",
         "/frameTimes/0: expects a frame time in [0, 10]"},
        // Found by fuzzing: a number beyond a double escaped the reader as an uncaught exception.
        {"NumberBeyondADouble", "5e535", "/: is not valid JSON (a number is out of range"},
        {"FrameTimeBeyondADouble", "{\"frameTimes\": [1e400], \"events\": []}",
         "/: is not valid JSON (a number is out of range"},
        {"DeepNesting", "{\"events\": " + std::string(5000, '[') + std::string(5000, ']') + "}",
         "/events/0: expects an event object"},
    };
    return rows;
}

class BadTimelineFile : public ::testing::TestWithParam<BadTimeline> {};

// Only ScriptError is caught, so an exception of the JSON library that slips through the reader
// fails the row instead of passing as a refusal.
TEST_P(BadTimelineFile, OneMessageNamingFileLocationAndExpectation) {
    const BadTimeline& row = GetParam();
    try {
        ParseScript(row.text, "bad.json");
        FAIL() << "parsed without error";
    } catch (const ScriptError& e) {
        const std::string msg = e.what();
        // rfind with position 0 tests for a prefix: the message must begin with the file's name,
        // not just contain it.
        EXPECT_EQ(msg.rfind("script 'bad.json' ", 0), 0u) << msg;
        EXPECT_NE(msg.find(row.says), std::string::npos) << msg;
        EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BadTimelineFile, ::testing::ValuesIn(BadTimelines()),
                         [](const auto& info) { return std::string(info.param.name); });

// A script or replay file is read up to 16 MiB and no further: /dev/zero and a file one byte too
// long are refused with one line, before any parsing.
TEST(Timeline, FilesBeyondSixteenMebibytesAreRefusedBeforeTheyAreRead) {
    TempDir dir;
    const std::string big = dir / "big.json";
    // Blanks only, one byte over the limit. Parsed, this would give a syntax error, so the size
    // message expected below shows that the length is checked first.
    WriteFile(big, std::string(kMaxScriptBytes + 1, ' '));
    // /dev/zero reports no useful size and never ends, so asking for the file's size is not
    // enough: the reading itself has to stop at the limit.
    for (const std::string& path : {std::string("/dev/zero"), big}) {
        SCOPED_TRACE(path);
        try {
            LoadScript(path);
            ADD_FAILURE() << "read";
        } catch (const ScriptError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "script '" + path + "': larger than 16 MiB (expected a JSON timeline of inputs)");
        }
    }
    // Spaces between JSON tokens are allowed, so padding makes the file large and keeps it valid:
    // 13 characters, kMaxScriptBytes - 20 spaces and the closing brace.
    WriteFile(big, R"({"events": [])" + std::string(kMaxScriptBytes - 20, ' ') + "}");
    EXPECT_NO_THROW(LoadScript(big)) << "16 MiB itself is allowed";
}

// What the recorder writes, the reader reads back unchanged.
TEST(Timeline, WrittenRecordingReadsBackTheSame) {
    InputScript s;
    s.seed = 42;
    // 0.016f and 0.0333f have no exact binary form, so the writer must put out enough digits to
    // give back the same floats. 0.0f is the lowest frame time the reader accepts.
    s.frameTimes = {0.016f, 0.0333f, 0.0f};
    ScriptEvent down;
    down.frame = 1;
    down.type = ScriptEvent::Type::PointerDown;
    down.at = vec2(10.5f, 20.25f);
    ScriptEvent key;
    key.frame = 2;
    key.type = ScriptEvent::Type::Key;
    key.key = Key::Escape;
    ScriptEvent press;
    // The same frame as the key event, so the comparison by position below also requires events of
    // one frame to keep their order.
    press.frame = 2;
    press.type = ScriptEvent::Type::Press;
    press.path = "/Canvas/StartPanel/TapToPlay";
    ScriptEvent axes;
    axes.frame = 3;
    axes.type = ScriptEvent::Type::Axes;
    // -1 is the edge of the range the reader accepts for an axis, and must not be refused.
    axes.at = vec2(-1.0f, 0.5f);
    s.events = {down, key, press, axes};
    const InputScript back = ParseScript(ScriptToJson(s), "rt.json");
    // Fatal, because the next line dereferences the optional seed. The count of events is asserted
    // before the loop for the same reason.
    ASSERT_TRUE(back.seed.has_value());
    EXPECT_EQ(*back.seed, 42u);
    EXPECT_EQ(back.frameTimes, s.frameTimes);
    ASSERT_EQ(back.events.size(), 4u);
    // Every event is compared on all five fields, including those its kind does not use: a key
    // event must come back with its point and path still at their defaults.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.events[i].frame, s.events[i].frame);
        EXPECT_EQ(back.events[i].type, s.events[i].type);
        EXPECT_EQ(back.events[i].at, s.events[i].at);
        EXPECT_EQ(back.events[i].key, s.events[i].key);
        EXPECT_EQ(back.events[i].path, s.events[i].path);
    }
}

}  // namespace
}  // namespace munch::test
