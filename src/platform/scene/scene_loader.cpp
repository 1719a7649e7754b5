// Scene and template files. Two phases: Build makes every object and component detached and
// records each "@id" reference; Resolve then points them at their targets. Only a file that got
// through both is handed to the world (CommitScene); on any error the Loader's destructor frees
// what it built. Nesting is checked on the raw text first, so a hostile file cannot overflow the
// parser's stack; templates being loaded are kept on a stack so a file that includes itself stops.
// Each load (a scene or a template, with everything it includes) has a budget of include depth,
// objects created and bytes read, so no file can make the loader recurse, copy or read without end;
// paths written in content files must stay inside the content folder.
#include "platform/scene/scene_loader.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "platform/scene/component.h"
#include "platform/scene/json_doc.h"
#include "platform/scene/scene_internal.h"
#include "platform/scene/world.h"
#include "platform/scene/world_internal.h"

namespace munch {

using json = JsonValue;

namespace detail {

// Reads the file whole, with no load budget; ReadWithinBudget is the counterpart for content
// files. The error_code overload makes a missing path come back as false instead of an exception.
bool ReadTextFile(const std::string& path, std::string& out) {
    std::error_code ec;
    // A folder or device is turned away here, because on some platforms opening a folder as a
    // stream succeeds and fails only on reading.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // Binary mode keeps the bytes as they are on disk, with no line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Only joins paths: an absolute path, or a world without a content folder, gives the input back
// unchanged. Whether a path stays inside the folder is decided by ContentPathProblem, which
// UseTemplate calls before it gets here.
std::string ContentPath(const World& world, const std::string& relative) {
    const std::filesystem::path p(relative);
    if (p.is_absolute() || world.options().contentDir.empty()) return relative;
    return (std::filesystem::path(world.options().contentDir) / p).string();
}

}  // namespace detail

namespace {

// Deepest run of open brackets and braces CheckNesting accepts, arrays and objects counted
// together: the 64th open one passes, the 65th fails.
constexpr int kMaxNesting = 64;

// Template files being loaded right now, outermost first (for cycle messages).
thread_local std::vector<std::string> t_loading;

// Limits for loads still to come. BudgetScope copies them when a load opens, so a change leaves a
// load already in progress on its old limits.
SceneLoadLimits g_limits;

// The budget of the load in progress on this thread: the outermost load opens it, the template
// loads it causes share it.
struct Budget {
    // Running totals against a private copy of the limits; both counters only grow while the load
    // lasts.
    SceneLoadLimits limits;
    size_t objects = 0;
    size_t bytes = 0;
};
// Null between loads. ReadWithinBudget and Charge dereference it without a check, so each entry
// point that can reach them must hold a BudgetScope first.
thread_local Budget* t_budget = nullptr;

// Opens the thread's budget if none is open and closes it again on scope exit, also when an
// exception passes. Nested scopes do nothing, which is how a scene and the templates it pulls in
// add up in one count.
class BudgetScope {
  public:
    BudgetScope() {
        // A load is already running on this thread: own_ stays empty, and the destructor then
        // leaves the outer budget alone.
        if (t_budget != nullptr) return;
        own_.emplace();
        own_->limits = g_limits;
        // The pointer refers into own_, so it is valid exactly as long as this outermost scope
        // lives.
        t_budget = &*own_;
    }
    ~BudgetScope() {
        if (own_) t_budget = nullptr;
    }
    // A copy would hold a budget of its own and clear t_budget when it ended, while the first
    // scope was still in use.
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

