// Scene files: every kind of field read from JSON, the dump written back, and the table of bad
// files. Each bad file must stop the load with one message naming the file, the location (a JSON
// pointer, or line:column for text that is not JSON) and what was expected, and leave nothing built.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kinds.h"
#include "scene/fixture.h"

namespace munch::test {
// Loads scenes from JSON text and checks three things: the values that reach the objects, the dump
// written from them, and the message for each kind of bad input. One good scene serves the first
// two. The bad ones are rows of a table, each run as its own test against a fresh world that
// already holds one object, so anything a failed load leaves behind shows up. Kitchen and Slot
// must be registered before a scene can name them, and materials are set up before each load.
MUNCH_REGISTER(Kitchen);
MUNCH_REGISTER_RECORD(Slot);

namespace {

// One scene that uses each way of writing a reference: an object by id, a child by path
// (@cook/Pot), a component by its own id (@pot), and a component by id and class (@pot:Probe).
// Some references name ids that appear only later in the text, such as @pot, so they can be
// resolved only after the whole file has been read. The two children share the name Pot on
// purpose, to test how paths tell them apart.
constexpr const char* kGood = R"({"objects": [
  {"name": "Cook", "id": "cook", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
   "components": [{"type": "Kitchen", "id": "k",
     "i": -5, "f": 2.5, "b": true, "s": "salt", "v2": [1, 2], "v3": [3, 4, 5], "col": "#FF000080",
     "q": [0, 0, 90], "mood": 1, "obj": "@cook/Pot", "probe": "@pot", "mat": "blue",
     "onTap": [{"target": "@k", "op": "Tap"}, {"target": "@cook", "op": "Toggle", "arg": true},
               {"target": "@k", "op": "Scale", "arg": 2}, {"target": "@pot", "op": "Note", "arg": "x"}],
     "ints": [4, 5], "slots": [{"name": "s1", "where": "@cook"}, {"count": 3, "who": "@pot:Probe"}],
     "probes": [null, "@pot"], "objs": ["@cook/Pot", null]}],
   "children": [{"name": "Pot", "components": [{"type": "Probe", "id": "pot", "label": "P"}]},
                {"name": "Pot", "tag": "second"}]}
]})";

class SceneFileTest : public ::testing::Test {
  protected:
    // The journal and Kitchen::instance are shared by the whole process, so they are cleared here;
    // otherwise a test would see what an earlier one left.
    void SetUp() override {
        RegisterMaterials();
        Journal().clear();
        Kitchen::instance = nullptr;
    }
    SceneFixture fx;
};

TEST_F(SceneFileTest, ReadsEveryFieldKind) {
    fx.Load(kGood, "good.json");
    Object* cook = fx.Find("/Cook");
    ASSERT_NE(cook, nullptr);
    auto* k = cook->Get<Kitchen>();
    ASSERT_NE(k, nullptr);
    Object* pot = fx.Find("/Cook/Pot");
    // The second of two siblings with one name is reached with #2, while the plain name finds the
    // first.
    EXPECT_EQ(fx.Find("/Cook/Pot#2")->tag(), "second");
    EXPECT_EQ(k->i, -5);
    EXPECT_EQ(k->f, 2.5f);
    EXPECT_TRUE(k->b);
    EXPECT_EQ(k->s, "salt");
    EXPECT_EQ(k->v2, vec2(1, 2));
    EXPECT_EQ(k->v3, vec3(3, 4, 5));
    EXPECT_NEAR(k->col.x, 1.0f, 1e-6f);
    // The last two hex digits are alpha: 80 is 128, so 128/255, about 0.502.
    EXPECT_NEAR(k->col.w, 128.0f / 255.0f, 1e-6f);
    // The three numbers in the file are angles in degrees, not quaternion parts: 90 about z turns
    // the x axis onto the y axis.
    EXPECT_NEAR(glm::distance(k->q * vec3(1, 0, 0), vec3(0, 1, 0)), 0.0f, 1e-5f);
    // The file gives the number 1, which counts from zero through Calm, Angry, Sleepy.
    EXPECT_EQ(k->mood, Mood::Angry);
    EXPECT_EQ(k->obj, pot);
    EXPECT_EQ(k->probe, pot->Get<Probe>());
    EXPECT_EQ(k->mat, &Materials()["blue"]);
    EXPECT_EQ(k->ints, (std::vector<int>{4, 5}));
    ASSERT_EQ(k->slots.size(), 2u);
    // A record inside a list has its references resolved too, not only the fields of the component
    // itself.
    EXPECT_EQ(k->slots[0].where, cook);
    EXPECT_EQ(k->slots[1].count, 3);
    EXPECT_EQ(k->slots[1].who, pot->Get<Probe>());
    EXPECT_EQ(k->probes, (std::vector<Probe*>{nullptr, pot->Get<Probe>()}));
    EXPECT_EQ(k->objs, (std::vector<Object*>{pot, nullptr}));
    // Transform: scale 2 and yaw 90 carry to the child.
    EXPECT_NEAR(cook->localEulerAngles().y, 90.0f, 1e-3f);
    // The local point (0, 0, 1) is scaled by 2 to (0, 0, 2), turned by yaw 90 to (2, 0, 0), then
    // moved by (1, 2, 3) to (3, 2, 3).
    EXPECT_NEAR(glm::distance(cook->TransformPoint(vec3(0, 0, 1)), vec3(3, 2, 3)), 0.0f, 1e-5f);

    // Starting from 1 instead of the loaded 2.5 makes the effect of Scale with argument 2 easy to
    // read: f must end at 2.
    k->f = 1.0f;
    k->onTap.Invoke();
    // The four calls run in file order. Tap and Toggle leave their words in said, Scale changes f,
    // and Note, the last call, adds the final journal line.
    EXPECT_EQ(k->said, (std::vector<std::string>{"tap", "on"}));
    EXPECT_EQ(k->f, 2.0f);
    EXPECT_EQ(Journal().back(), "P.Note:x");
}

