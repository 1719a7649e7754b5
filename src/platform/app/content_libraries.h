// The shared render content of the game: materials (content/materials), model descriptions
// (content/models) and particle effects (content/particles). Scene files name these at load, so
// they must be in their libraries before the first scene loads; animation controllers load
// themselves on first use. Loading a folder twice is skipped.
#pragma once

#include <string>

namespace munch {

// Throws naming the file and the JSON location on a bad content file.
void LoadContentLibraries(const std::string& contentDir);

}  // namespace munch