  private:
    std::optional<Budget> own_;
};

// A limit reached. It passes through the enclosing template loads unchanged (no "used by" added at
// each level), so the message stays one short line however deep the limit was met.
class SceneLimitError : public SceneError {
  public:
    using SceneError::SceneError;
};

// Declared early because the limit messages below need it before its definition.
std::string OneLine(const std::string& text);

// "(in the load of 'scenes/level.json')": the file whose load met the limit.
std::string InLoadOf() {
    // Empty while no file is on the stack, as when the scene file itself is being read:
    // PrepareSceneFile reads it before PrepareSceneText pushes its name, and the message names
    // that file anyway.
    return t_loading.empty() ? std::string() : " (in the load of '" + t_loading.front() + "')";
}

// Whole multiples of 2^20 are written in MiB, others as plain bytes, so the number is never
// rounded: 3145728 gives "3 MiB", 3145729 gives "3145729 bytes".
std::string MiB(size_t bytes) {
    return bytes % (size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                          : std::to_string(bytes) + " bytes";
}

// Reads a content file within what is left of the load's byte budget; false when it cannot be read.
// The size is checked before anything is read, and the read itself stops at the budget (a file that
// grows, or a device that reads without end).
bool ReadWithinBudget(const std::string& full, const std::string& name, std::string& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) return false;
    Budget& b = *t_budget;
    // The comparison keeps the unsigned subtraction from wrapping. With a limit of 100 bytes and
    // 70 used, 30 are left: a file of 30 bytes passes, one of 31 throws.
    const size_t left = b.bytes < b.limits.bytes ? b.limits.bytes - b.bytes : 0;
    // Builds the exception without throwing it, so the size check and the read loop report the
    // same message.
    auto over = [&] {
        return SceneLimitError(OneLine("scene '" + name + "': reading it takes the load past " +
                                       MiB(b.limits.bytes) + " of content files (expected less" +
                                       " in one load)" + InLoadOf()));
    };
    const auto size = std::filesystem::file_size(full, ec);
    // A size that cannot be found is no error here; the loop below still enforces the budget.
    if (!ec && size > left) throw over();
    std::ifstream in(full, std::ios::binary);
    if (!in) return false;
    out.clear();
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        // The last read usually comes up short and ends the stream, but its bytes still count:
        // gcount says how many arrived, and zero is harmless.
        const size_t got = static_cast<size_t>(in.gcount());
        // Checked before the append, so `out` never grows past what is left.
        if (out.size() + got > left) throw over();
        out.append(chunk, got);
    }
    // Charged only after a complete read; a file that cannot be opened costs nothing.
    b.bytes += out.size();
    return true;
}

// Keeps t_loading a true stack: the name is popped on return and on exception alike, so a failed
// load leaves no stale entry that a later load would take for a cycle.
struct LoadingGuard {
    explicit LoadingGuard(const std::string& file) { t_loading.push_back(file); }
    ~LoadingGuard() { t_loading.pop_back(); }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;
};

// One spelling per file, worked out on the text alone: "a/./b/../x.json" becomes "a/x.json". The
// cycle check and the template lookup compare these keys, so each path has to pass through here
// first.
std::string NormalKey(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().generic_string();
}

// A message is one line whatever a hostile file's names hold: control bytes are written as \xNN.
std::string OneLine(const std::string& text) {
    // Worked example: a line feed, byte 0x0a, has high half 0 and low half 10, so it comes out as
    // the four characters \x0a.
    std::string out;
    out.reserve(text.size());
    // The bytes must be unsigned. As signed chars, the bytes of non-ASCII UTF-8 text would be
    // negative, fall below 0x20 and be escaped too.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Escapes a key for use in a JSON Pointer path, where '/' separates the steps and '~' starts an
// escape: "a/b~c" becomes "a~1b~0c". One pass over the input means a '~' it has written is not
// escaped again.
std::string Escape(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

// Shows the offending value in a message, kept short: text over 48 characters is cut to 45 plus
// "...", 48 in total.
std::string Got(const json& v) {
    std::string s = v.dump(64);
    if (s.size() > 48) s = s.substr(0, 45) + "...";
    return s;
}

// Turns a byte offset into "line:column" for errors found before there is a parsed document to
// give a path into.
std::string LineColText(const std::string& text, size_t offset) {
    const TextPosition p = TextPositionAt(text, offset);
    return std::to_string(p.line) + ":" + std::to_string(p.column);
}

// Builds one file, once. Scene or Template runs the steps in a fixed order: parse, build, resolve
// references, check rules, then the behaviours' own checks. Raw pointers in the working lists
// point into objects owned by built_, so built_ must not give them up before those steps are done.
class Loader {
  public:
    Loader(World& world, std::string file, std::string text)
        : world_(world), file_(std::move(file)), text_(std::move(text)) {}

    // A scene: { "objects": [...] }.
    detail::PreparedScene Scene() {
        // The reference points into doc_, a member, and so holds for the whole build.
        const json& doc = Parse();
        if (!doc.is_object()) Fail("", "expected a JSON object with an \"objects\" array, got " + Got(doc));
        for (const auto& [key, value] : doc.items())
            if (key != "objects")
                Fail("/" + Escape(key),
                     "unknown key '" + std::string(key) + "' (a scene holds only \"objects\")");
        // Both the missing key and a wrong type are errors, while an empty array is a valid scene
        // with no roots.
        const json* objs = doc.find("objects");
        if (objs == nullptr) Fail("", "missing \"objects\" (expected an array of objects)");
        if (!objs->is_array()) Fail("/objects", "expected an array of objects, got " + Got(*objs));
        detail::PreparedScene out;
        out.file = file_;
        for (size_t i = 0; i < objs->size(); ++i)
            out.roots.push_back(BuildObject((*objs)[i], "/objects/" + std::to_string(i), nullptr));
        // References wait until each root is built, so an object may refer to one that comes later
        // in the file. The rule checks must follow, since a required reference is still unset
        // until it is resolved.
        Resolve();
        CheckRules();
        CheckNeededClasses();
        ValidateBehaviours();
        // Moved out last: CheckNeededClasses walks built_, and an exception from any step above
        // leaves the objects with the Loader, which frees them.
        out.objects = std::move(built_);
        return out;
    }

    // A template: one object. Returns its root; the objects move to `out`.
    Object* Template(std::vector<std::unique_ptr<Object>>& out) {
        // Same steps as Scene, but without CheckNeededClasses: a template has no scene around it
        // yet. When a scene includes it, the copies land in that scene's built_ and are checked
        // there.
        const json& doc = Parse();
        if (!doc.is_object())
            Fail("", "expected a JSON object (a template holds one object), got " + Got(doc));
        // The empty path stands for the document root; Fail prints it as "/".
        Object* root = BuildObject(doc, "", nullptr);
        Resolve();
        CheckRules();
        ValidateBehaviours();
        // From here the caller owns the objects. The root pointer stays good, because moving the
        // unique_ptrs does not move the objects.
        out = std::move(built_);
        return root;
    }

  private:
    // Reports an error by its path in the document, such as "/objects/2/scale". Being noreturn, it
    // lets callers use a value right after the check and end a switch case without a break.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw SceneError(
            OneLine("scene '" + file_ + "' " + (where.empty() ? std::string("/") : where) + ": " + what));
    }
    // For errors in the raw text, where there is no path yet: gives the line and column of a byte
    // offset instead.
    [[noreturn]] void FailAt(size_t offset, const std::string& what) const {
        throw SceneError(OneLine("scene '" + file_ + "' " + LineColText(text_, offset) + ": " + what));
    }

    // Counts open brackets over the raw text in one loop, without recursion, so its own stack use
    // does not depend on the input. Brackets inside strings are skipped; whether the brackets
    // match is left to the parser.
    void CheckNesting() const {
        int depth = 0;
        bool inString = false, escaped = false;
        for (size_t i = 0; i < text_.size(); ++i) {
            const char c = text_[i];
            if (inString) {
                if (escaped) {
                    // An escape covers exactly one character. In a string that ends with two
                    // backslashes the second one is consumed here, so the quote after it does
                    // close the string.
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    inString = false;
                }
                continue;
            }
            if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                // Fails at the bracket that goes one too deep, so the position in the message is
                // that of the first excess level.
                if (++depth > kMaxNesting)
                    FailAt(i, "nesting deeper than " + std::to_string(kMaxNesting) +
                                  " levels (expected a flatter file)");
            } else if (c == ']' || c == '}') {
                // May go below zero on text with stray closing brackets; that is malformed JSON,
                // and the parser reports it.
                --depth;
            }
        }
    }

    // Returns the document root or throws. The checks run from cheap to costly, and the nesting
    // check has to come before doc_.Parse, whose recursion it bounds.
    const json& Parse() {
        size_t first = 0;
        while (first < text_.size() && std::isspace(static_cast<unsigned char>(text_[first]))) ++first;
        // A file of nothing but white space counts as empty too.
        if (first == text_.size()) FailAt(0, "empty file (expected a JSON object)");
        CheckNesting();
        JsonError e;
        if (doc_.Parse(text_, e)) return doc_.root();
        // Split off from syntax errors because the text is valid JSON here: the number is well
        // formed, but its value cannot be held.
        if (e.kind == JsonError::NumberOutOfRange)
            FailAt(e.offset, "number " + e.message + " is out of range (expected a number a float can hold)");
        FailAt(e.offset, "JSON syntax error: " + e.message);
    }

    // --- objects ---

    void AddId(const std::string& id, Object* o, Component* c, const std::string& where) {
        // Objects and components share one set of ids, so the two cannot use the same one.
        // try_emplace leaves the first entry in place on a duplicate, which lets the message say
        // where it was given.
        auto [it, fresh] = ids_.try_emplace(id, Id{o, c, where});
        if (!fresh)
            Fail(where + "/id", "duplicate id '" + id + "' (first given at " +
                                    (it->second.where.empty() ? "/" : it->second.where) + ")");
    }

    // Returns the world's own template object, not a copy. The path is checked first, then the
    // cycle, then the file: a cycle must be caught before LoadTemplate, since that template is
    // still being built.
    Object* UseTemplate(const std::string& path, const std::string& where) {
        if (const std::string problem = ContentPathProblem(path); !problem.empty())
            Fail(where,
                 "template path '" + path + "' " + problem + " (expected a path inside the content folder)");
        // The same normal form that LoadingGuard pushes, so differently written paths to one file
        // still match.
        const std::string key = NormalKey(path);
        // Looks through the files in progress. With the stack level, a, b and b including a, the
        // match is at a and the chain reads "a -> b -> a"; the level is left out as it is not part
        // of the loop.
        for (size_t i = 0; i < t_loading.size(); ++i) {
            if (t_loading[i] == key) {
                std::string chain;
                for (size_t k = i; k < t_loading.size(); ++k) chain += t_loading[k] + " -> ";
                Fail(where, "template '" + key + "' includes itself (" + chain + key + ")");
            }
        }
        // Existence is a look at the folder, not a read: the template's one read is its load.
        std::error_code ec;
        // Checked apart from the load so that a missing file gets its own message, naming the
        // place that asked for it.
        if (!std::filesystem::is_regular_file(detail::ContentPath(world_, key), ec)) {
            // Loaded templates stay cached even if their file is gone; only a miss is an error.
            try {
                return world_.LoadTemplate(key);
            } catch (const SceneLimitError&) {
                // Must stand before the SceneError handler: SceneLimitError derives from it and
                // would otherwise be reported as a missing file.
                throw;
            } catch (const SceneError&) {
                Fail(where, "template file '" + key + "' not found (looked for '" +
                                detail::ContentPath(world_, key) + "')");
            }
        }
        // On the way out each enclosing file adds its own "(used by scene ...)", so the message
        // ends up listing the path from the faulty template to the outermost file. A limit error
        // skips this.
        try {
            return world_.LoadTemplate(key);
        } catch (const SceneLimitError&) {
            throw;
        } catch (const SceneError& e) {
            throw SceneError(std::string(e.what()) + " (used by scene '" + file_ + "' " + where + ")");
        }
    }