TEST_F(SceneFileTest, DumpNamesPathsAndIsRepeatable) {
    fx.Load(kGood, "good.json");
    fx.Step(3);
    const std::string dump = fx.world().Dump();
    const auto doc = nlohmann::json::parse(dump);
    EXPECT_EQ(doc["timeScale"], 1.0);
    // Loading does not advance the counter; the three frames come from Step(3).
    EXPECT_EQ(doc["frame"], 3);
    // The dump lists objects flat, parent before children, so index 1 is the first Pot and index 2
    // the second, although both are nested in the scene file.
    ASSERT_EQ(doc["objects"].size(), 3u);
    const auto& cook = doc["objects"][0];
    EXPECT_EQ(cook["path"], "/Cook");
    EXPECT_EQ(cook["position"], nlohmann::json::parse("[1.0, 2.0, 3.0]"));
    // World scale: the child of local scale 1 is drawn at its parent's 2.
    EXPECT_EQ(cook["scale"], nlohmann::json::parse("[2.0, 2.0, 2.0]"));
    EXPECT_EQ(doc["objects"][1]["scale"], nlohmann::json::parse("[2.0, 2.0, 2.0]"));
    EXPECT_EQ(doc["objects"][2]["path"], "/Cook/Pot#2");
    const auto& f = cook["components"][0]["fields"];
    EXPECT_EQ(cook["components"][0]["type"], "Kitchen");
    EXPECT_EQ(f["obj"], "/Cook/Pot");
    EXPECT_EQ(f["probe"], "/Cook/Pot:Probe");
    EXPECT_EQ(f["mat"], "blue");
    // Enums are dumped by name even when the file gave a number, here 1.
    EXPECT_EQ(f["mood"], "Angry");
    EXPECT_EQ(f["f"], 2.5);
    EXPECT_EQ(f["onTap"][1]["op"], "Toggle");
    EXPECT_EQ(f["onTap"][1]["arg"], true);
    EXPECT_EQ(f["slots"][1]["who"], "/Cook/Pot:Probe");
    EXPECT_EQ(f["probes"][0], nullptr);
    // Six significant digits, so last-bit noise does not show.
    EXPECT_EQ(f["q"][2], 0.707107);
    // The same scene in a second world, stepped equally often, must give the same text, so nothing
    // that differs between runs, such as an address, may enter the dump.
    SceneFixture other;
    other.Load(kGood, "good.json");
    other.Step(3);
    EXPECT_EQ(dump, other.world().Dump());
}

