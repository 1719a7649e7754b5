// Scene and template files: JSON in content/. A load builds every object and component detached
// from the world, resolves every reference, and only then hands the objects over, so a bad file
// leaves nothing half-built. Errors name the file, the JSON location and what was expected.
//
// Format (see docs/design.md for the full description):
//   { "objects": [ OBJECT, ... ] }                       a scene
//   OBJECT                                                a template file holds one OBJECT
//   OBJECT := { "name": "Player", "id": "player", "tag": "Monster", "active": true,
//               "keepOnLoad": false, "position": [x,y,z], "rotation": [ex,ey,ez] (degrees),
//               "scale": [x,y,z] | s, "components": [ COMPONENT, ... ], "children": [ OBJECT, ... ],
//               "include": "templates/monster.json" }   include: this object is a copy of the template
//   COMPONENT := { "type": "Mover", "id": "playerMover", "<field>": value, ... }
//   references: "@id" (object or component), "@id/Child/Path", null; template objects:
//               { "template": "templates/turtle.json" }; assets: their name; enums: name or number;
//   events: [ { "target": "@id" | "@id:Type", "op": "StartLevel", "arg": value },
//             { "instance": "SoundBoard", "op": "Play", "arg": "tap" } ]
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace munch {

class World;
class Object;

class SceneError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What one load (a scene, or a template, with everything it includes) may make the loader do. A
// file past a limit stops the load with one SceneError naming the file, where, and the limit.
struct SceneLoadLimits {
    size_t includeDepth = 64;         // templates nested in templates below the file loaded
    size_t objects = 100000;          // objects created, copies made by includes counted
    size_t bytes = size_t{64} << 20;  // bytes of content files read
};
SceneLoadLimits GetSceneLoadLimits();
// For tests, which build small cases past lowered limits; applies to the loads that start after it.
void SetSceneLoadLimits(const SceneLoadLimits& limits);

// Whether a path written in a content file stays inside the content folder: "" when it does, else
// why not ("is absolute", "is outside the content folder"). Only the path's text is judged.
std::string ContentPathProblem(const std::string& path);

// Loads a scene file into the world, adding its root objects to the scene. Throws SceneError.
// Returns the new roots. Awake runs for the active objects after every object exists.
std::vector<Object*> LoadSceneFile(World& world, const std::string& path);
// Same, from text (tests); `name` stands for the file name in messages.
std::vector<Object*> LoadSceneText(World& world, const std::string& text, const std::string& name);
// Loads a template file into a detached, inactive root object owned by the world.
Object* LoadTemplateFile(World& world, const std::string& path);

// Where byte `offset` of `text` stands, 1-based, a column counting bytes; an offset past the end
// stands after the last byte. For messages that point into a content or script file.
struct TextPosition {
    size_t line = 1;
    size_t column = 1;
};
TextPosition TextPositionAt(const std::string& text, size_t offset);

}  // namespace munch