    // Objects this load created so far, against its budget.
    void Charge(size_t created, const std::string& where) {
        // Called after the objects exist, so the count can overshoot by one template copy before
        // the load stops. With a limit of 10 and 8 created, an include that copies 3 gives 11 and
        // throws.
        Budget& b = *t_budget;
        // A template's objects count when the template itself is built in this load, and again for
        // each copy made of it.
        b.objects += created;
        if (b.objects > b.limits.objects)
            throw SceneLimitError(OneLine("scene '" + file_ + "' " +
                                          (where.empty() ? std::string("/") : where) +
                                          ": the load creates more than " + std::to_string(b.limits.objects) +
                                          " objects (expected fewer: templates that include a template "
                                          "several times multiply its objects)" +
                                          InLoadOf()));
    }

    // Builds one object with its components and, by recursion, its children; CheckNesting has
    // already bounded how deep that goes. The object joins its parent before its fields are read.
    // Errors throw, and what was built so far stays in built_ to be freed.
    Object* BuildObject(const json& j, const std::string& where, Object* parent) {
        if (!j.is_object()) Fail(where, "expected an object ({\"name\": ...}), got " + Got(j));
        // Unknown keys are refused before anything is built, so a misspelled key gives an error
        // instead of being dropped in silence.
        for (const auto& [key, value] : j.items()) {
            static const char* const keys[] = {"name",       "id",       "tag",      "active",
                                               "keepOnLoad", "position", "rotation", "scale",
                                               "components", "children", "include"};
            bool known = false;
            for (const char* k : keys) known |= key == k;
            if (!known)
                Fail(where + "/" + Escape(key), "unknown key '" + std::string(key) +
                                                    "' (expected name, id, tag, active, keepOnLoad, "
                                                    "position, rotation, scale, components, "
                                                    "children or include)");
        }
        Object* o;
        // An include can add many objects at once, so the charge is the growth of built_, not one.
        const size_t createdBefore = built_.size();
        if (const json* inc = j.find("include")) {
            if (!inc->is_string())
                Fail(where + "/include", "expected a template file path, got " + Got(*inc));
            // The template comes from the world and stays untouched; the copy is what the keys
            // below change. Name, tag, position and so on replace the copied values, while
            // "components" and "children" add to what the copy already has.
            const Object* tmpl = UseTemplate(inc->str(), where + "/include");
            detail::CopyMap map;
            o = detail::CopyTreeDetached(world_, *tmpl, built_, map);
        } else {
            // The starting name, kept when the file gives none.
            built_.push_back(detail::Internals(world_).NewObject("Object"));
            o = built_.back().get();
        }
        Charge(built_.size() - createdBefore, where);
        // For an include only the root of the copy is entered. CheckNeededClasses climbs from a
        // copied child to this entry to find a place in the file.
        objectWhere_[o] = where;
        if (parent != nullptr) o->SetParent(parent, false);

        // These two lookups return null for an absent key, which keeps the default or the
        // template's value. A key that is present with the wrong type is an error, null included.
        auto str = [&](const char* key) -> const json* {
            const json* it = j.find(key);
            if (it == nullptr) return nullptr;
            if (!it->is_string())
                Fail(where + "/" + key, std::string("'") + key + "' expects a string, got " + Got(*it));
            return it;
        };
        auto flag = [&](const char* key) -> const json* {
            const json* it = j.find(key);
            if (it == nullptr) return nullptr;
            if (!it->is_boolean())
                Fail(where + "/" + key, std::string("'") + key + "' expects true or false, got " + Got(*it));
            return it;
        };
        if (const json* s = str("name")) o->setName(s->str());
        if (const json* s = str("tag")) o->setTag(s->str());
        // Entered without a component, so "@id" finds the object alone. Ids given inside an
        // included template are not entered: they belong to that file's own load.
        if (const json* s = str("id")) AddId(s->str(), o, nullptr, where);
        if (const json* b = flag("active")) o->SetActive(b->boolean());
        if (const json* b = flag("keepOnLoad")) o->setKeepOnLoad(b->boolean());
        if (const json* it = j.find("position"))
            o->setLocalPosition(Vec<3>(*it, where + "/position", "'position'"));
        if (const json* it = j.find("rotation"))
            o->setLocalRotation(Rotation(*it, where + "/rotation", "'rotation'"));
        if (const json* it = j.find("scale")) {
            // One number scales all three axes alike: 2 gives (2, 2, 2).
            const vec3 s = it->is_number() ? vec3(Number(*it, where + "/scale", "'scale'"))
                                           : Vec<3>(*it, where + "/scale", "'scale'");
            // Zero flattens an object and its volumes for good; a negative scale turns it inside out.
            if (!(s.x > 0.0f && s.y > 0.0f && s.z > 0.0f))
                Fail(where + "/scale", "'scale' expects numbers > 0, got " + Got(*it));
            o->setLocalScale(s);
        }
        // null stands for "none" in the two optional arrays, as JSON writers often emit it.
        if (const json* it = j.find("components"); it != nullptr && !it->is_null()) {
            // The null case was handled in the condition above, so what remains has to be an
            // array.
            if (!it->is_array())
                Fail(where + "/components", "expected an array of components, got " + Got(*it));
            for (size_t i = 0; i < it->size(); ++i)
                BuildComponent(*o, (*it)[i], where + "/components/" + std::to_string(i));
        }
        if (const json* it = j.find("children"); it != nullptr && !it->is_null()) {
            if (!it->is_array()) Fail(where + "/children", "expected an array of objects, got " + Got(*it));
            for (size_t i = 0; i < it->size(); ++i)
                BuildObject((*it)[i], where + "/children/" + std::to_string(i), o);
        }
        return o;
    }

    // Creates the component by its registered name, attaches it and sets its fields. "type" is
    // looked up ahead of the loop because the fields cannot be found without the class; fields the
    // file leaves out keep the values the constructor gave them.
    void BuildComponent(Object& o, const json& j, const std::string& where) {
        if (!j.is_object()) Fail(where, "expected a component object ({\"type\": ...}), got " + Got(j));
        const json* ty = j.find("type");
        if (ty == nullptr || !ty->is_string())
            Fail(where + (ty == nullptr ? "" : "/type"), "expected \"type\": the name of a component class");
        const std::string typeName = ty->str();
        const TypeInfo* type = FindType(typeName);
        if (type == nullptr) Fail(where + "/type", "unknown component type '" + typeName + "'");
        // Records and abstract classes are registered too but have no createComponent, so they are
        // refused before the call.
        if (type->isRecord || !type->createComponent)
            Fail(where + "/type", "'" + typeName + "' is not a component class that can be created");
        // The object takes ownership. OnComponentAdded is not called here; CommitScene does that
        // once the whole file has proved good.
        Component* c = detail::Internals(world_).AttachQuiet(
            o, std::unique_ptr<Component>(type->createComponent()), type);
        // Kept apart for ValidateBehaviours, which must wait for references that are still
        // unresolved here.
        if (auto* b = dynamic_cast<Behaviour*>(c)) builtBehaviours_.push_back({b, where});
        builtComponents_.push_back({c, where});
        for (const auto& [name, value] : j.items()) {
            const std::string_view key = name;
            const json* it = value;
            // Already used above to find the class.
            if (key == "type") continue;
            auto at = [&] { return where + "/" + Escape(key); };  // only for a message or a reference
            if (key == "id") {
                if (!it->is_string()) Fail(at(), "'id' expects a string, got " + Got(*it));
                // Entered with its object as well, so "@id" of a component also works where an
                // object is expected.
                AddId(it->str(), &o, c, where);
                continue;
            }
            if (key == "enabled") {
                if (!it->is_boolean()) Fail(at(), "'enabled' expects true or false, got " + Got(*it));
                c->setEnabled(it->boolean());
                continue;
            }
            const FieldInfo* f = type->FindField(key);
            if (f == nullptr)
                Fail(at(), "component '" + typeName + "' has no field '" + std::string(key) + "'");
            // Well-formed floats, vectors and bools finish here. Anything else goes on to
            // ReadValue, the one that builds the path strings and reports errors.
            if (ReadPlain(*f, f->access(c), *it)) continue;
            ReadValue(*f, f->access(c), *it, at(), f->name);
        }
    }