// One bad input and the parts its message must contain. The strings are matched as substrings, so
// a row may leave out the end of a long message.
struct BadFile {
    const char* kind;
    std::string text;                                        // the scene, loaded as "bad.json"
    // Path and text pairs, written before the load so that includes can find them. In the row with
    // two templates, a.json includes b.json, whose buddy field asks for a.json again; the chain is
    // therefore a, b, a, and the error is placed in b.json, where the loop closes.
    std::vector<std::pair<std::string, std::string>> files;  // template files it uses
    // Not always the scene itself: an error inside a template names the template file.
    std::string file;                                        // file the message must name
    // Starts with a space and mostly ends with a colon, so it must match the whole location: "
    // /objects/0:" would not accept /objects/0/include. Rows that give only " 1:" fix the line and
    // leave the column open.
    std::string where;                                       // location in that file
    std::string expected;                                    // what it says was expected
};

// Puts a list inside a list depth times in the ints field. With 100 levels the text goes past the
// limit of 64 and must be refused with a message.
std::string Nested(int depth) {
    return R"({"objects": [{"name": "x", "components": [{"type": "Kitchen", "ints": )" +
           std::string(depth, '[') + std::string(depth, ']') + "}]}]}";
}

// Wraps one field in the smallest scene with a Kitchen, so its error always sits at
// /objects/0/components/0/ plus the field name. The json argument is pasted in raw: text values
// need their own quotes, and invalid JSON such as NaN can be passed too.
std::string Field(const std::string& field, const std::string& json) {
    return R"({"objects": [{"name": "A", "components": [{"type": "Kitchen", ")" + field + "\": " + json +
           "}]}]}";
}