    // The registry's field rules (required references, list sizes, number ranges) of every component
    // this file declares, once every reference is resolved. Components copied from a template were
    // checked when the template loaded.
    void CheckRules() {
        // Each component is its own owner at the top level; nested records are checked by the
        // overload below. Components of an unregistered class have no rules to check.
        for (const auto& [c, where] : builtComponents_) {
            const TypeInfo* t = c->typeInfo();
            if (t != nullptr) CheckRules(*t, c, where, *c);
        }
        // Checked once; the raw pointers are dropped before the objects are handed over.
        builtComponents_.clear();
    }
    // Paths and names are put together only for a failure or a record's own fields.
    void CheckRules(const TypeInfo& type, void* owner, const std::string& where, const Component& c) {
        // Covers inherited fields too, base class first. `owner` is the component or a record
        // inside it, while `c` stays the component throughout, so a message about a nested record
        // still names the component and its object.
        std::vector<const FieldInfo*> fields;
        type.AllFields(fields);
        for (const FieldInfo* f : fields) {
            void* v = f->access(owner);
            std::string got;
            if (!KeepsRule(*f, v, &got))
                Fail(where + "/" + Escape(f->name), "field '" + f->name + "' of " + c.typeInfo()->name +
                                                        " on '" + c.object()->name() + "' expects " +
                                                        RuleExpectation(*f) + ", got " + got);
            // Records, alone or in lists, carry rules of their own fields.
            const FieldInfo* inner = f->kind == FieldKind::List ? f->element.get() : f;
            // Goes on only for a record or a list whose elements are records; a list of lists is
            // not followed further.
            if (inner == nullptr || inner->kind != FieldKind::Record || !inner->targetType) continue;
            const TypeInfo* rt = inner->targetType();
            if (rt == nullptr) continue;
            const std::string at = where + "/" + Escape(f->name);
            if (f->kind == FieldKind::Record) {
                // The record's own address becomes the owner, and the path grows with it.
                CheckRules(*rt, v, at, c);
            } else {
                // Each entry gets its index in the path, so entry 2 of a list field "skins" is
                // reported under ".../skins/2/<field>".
                for (size_t i = 0; i < f->listSize(v); ++i)
                    CheckRules(*rt, f->listAt(v, i), at + "/" + std::to_string(i), c);
            }
        }
    }

    // Classes the scene's components need beside them (the monsters, a level manager): in this file,
    // or in objects that stay in the world through this load.
    void CheckNeededClasses() {
        // Class and component of everything that will be in the world after the load. It serves
        // twice: for who needs something and for who provides it.
        std::vector<std::pair<const TypeInfo*, Component*>> present;
        auto note = [&](Object& o) {
            for (const auto& c : o.components())
                if (c->typeInfo() != nullptr) present.push_back({c->typeInfo(), c.get()});
        };
        // This file's objects, the copies made from templates among them.
        for (const auto& o : built_) note(*o);
        bool needs = false;
        for (const auto& [t, c] : present) needs |= !t->needsInScene.empty();
        // Saves the walk over the world when no component of this file needs another.
        if (!needs) return;
        world_.ForEachObject([&](Object& o) {
            // Whether an object stays is decided at the top of its tree, so the flag is read from
            // the root and not from the object itself.
            const Object* r = &o;
            while (r->parent() != nullptr) r = r->parent();
            if (!replacesScene_ || r->keepOnLoad()) note(o);
        });
        // Components already in the world are checked along with the new ones, so a kept object
        // whose needed class would go away with the old scene also fails the load.
        for (const auto& [t, c] : present) {
            for (const auto& needed : t->needsInScene) {
                const TypeInfo* n = needed();
                if (n == nullptr) continue;
                bool found = false;
                // A class derived from the needed one satisfies the need as well.
                for (size_t k = 0; k < present.size() && !found; ++k) found = present[k].first->IsA(*n);
                if (found) continue;
                std::string where;
                // Climbs to the nearest ancestor the file declares, for copied children that have
                // no path of their own. A component from outside the file finds none, and Fail
                // then prints "/".
                for (const Object* o = c->object(); o != nullptr && where.empty(); o = o->parent())
                    if (auto it = objectWhere_.find(o); it != objectWhere_.end()) where = it->second;
                Fail(where, "component '" + t->name + "' on '" + c->object()->name() + "' needs a " +
                                n->name + " in the scene (expected one in this file)");
            }
        }
    }

    // Behaviours' own checks, once every field and reference of the file is set.
    void ValidateBehaviours() {
        // Validate returns null when all is well, otherwise the text of the problem. Only
        // behaviours this file declares are listed; those copied from a template were validated
        // when it loaded.
        for (const auto& [b, where] : builtBehaviours_)
            if (const char* problem = b->Validate())
                Fail(where,
                     "component '" + b->typeInfo()->name + "' on '" + b->object()->name() + "': " + problem);
        builtBehaviours_.clear();
    }

    // --- values ---

    // A well-formed number in a float's range, as Number() reads it; false for anything else.
    static bool PlainNumber(const json& v, float& out) {
        // Writes `out` only on success. The range check must come before the cast: 1e39 is a
        // finite double but lies outside a float, and converting it would be undefined.
        if (!v.is_number()) return false;
        const double d = v.number();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) return false;
        out = static_cast<float>(d);
        return true;
    }
    // Reads into a local and copies at the end, so a bad third number does not leave the first two
    // written.
    template <int N>
    static bool PlainVec(const json& v, glm::vec<N, float>& out) {
        if (!v.is_array() || v.size() != N) return false;
        glm::vec<N, float> r(0.0f);
        for (int i = 0; i < N; ++i)
            if (!PlainNumber(v[static_cast<size_t>(i)], r[i])) return false;
        out = r;
        return true;
    }
    // A float, vector or bool field (or a list of them) whose value is well formed, read as ReadValue
    // reads it but without the paths and names a failure would need; false leaves dst untouched
    // (a list may be resized) for ReadValue, which then says what is wrong.
    bool ReadPlain(const FieldInfo& f, void* dst, const json& v) {
        // Each case accepts exactly what ReadValue accepts for that kind. The two must be changed
        // together, or a value would be judged differently depending on the path it took.
        switch (f.kind) {
            case FieldKind::Float:
                return PlainNumber(v, *static_cast<float*>(dst));
            case FieldKind::Vec2:
                return PlainVec<2>(v, *static_cast<vec2*>(dst));
            case FieldKind::Vec3:
                return PlainVec<3>(v, *static_cast<vec3*>(dst));
            case FieldKind::Vec4:
                return PlainVec<4>(v, *static_cast<vec4*>(dst));
            case FieldKind::Bool:
                if (!v.is_boolean()) return false;
                *static_cast<bool*>(dst) = v.boolean();
                return true;
            // The other kinds go to ReadValue, such as Int with its range messages and Color,
            // which may also be a hex string.
            default:
                return false;
        }
    }

    // The reporting twin of PlainNumber, with the same conditions but an exception in place of
    // false.
    float Number(const json& v, const std::string& at, const std::string& what) {
        if (!v.is_number()) Fail(at, what + " expects a number, got " + Got(v));
        const double d = v.number();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX))
            Fail(at, what + " expects a finite number a float can hold, got " + Got(v));
        return static_cast<float>(d);
    }

    // Tries the quiet check first and calls Number just for the entry that failed it, so the path
    // with the index is put together only when an error will be thrown. The length must be exactly
    // N.
    template <int N>
    glm::vec<N, float> Vec(const json& v, const std::string& at, const std::string& what) {
        if (!v.is_array() || v.size() != N)
            Fail(at, what + " expects an array of " + std::to_string(N) + " numbers, got " + Got(v));
        glm::vec<N, float> out(0.0f);
        for (int i = 0; i < N; ++i)
            if (!PlainNumber(v[static_cast<size_t>(i)], out[i]))
                out[i] = Number(v[static_cast<size_t>(i)], at + "/" + std::to_string(i), what);
        return out;
    }

    // Tells the two forms apart by length: four numbers are a quaternion, three are Euler angles
    // in degrees.
    quat Rotation(const json& v, const std::string& at, const std::string& what) {
        if (v.is_array() && v.size() == 4) {
            const vec4 q = Vec<4>(v, at, what);
            // The file order is x, y, z, w, but the glm constructor takes w first. [0, 0, 0, 2]
            // becomes quat(2, 0, 0, 0), which normalises to the identity.
            const quat r(q.w, q.x, q.y, q.z);
            // A quaternion of nearly zero length has no direction, and normalising it would divide
            // by almost nothing. Other lengths are accepted and scaled to 1.
            if (glm::length(q) < 1e-6f) Fail(at, what + " expects a non-zero quaternion [x, y, z, w]");
            return glm::normalize(r);
        }
        if (!v.is_array() || v.size() != 3)
            Fail(at, what +
                         " expects Euler angles in degrees [x, y, z] (or a quaternion [x, y, z, w]), got " +
                         Got(v));
        return EulerToQuat(Vec<3>(v, at, what));
    }

    // Hex strings give components from 0 to 1; numbers in an array are taken as written, without
    // clamping.
    Color ReadColor(const json& v, const std::string& at, const std::string& what) {
        if (v.is_string()) {
            const std::string_view s = v.text();
            auto hex = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                return -1;
            };
            // The length test also guards the loop: after '#' there are 6 or 8 characters, so each
            // pair has both its digits.
            bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
            Color c(0, 0, 0, 1);
            // Takes two digits per component. "#FF8000" gives 255/255 = 1, 128/255 = about 0.502
            // and 0; its length stops the loop after three pairs, so alpha keeps the 1 set above.
            for (size_t k = 0; ok && 1 + 2 * k < s.size(); ++k) {
                const int hi = hex(s[1 + 2 * k]), lo = hex(s[2 + 2 * k]);
                ok = hi >= 0 && lo >= 0;
                if (ok) c[static_cast<int>(k)] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (!ok)
                Fail(at,
                     what + " expects a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a], got " + Got(v));
            return c;
        }
        // Three numbers mean an opaque colour.
        if (v.is_array() && v.size() == 3) return Color(Vec<3>(v, at, what), 1.0f);
        if (v.is_array() && v.size() == 4) return Vec<4>(v, at, what);
        Fail(at, what + " expects a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a], got " + Got(v));
    }

    // For messages only; falls back to a general word when the target class is not registered.
    std::string TargetName(const FieldInfo& f) {
        const TypeInfo* t = f.targetType ? f.targetType() : nullptr;
        return t ? t->name : std::string("component");
    }

    // Writes one value of any kind into `dst`, or throws. References to other objects in the file
    // are only noted in pending_, with the address of `dst`, so that address must stay valid until
    // Resolve. `at` is the path for messages, `name` the field as a reader would write it, such as
    // "materials[2]".
    void ReadValue(const FieldInfo& f, void* dst, const json& v, const std::string& at,
                   const std::string& name) {
        const std::string what = "field '" + name + "'";
        switch (f.kind) {
            case FieldKind::Int: {
                // Numbers like 1.5 get the message with the range, other types the shorter one.
                if (!v.is_number_integer()) {
                    if (v.is_number())
                        Fail(at, what + " expects an integer in [-2147483648, 2147483647], got " + Got(v));
                    Fail(at, what + " expects an integer, got " + Got(v));
                }
                bool fits;
                int64_t x = 0;
                // Large positive numbers are compared as unsigned: 3000000000 is above 2147483647
                // and is refused, and no conversion to signed can make it look small first.
                if (v.is_number_unsigned()) {
                    const uint64_t u = v.uint64();
                    fits = u <= static_cast<uint64_t>(INT32_MAX);
                    x = static_cast<int64_t>(u);
                } else {
                    x = v.int64();
                    fits = x >= INT32_MIN && x <= INT32_MAX;
                }
                if (!fits) Fail(at, what + " expects an integer in [-2147483648, 2147483647], got " + Got(v));
                *static_cast<int*>(dst) = static_cast<int>(x);
                break;
            }
            case FieldKind::Float:
                *static_cast<float*>(dst) = Number(v, at, what);
                break;
            case FieldKind::Bool:
                if (!v.is_boolean()) Fail(at, what + " expects true or false, got " + Got(v));
                *static_cast<bool*>(dst) = v.boolean();
                break;
            case FieldKind::String:
                if (!v.is_string()) Fail(at, what + " expects a string, got " + Got(v));
                *static_cast<std::string*>(dst) = v.str();
                break;
            case FieldKind::Vec2:
                *static_cast<vec2*>(dst) = Vec<2>(v, at, what);
                break;
            case FieldKind::Vec3:
                *static_cast<vec3*>(dst) = Vec<3>(v, at, what);
                break;
            case FieldKind::Vec4:
                *static_cast<vec4*>(dst) = Vec<4>(v, at, what);
                break;
            case FieldKind::Color:
                *static_cast<vec4*>(dst) = ReadColor(v, at, what);
                break;
            case FieldKind::Quat:
                *static_cast<quat*>(dst) = Rotation(v, at, what);
                break;
            case FieldKind::Enum: {
                // A string has to match a name exactly, and the position in the list is the value
                // stored. A number is taken as that position directly.
                const auto& names = f.enumInfo->names;
                if (v.is_string()) {
                    const std::string_view s = v.text();
                    for (size_t i = 0; i < names.size(); ++i) {
                        if (names[i] == s) {
                            f.enumSet(dst, static_cast<int>(i));
                            return;
                        }
                    }
                } else if (v.is_number_integer()) {
                    // Clamped before the conversion, so a huge unsigned number cannot turn
                    // negative. It stays far above the number of names and is refused below.
                    const int64_t x = v.is_number_unsigned()
                                          ? static_cast<int64_t>(std::min<uint64_t>(v.uint64(), INT64_MAX))
                                          : v.int64();
                    if (x >= 0 && static_cast<uint64_t>(x) < names.size()) {
                        f.enumSet(dst, static_cast<int>(x));
                        return;
                    }
                }
                // Reached when nothing matched. Fail does not return, so this case cannot run on
                // into the next one.
                std::string list;
                for (size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + names[i];
                Fail(at, what + " expects one of " + list + " (or 0.." +
                             std::to_string(names.size() ? names.size() - 1 : 0) + "), got " + Got(v));
            }
            case FieldKind::ObjectRef:
                // Three forms: null clears the field, "@..." is queued for Resolve, and
                // {"template": file} is settled at once. The last stores the world's shared
                // template itself, not a copy, so the field serves as a source to copy from.
                if (v.is_null()) {
                    *static_cast<Object**>(dst) = nullptr;
                } else if (v.is_string() && v.text().starts_with("@")) {
                    pending_.push_back(Pending{Pending::Obj, &f, dst, v.str(), at, what, nullptr, {}, {}});
                } else if (v.is_object() && v.size() == 1 && v.contains("template") &&
                           v.find("template")->is_string()) {
                    *static_cast<Object**>(dst) = UseTemplate(v.find("template")->str(), at + "/template");
                } else {
                    Fail(at, what +
                                 " expects an object reference (\"@id\", \"@id/Child\", {\"template\": file} "
                                 "or null), got " +
                                 Got(v));
                }
                break;
            case FieldKind::ComponentRef:
                if (v.is_null()) {
                    f.refSet(dst, nullptr);
                } else if (v.is_string() && v.text().starts_with("@")) {
                    // Queued because the target may come later in the file; its class is checked
                    // by refSet once it is known.
                    pending_.push_back(Pending{Pending::Comp, &f, dst, v.str(), at, what, nullptr, {}, {}});
                } else {
                    Fail(at, what + " expects a reference to a " + TargetName(f) +
                                 " (\"@id\", \"@id:Type\" or null), got " + Got(v));
                }
                break;
            case FieldKind::AssetRef: {
                if (v.is_null()) {
                    f.assetSet(dst, nullptr);
                    break;
                }
                // May be null for a type without a resolver. The type of the value is checked
                // first, so that message falls back to the word "asset".
                const std::string* kind = detail::AssetKindName(f.assetType);
                if (!v.is_string())
                    Fail(at, what + " expects the name of a " + (kind ? *kind : std::string("asset")) +
                                 ", got " + Got(v));
                if (kind == nullptr) Fail(at, what + ": no asset kind is registered for this field's type");
                // Assets live outside the file, so unlike object references they can be looked up
                // right away.
                void* asset = detail::ResolveAsset(f.assetType, v.text());
                if (asset == nullptr) Fail(at, what + ": unknown " + *kind + " '" + v.str() + "'");
                f.assetSet(dst, asset);
                break;
            }
            case FieldKind::Event:
                ReadEvent(*static_cast<EventBinding*>(dst), v, at, what);
                break;
            case FieldKind::List: {
                if (!v.is_array()) Fail(at, what + " expects an array, got " + Got(v));
                // Sized once, before any element is read: queued references keep the addresses of
                // elements, and growing the vector later would move them. Entries the constructor
                // had already put there survive up to the new size, so record fields the file
                // leaves out keep those values.
                f.listResize(dst, v.size());
                for (size_t i = 0; i < v.size(); ++i) {
                    void* item = f.listAt(dst, i);
                    // The same quick path as for single fields, which spares long number lists two
                    // strings per entry.
                    if (ReadPlain(*f.element, item, v[i])) continue;
                    ReadValue(*f.element, item, v[i], at + "/" + std::to_string(i),
                              name + "[" + std::to_string(i) + "]");
                }
                break;
            }
            case FieldKind::Record: {
                const TypeInfo* t = f.targetType ? f.targetType() : nullptr;
                if (t == nullptr)
                    Fail(at, what + ": its record type is not registered (MUNCH_REGISTER_RECORD)");
                if (!v.is_object())
                    Fail(at, what + " expects an object with the fields of " + t->name + ", got " + Got(v));
                // Reads the keys that are present; the record's other fields keep their defaults.
                for (const auto& [key, it] : v.items()) {
                    const FieldInfo* rf = t->FindField(key);
                    if (rf == nullptr)
                        Fail(at + "/" + Escape(key),
                             "record '" + t->name + "' has no field '" + std::string(key) + "'");
                    // The record is now the owner, so nested records and lists come back through
                    // ReadValue.
                    ReadValue(*rf, rf->access(dst), *it, at + "/" + Escape(key), rf->name);
                }
                break;
            }
        }
    }

    // Fills the binding with one OpCall per entry, in file order. A call on an "instance" is bound
    // at once, as its class is named; one on a "target" waits for Resolve, because the component
    // and thus its class is not known yet.
    void ReadEvent(EventBinding& binding, const json& v, const std::string& at, const std::string& what) {
        if (!v.is_array())
            Fail(at,
                 what + " expects an array of calls ({\"target\": \"@id\", \"op\": name}), got " + Got(v));
        // Cleared first, so that no call the constructor put there shows through.
        binding.calls.clear();
        // All slots are made up front, because each pending call keeps a pointer to its slot until
        // Resolve.
        binding.calls.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            const json& c = v[i];
            const std::string ca = at + "/" + std::to_string(i);
            if (!c.is_object())
                Fail(ca,
                     "expected a call {\"target\": \"@id\", \"op\": name, \"arg\": value}, got " + Got(c));
            for (const auto& [key, value] : c.items()) {
                if (key != "target" && key != "instance" && key != "op" && key != "arg")
                    Fail(ca + "/" + Escape(key), "unknown key '" + std::string(key) +
                                                     "' in a call (expected target or instance, op, arg)");
            }
            const json* op = c.find("op");
            if (op == nullptr || !op->is_string())
                Fail(ca + (op == nullptr ? "" : "/op"), "expected \"op\": the name of an operation");
            // A missing argument becomes a default value, so whether one was given is passed on
            // separately: an explicit null is not the same as none.
            const json arg = c.contains("arg") ? *c.find("arg") : json();
            const bool hasTarget = c.contains("target"), hasInstance = c.contains("instance");
            // The two flags are equal when both keys are given or neither is; both cases are
            // errors.
            if (hasTarget == hasInstance)
                Fail(ca, "expected exactly one of \"target\" (\"@id\") or \"instance\" (a class name)");
            OpCall& call = binding.calls[i];
            if (hasInstance) {
                const json& in = *c.find("instance");
                if (!in.is_string()) Fail(ca + "/instance", "expected a class name, got " + Got(in));
                const TypeInfo* t = FindType(in.str());
                if (t == nullptr) Fail(ca + "/instance", "unknown class '" + in.str() + "'");
                if (!t->instance)
                    Fail(ca + "/instance", "class '" + t->name + "' has no scene-wide instance slot");
                // call.target stays null here; the instance is looked up when the call is made.
                call.instanceType = t;
                BindOp(call, *t, op->str(), arg, c.contains("arg"), ca);
            } else {
                const json& tg = *c.find("target");
                if (!tg.is_string() || !tg.text().starts_with("@"))
                    Fail(ca + "/target", "expected a target \"@id\" or \"@id:Type\", got " + Got(tg));
                // The path ends in "/target" on purpose: Resolve cuts that ending off again to get
                // the path of the call.
                Pending p{Pending::Call, nullptr, &call,     tg.str(), ca + "/target",
                          what,          nullptr, op->str(), arg};
                p.hasArg = c.contains("arg");
                pending_.push_back(std::move(p));
            }
        }
    }

    // Finds the operation in the class and converts the argument to the type it takes. Both kinds
    // of call end here: instance calls from ReadEvent, target calls from Resolve.
    void BindOp(OpCall& call, const TypeInfo& type, const std::string& opName, const json& arg, bool hasArg,
                const std::string& at) {
        const OpInfo* op = type.FindOp(opName);
        if (op == nullptr) Fail(at + "/op", "class '" + type.name + "' has no operation '" + opName + "'");
        call.op = op;
        call.arg.kind = op->arg;
        const std::string where = at + "/arg";
        switch (op->arg) {
            case ArgKind::None:
                // Any given argument is refused, an explicit null included.
                if (hasArg) Fail(where, "operation '" + opName + "' takes no argument, got " + Got(arg));
                break;
            case ArgKind::Bool:
                // When the argument is missing there is no "/arg" to point at, so the error names
                // the call itself; the same choice is made for the other types.
                if (!arg.is_boolean())
                    Fail(hasArg ? where : at,
                         "operation '" + opName + "' expects a bool argument, got " + Got(arg));
                call.arg.b = arg.boolean();
                break;
            case ArgKind::Int:
                // The signedness is tested first and picks the comparison, so a value too large
                // for a signed integer is never read as one here.
                if (!arg.is_number_integer() ||
                    (arg.is_number_unsigned() ? arg.uint64() > INT32_MAX
                                              : (arg.int64() < INT32_MIN || arg.int64() > INT32_MAX)))
                    Fail(hasArg ? where : at,
                         "operation '" + opName + "' expects an integer argument, got " + Got(arg));
                call.arg.i = static_cast<int>(arg.int64());
                break;
            case ArgKind::Float:
                // Number makes the type and range checks, so a missing argument fails there as
                // well.
                call.arg.f = Number(arg, hasArg ? where : at, "operation '" + opName + "'");
                break;
            case ArgKind::String:
                if (!arg.is_string())
                    Fail(hasArg ? where : at,
                         "operation '" + opName + "' expects a string argument, got " + Got(arg));
                call.arg.s = arg.str();
                break;
        }
    }

    // --- references ---

    struct Id {
        // Set for object and component ids alike; for a component it is the object holding it.
        Object* object = nullptr;
        // Null when the id was given to an object.
        Component* component = nullptr;
        std::string where;
    };
    struct Pending {
        enum Kind { Obj, Comp, Call } kind;
        // The field's description, used to store a component reference; null for a call. It points
        // into the registry's descriptions, not into the file.
        const FieldInfo* f;
        // What this points at depends on `kind`: an Object* field, a component pointer field
        // reached through refSet, or an OpCall.
        void* dst;
        std::string ref;
        std::string at;
        std::string what;
        const void* unused;
        // The operation, its argument and hasArg matter only for calls.
        std::string op;
        json arg;
        bool hasArg = false;
    };

    // "@id", "@id/Child/Path", "@id:Type" (the last only for components and calls).
    struct Ref {
        std::string id, path, type;
    };
    // Takes the reference apart from the back: "@door/Hinge:Lock" gives type "Lock", then path
    // "Hinge", then id "door". The leading "@" was checked when the reference was queued. The
    // first ':' and the first '/' are separators, so an id containing either cannot be referred
    // to.
    static Ref Split(const std::string& s) {
        Ref r;
        std::string body = s.substr(1);
        const size_t colon = body.find(':');
        if (colon != std::string::npos) {
            r.type = body.substr(colon + 1);
            body = body.substr(0, colon);
        }
        const size_t slash = body.find('/');
        if (slash != std::string::npos) {
            r.path = body.substr(slash + 1);
            body = body.substr(0, slash);
        }
        r.id = body;
        return r;
    }

    // Finds the id in this file, then walks the path from child to child. It returns an object or
    // throws, never null.
    Object* FindObject(const Pending& p, const Ref& r, Component** asComponent) {
        auto it = ids_.find(r.id);
        if (it == ids_.end())
            Fail(p.at, "dangling reference '" + p.ref + "': no object or component has id '" + r.id +
                           "' in this file");
        Object* o = it->second.object;
        // The component counts only when the id is the whole reference; after a step to a child
        // the result is that child, not the component that carried the id.
        if (asComponent) *asComponent = r.path.empty() ? it->second.component : nullptr;
        size_t pos = 0;
        // For "A/B#2" the first round takes "A" and moves to position 2, the second takes "B#2"
        // and moves to 6, past the end at 5, which stops the loop.
        while (!r.path.empty() && pos <= r.path.size()) {
            size_t next = r.path.find('/', pos);
            if (next == std::string::npos) next = r.path.size();
            const std::string seg = r.path.substr(pos, next - pos);
            pos = next + 1;
            // Doubled or trailing slashes are skipped, so "A//B/" means "A/B".
            if (seg.empty()) continue;
            std::string name = seg;
            int rank = 1;
            // "Bolt#2" means the second child named "Bolt". Only digits after the last '#' count
            // as a rank; in a name like "Bolt#x" the '#' belongs to the name.
            if (const size_t h = seg.rfind('#');
                h != std::string::npos && h + 1 < seg.size() &&
                seg.find_first_not_of("0123456789", h + 1) == std::string::npos) {
                name = seg.substr(0, h);
                // A rank of 0 is read as 1.
                rank = std::max(1, std::atoi(seg.c_str() + h + 1));
            }
            Object* found = nullptr;
            int seen = 0;
            // Looks at direct children only, in their order, and counts those with the right name
            // until the rank is reached.
            for (Object* c : o->children())
                if (c->name() == name && ++seen == rank) {
                    found = c;
                    break;
                }
            if (found == nullptr)
                Fail(p.at,
                     "dangling reference '" + p.ref + "': '" + o->name() + "' has no child '" + seg + "'");
            o = found;
        }
        return o;
    }

    // An exact class match on any component wins over a derived one, so asking for a base class
    // gives the component of that very class even when a derived one comes first. Returns null
    // when there is none.
    Component* ComponentOfType(Object& o, const std::string& type) {
        for (const auto& c : o.components())
            if (c->typeInfo() && c->typeInfo()->name == type) return c.get();
        for (const auto& c : o.components()) {
            const TypeInfo* want = FindType(type);
            if (want && c->typeInfo() && c->typeInfo()->IsA(*want)) return c.get();
        }
        return nullptr;
    }

    // Settles the queued references after the whole file is built. For components and calls the
    // choice runs from precise to loose: a type named in the reference, then the component that
    // owns the id, then a search through the object's components.
    void Resolve() {
        for (Pending& p : pending_) {
            const Ref r = Split(p.ref);
            if (p.kind == Pending::Obj) {
                if (!r.type.empty())
                    Fail(p.at,
                         p.what + " expects an object reference, '" + p.ref + "' names a component type");
                *static_cast<Object**>(p.dst) = FindObject(p, r, nullptr);
            } else if (p.kind == Pending::Comp) {
                Component* direct = nullptr;
                Object* o = FindObject(p, r, &direct);
                const std::string want = TargetName(*p.f);
                if (!r.type.empty()) {
                    Component* c = ComponentOfType(*o, r.type);
                    if (c == nullptr)
                        Fail(p.at,
                             "dangling reference '" + p.ref + "': '" + o->name() + "' has no " + r.type);
                    // refSet refuses a component that is not of the field's class and leaves the
                    // reporting to this place.
                    if (!p.f->refSet(p.dst, c))
                        Fail(p.at, p.what + " expects a " + want + ", '" + p.ref + "' is a " + r.type);
                } else if (direct != nullptr) {
                    if (!p.f->refSet(p.dst, direct))
                        Fail(p.at,
                             p.what + " expects a " + want + ", '" + p.ref + "' is a " +
                                 (direct->typeInfo() ? direct->typeInfo()->name : std::string("component")));
                } else {
                    bool ok = false;
                    // Takes the first component the field accepts; refSet both tests and stores,
                    // so the loop ends with the field already set.
                    for (const auto& c : o->components())
                        if ((ok = p.f->refSet(p.dst, c.get()))) break;
                    if (!ok)
                        Fail(p.at, "dangling reference '" + p.ref + "': '" + o->name() + "' has no " + want);
                }
            } else {
                auto* call = static_cast<OpCall*>(p.dst);
                Component* direct = nullptr;
                Object* o = FindObject(p, r, &direct);
                Component* target = nullptr;
                if (!r.type.empty()) {
                    target = ComponentOfType(*o, r.type);
                    if (target == nullptr)
                        Fail(p.at,
                             "dangling reference '" + p.ref + "': '" + o->name() + "' has no " + r.type);
                } else if (direct != nullptr) {
                    target = direct;
                } else {
                    // Without a type or a component id, the first component that has the operation
                    // gets the call, in the order they sit on the object.
                    for (const auto& c : o->components())
                        if (c->typeInfo() && c->typeInfo()->FindOp(p.op)) {
                            target = c.get();
                            break;
                        }
                    if (target == nullptr)
                        Fail(p.at, "no component of '" + o->name() + "' (" + p.ref + ") has an operation '" +
                                       p.op + "'");
                }
                // Operations are found through the class description, so a component without one
                // cannot be called.
                if (target->typeInfo() == nullptr)
                    Fail(p.at, "target '" + p.ref + "' is of an unregistered class");
                // Drops the ending ReadEvent added: ".../onClick/2/target" becomes
                // ".../onClick/2", to which BindOp adds "/op" or "/arg" for its messages.
                const std::string at = p.at.substr(0, p.at.size() - std::string("/target").size());
                BindOp(*call, *target->typeInfo(), p.op, p.arg, p.hasArg, at);
                call->target = target;
            }
        }
        // The entries point into objects about to leave the Loader, so they are dropped here.
        pending_.clear();
    }

    World& world_;
    std::string file_;
    // Kept after parsing so that FailAt can turn an offset into a line and column.
    std::string text_;
    JsonDoc doc_;
    // Owns each object made so far, in creation order. If a step throws, the destructor frees
    // them; on success Scene or Template moves them out.
    std::vector<std::unique_ptr<Object>> built_;
    // Ids of this file alone, so one file cannot refer to an id inside another.
    std::unordered_map<std::string, Id> ids_;
    std::vector<Pending> pending_;
    // The pointers belong to objects in built_; the string is the path where the component was
    // declared.
    std::vector<std::pair<Behaviour*, std::string>> builtBehaviours_;
    std::vector<std::pair<Component*, std::string>> builtComponents_;  // declared here, for CheckRules
    std::unordered_map<const Object*, std::string> objectWhere_;       // every object declared here
    bool replacesScene_ = false;

  public:
    // A load that replaces the running scene: only objects kept across loads count as present.
    void SetReplacesScene(bool replaces) { replacesScene_ = replaces; }
};