const std::vector<BadFile>& BadFiles() {
    // Number rows fail at two stages. 1e400 is too large even for a double, so reading the text
    // stops at column 68, where the number starts. 1e39 fits a double but exceeds the largest
    // float, about 3.4e38, so the text is read and the error names the field by pointer. The
    // binary row passes its length of 16, because a plain C string would end at its first zero
    // byte.
    static const std::vector<BadFile> rows = {
        {"json syntax",
         "{\n  \"objects\": [\n    {\"name\": \"A\",,}\n  ]\n}",
         {},
         "bad.json",
         " 3:18:",
         "JSON syntax error"},
        {"trailing garbage", R"({"objects": []} x)", {}, "bad.json", " 1:17:", "JSON syntax error"},
        {"empty file", "  \n ", {}, "bad.json", " 1:1:", "empty file (expected a JSON object)"},
        {"binary garbage",
         std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         {},
         "bad.json",
         " 1:1:",
         "JSON syntax error"},
        {"not an object",
         "[1, 2]",
         {},
         "bad.json",
         " /:",
         "expected a JSON object with an \"objects\" array"},
        {"deep nesting", Nested(100), {}, "bad.json", " 1:", "nesting deeper than 64 levels"},
        {"unknown component type",
         R"({"objects": [{"name": "A", "components": [{"type": "Kichen"}]}]})",
         {},
         "bad.json",
         " /objects/0/components/0/type:",
         "unknown component type 'Kichen'"},
        {"record as component",
         R"({"objects": [{"name": "A", "components": [{"type": "Slot"}]}]})",
         {},
         "bad.json",
         " /objects/0/components/0/type:",
         "'Slot' is not a component class"},
        {"unknown field",
         Field("ii", "1"),
         {},
         "bad.json",
         " /objects/0/components/0/ii:",
         "component 'Kitchen' has no field 'ii'"},
        {"unknown object key",
         R"({"objects": [{"name": "A", "compnents": []}]})",
         {},
         "bad.json",
         " /objects/0/compnents:",
         "unknown key 'compnents' (expected name, id"},
        {"unknown record field",
         Field("slots", R"([{"nam": "x"}])"),
         {},
         "bad.json",
         " /objects/0/components/0/slots/0/nam:",
         "record 'Slot' has no field 'nam'"},
        {"wrong type: text for a number",
         Field("f", "\"fast\""),
         {},
         "bad.json",
         " /objects/0/components/0/f:",
         "field 'f' expects a number, got \"fast\""},
        {"wrong type: float for an int",
         Field("i", "1.5"),
         {},
         "bad.json",
         " /objects/0/components/0/i:",
         "field 'i' expects an integer"},
        {"wrong type in a list of records",
         Field("slots", R"([{"count": "two"}])"),
         {},
         "bad.json",
         " /objects/0/components/0/slots/0/count:",
         "field 'count' expects an integer, got \"two\""},
        {"wrong vector size",
         Field("v3", "[1, 2]"),
         {},
         "bad.json",
         " /objects/0/components/0/v3:",
         "expects an array of 3 numbers"},
        {"bad colour",
         Field("col", "\"#GG0000\""),
         {},
         "bad.json",
         " /objects/0/components/0/col:",
         "expects a colour \"#RRGGBB\""},
        {"unknown enum name",
         Field("mood", "\"Furious\""),
         {},
         "bad.json",
         " /objects/0/components/0/mood:",
         "expects one of Calm, Angry, Sleepy (or 0..2), got \"Furious\""},
        {"enum number out of range",
         Field("mood", "3"),
         {},
         "bad.json",
         " /objects/0/components/0/mood:",
         "expects one of Calm, Angry, Sleepy"},
        {"huge integer",
         Field("i", "99999999999"),
         {},
         "bad.json",
         " /objects/0/components/0/i:",
         "expects an integer in [-2147483648, 2147483647], got 99999999999"},
        {"integer beyond 64 bits",
         Field("i", "123456789012345678901234567890"),
         {},
         "bad.json",
         " /objects/0/components/0/i:",
         "expects an integer in [-2147483648, 2147483647]"},
        {"number overflowing a double",
         Field("f", "1e400"),
         {},
         "bad.json",
         " 1:68:",
         "number 1e400 is out of range"},
        {"number overflowing a float",
         Field("f", "1e39"),
         {},
         "bad.json",
         " /objects/0/components/0/f:",
         "expects a finite number a float can hold"},
        {"NaN literal", Field("f", "NaN"), {}, "bad.json", " 1:", "JSON syntax error"},
        {"NaN as text",
         Field("f", "\"NaN\""),
         {},
         "bad.json",
         " /objects/0/components/0/f:",
         "field 'f' expects a number, got \"NaN\""},
        {"dangling reference",
         Field("obj", "\"@nobody\""),
         {},
         "bad.json",
         " /objects/0/components/0/obj:",
         "dangling reference '@nobody': no object or component has id 'nobody'"},
        {"dangling child path",
         R"({"objects": [{"name": "A", "id": "a", "components": [{"type": "Kitchen", "obj": "@a/Lid"}]}]})",
         {},
         "bad.json",
         " /objects/0/components/0/obj:",
         "dangling reference '@a/Lid': 'A' has no child 'Lid'"},
        {"reference of the wrong class",
         R"({"objects": [{"name": "A", "components": [{"type": "Kitchen", "id": "k", "probe": "@k"}]}]})",
         {},
         "bad.json",
         " /objects/0/components/0/probe:",
         "field 'probe' expects a Probe, '@k' is a Kitchen"},
        {"object without the component",
         R"({"objects": [{"name": "A", "id": "a", "components": [{"type": "Kitchen", "probe": "@a"}]}]})",
         {},
         "bad.json",
         " /objects/0/components/0/probe:",
         "dangling reference '@a': 'A' has no Probe"},
        {"not a reference",
         Field("obj", "\"Pot\""),
         {},
         "bad.json",
         " /objects/0/components/0/obj:",
         "expects an object reference (\"@id\""},
        {"duplicate id",
         R"({"objects": [{"name": "A", "id": "a"}, {"name": "B", "id": "a"}]})",
         {},
         "bad.json",
         " /objects/1/id:",
         "duplicate id 'a' (first given at /objects/0)"},
        {"unknown operation",
         R"({"objects": [{"name": "A", "components": [{"type": "Kitchen", "id": "k", "onTap": [{"target": "@k", "op": "Fry"}]}]}]})",
         {},
         "bad.json",
         " /objects/0/components/0/onTap/0/op:",
         "class 'Kitchen' has no operation 'Fry'"},
        {"wrong argument kind",
         Field("onTap", R"([{"instance": "Kitchen", "op": "Add", "arg": "two"}])"),
         {},
         "bad.json",
         " /objects/0/components/0/onTap/0/arg:",
         "operation 'Add' expects an integer argument, got \"two\""},
        {"unknown instance class",
         Field("onTap", R"([{"instance": "Kettle", "op": "Add"}])"),
         {},
         "bad.json",
         " /objects/0/components/0/onTap/0/instance:",
         "unknown class 'Kettle'"},
        {"missing asset",
         Field("mat", "\"gold\""),
         {},
         "bad.json",
         " /objects/0/components/0/mat:",
         "unknown material 'gold'"},
        {"missing template file",
         R"({"objects": [{"name": "A", "include": "templates/nope.json"}]})",
         {},
         "bad.json",
         " /objects/0/include:",
         "template file 'templates/nope.json' not found"},
        {"template including itself",
         R"({"objects": [{"name": "A", "include": "templates/self.json"}]})",
         {{"templates/self.json", R"({"name": "S", "children": [{"include": "templates/self.json"}]})"}},
         "templates/self.json",
         " /children/0/include:",
         "template 'templates/self.json' includes itself (templates/self.json -> templates/self.json)"},
        {"templates including each other",
         R"({"objects": [{"name": "A", "include": "templates/a.json"}]})",
         {{"templates/a.json", R"({"name": "TA", "include": "templates/b.json"})"},
          {"templates/b.json",
           R"({"name": "TB", "components": [{"type": "Probe", "buddy": {"template": "templates/a.json"}}]})"}},
         "templates/b.json",
         " /components/0/buddy/template:",
         "template 'templates/a.json' includes itself (templates/a.json -> templates/b.json -> "
         "templates/a.json)"},
        {"bad template file",
         R"({"objects": [{"name": "A", "include": "templates/broken.json"}]})",
         {{"templates/broken.json", R"({"name": "T", "components": [{"type": "Kitchen", "b": 1}]})"}},
         "templates/broken.json",
         " /components/0/b:",
         "field 'b' expects true or false, got 1 (used by scene 'bad.json' /objects/0/include)"},
    };
    return rows;
}