// Needs an open budget, since the bytes are charged to it. A limit error passes through as it is;
// only a false result becomes "cannot read".
std::string ReadSceneFile(World& world, const std::string& name) {
    std::string text;
    const std::string full = detail::ContentPath(world, name);
    if (!ReadWithinBudget(full, name, text))
        throw SceneError("scene '" + name + "': cannot read file '" + full + "' (expected a scene file)");
    return text;
}

}  // namespace

namespace detail {

// Makes the file-local OneLine available to the rest of the engine.
std::string OneLineText(const std::string& text) {
    return OneLine(text);
}

PreparedScene PrepareSceneText(World& world, const std::string& text, const std::string& name,
                               bool replacesScene) {
    // Opens a budget when called directly, and shares the caller's when it comes from
    // PrepareSceneFile.
    BudgetScope budget;
    // The scene's own name goes on the stack first, so a template that includes the scene file is
    // caught as a cycle too.
    LoadingGuard guard(NormalKey(name));
    Loader loader(world, name, text);
    loader.SetReplacesScene(replacesScene);
    return loader.Scene();
}

PreparedScene PrepareSceneFile(World& world, const std::string& path, bool replacesScene) {
    // Has to be open before the call below, because its argument reads the file and charges the
    // bytes.
    BudgetScope budget;
    return PrepareSceneText(world, ReadSceneFile(world, path), path, replacesScene);
}

// Hands over a scene that has passed its checks. Every object is adopted and its components
// announced before any root is placed, so the first Awake already finds the complete scene in the
// world.
std::vector<Object*> CommitScene(World& world, PreparedScene&& scene) {
    for (auto& o : scene.objects) {
        // Taken before the move, because the unique_ptr is empty afterwards while the object stays
        // where it is.
        Object* raw = o.get();
        detail::Internals(world).Adopt(std::move(o));
        for (const auto& c : raw->components()) detail::Internals(world).OnComponentAdded(*c);
    }
    // One batch: every root is in the scene before the first Awake, and Awakes go in file order.
    detail::Internals(world).BeginActivation();
    // The null parent makes each one a root of the scene; children come along with their root.
    for (Object* r : scene.roots) detail::Internals(world).PlaceInScene(*r, nullptr);
    detail::Internals(world).EndActivation();
    return scene.roots;
}

}  // namespace detail

// Adds to the running scene without replacing it, so components already in the world count towards
// the classes the file needs. An error in the file throws before CommitScene starts, and none of
// the scene's objects join the world.
std::vector<Object*> LoadSceneFile(World& world, const std::string& path) {
    return detail::CommitScene(world, detail::PrepareSceneFile(world, path));
}

// Like LoadSceneFile, but from text in memory; `name` stands in for the path in messages and in
// the cycle check.
std::vector<Object*> LoadSceneText(World& world, const std::string& text, const std::string& name) {
    return detail::CommitScene(world, detail::PrepareSceneText(world, text, name));
}

// Loads one template and gives it to the world. Called during a scene load it shares that load's
// budget; called on its own it opens one.
Object* LoadTemplateFile(World& world, const std::string& path) {
    BudgetScope budget;
    // With an includeDepth of 2, a scene that includes a, which includes b, passes: the stack
    // holds 1 and then 2 names. If b includes c, it holds 3 and the load stops before c is read.
    const std::string key = NormalKey(path);
    // t_loading holds the file loaded first and the templates nested below it.
    if (t_loading.size() > t_budget->limits.includeDepth)
        throw SceneLimitError(OneLine("scene '" + key + "': included " + std::to_string(t_loading.size()) +
                                      " templates deep (expected at most " +
                                      std::to_string(t_budget->limits.includeDepth) + ")" + InLoadOf()));
    std::string text;
    const std::string full = detail::ContentPath(world, key);
    if (!ReadWithinBudget(full, key, text))
        throw SceneError("scene '" + key + "': cannot read template file '" + full + "'");
    // Pushed before the build, so templates included from this one can detect a path back to it.
    LoadingGuard guard(key);
    std::vector<std::unique_ptr<Object>> objects;
    Loader loader(world, key, text);
    Object* root = loader.Template(objects);
    // Templates are inert data: no OnAttach, never active; copies of them come alive.
    for (auto& o : objects) detail::Internals(world).Adopt(std::move(o));
    // Marked after the objects are adopted, under the normalised key that UseTemplate asks for.
    detail::Internals(world).MarkTemplate(*root, key);
    return root;
}