class BadSceneFileTest : public ::testing::TestWithParam<BadFile> {};

// Runs once for each row of the table, with a new fixture each time.
TEST_P(BadSceneFileTest, StopsWithOneMessageAndLeavesNothing) {
    RegisterMaterials();
    Journal().clear();
    const BadFile& row = GetParam();
    SceneFixture fx;
    for (const auto& [path, text] : row.files) fx.WriteFile(path, text);
    // An object that was there before the load, to show that a failed load neither removes nor
    // replaces what the world already had.
    Object* before = fx.world().CreateObject("Before");
    // LoadError returns the message as text; an empty string means the load went through, which is
    // a failure here.
    const std::string msg = fx.LoadError(row.text, "bad.json");
    ASSERT_FALSE(msg.empty()) << "loaded without error";
    // rfind with position 0 can match only at the very start, so this tests that the message
    // begins with the file name.
    EXPECT_EQ(msg.rfind("scene '" + row.file + "'", 0), 0u) << msg;
    // The location must follow the quoted file name directly, as in 'bad.json' /objects/1/id:, so
    // a right location given for the wrong file does not pass.
    EXPECT_NE(msg.find("'" + row.file + "'" + row.where), std::string::npos) << msg;
    EXPECT_NE(msg.find(row.expected), std::string::npos) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    // Nothing half-built: the scene is as it was, nobody woke.
    ASSERT_EQ(fx.world().roots().size(), 1u);
    EXPECT_EQ(fx.world().roots()[0], before);
    EXPECT_TRUE(Journal().empty());
    // A behaviour that was created but not yet woken would write to the journal during this frame.
    fx.Step();
    EXPECT_TRUE(Journal().empty());
}

// The last argument turns each row's kind into a test name. GoogleTest accepts only letters,
// digits and underscores there, so "json syntax" becomes json_syntax. Names must also be unique:
// two kinds that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Table, BadSceneFileTest, ::testing::ValuesIn(BadFiles()), [](const auto& info) {
    std::string n = info.param.kind;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST_F(SceneFileTest, MissingSceneFileNamesItsPath) {
    try {
        // The file was never written, so the error must come from reading it, and it names the
        // path as the caller gave it.
        LoadSceneFile(fx.world(), "scenes/absent.json");
        FAIL() << "no error";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("scene 'scenes/absent.json': cannot read file"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(SceneFileTest, SceneListErrorsNameTheEntry) {
    // The first entry is valid and the second is a number, so the error must point at index 1.
    fx.WriteFile("scenes.json", R"({"scenes": ["a.json", 3]})");
    try {
        fx.world().LoadSceneList();
        FAIL() << "no error";
    } catch (const SceneError& e) {
        // The whole message is compared here, not a part of it, so a change of wording breaks this
        // test.
        EXPECT_STREQ(e.what(), "scene list 'scenes.json' /scenes/1: expected a file path string");
    }
    // Although a.json was a valid entry, it must not be kept: index 0 has to be refused after the
    // failed load.
    EXPECT_THROW(fx.world().LoadSceneNow(0), SceneError);  // the list stayed empty
}

}  // namespace
}  // namespace munch::test