SceneLoadLimits GetSceneLoadLimits() {
    return g_limits;
}

// Takes effect with the next load that opens a budget.
void SetSceneLoadLimits(const SceneLoadLimits& limits) {
    g_limits = limits;
}

// Returns what is wrong with the path as the end of a sentence, or "" when nothing is. It works on
// the text alone and does not look at the disk.
std::string ContentPathProblem(const std::string& path) {
    // System calls end a path at the first NUL, so the name opened would differ from the one
    // checked.
    if (path.find('\0') != std::string::npos) return "holds a NUL byte";
    const std::filesystem::path p(path);
    // The two root checks add the Windows forms that are not absolute but still leave the folder,
    // such as "C:x" and "\x".
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return "is absolute";
    const std::filesystem::path normal = p.lexically_normal();
    // After normalising, any ".." that climbs out stands at the front: "a/../b.json" becomes
    // "b.json" and passes, "a/../../x" becomes "../x" and is refused. The empty test comes first
    // because an empty path has no first element.
    if (!normal.empty() && *normal.begin() == "..") return "is outside the content folder";
    return "";
}

// Counts bytes, not characters. For "ab", a line feed and "cd", offset 4 gives column 2 of the
// following line, where the 'd' is. An offset past the end gives the position of the end.
TextPosition TextPositionAt(const std::string& text, size_t offset) {
    TextPosition p;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

}  // namespace munch
