# Third-party libraries, all from Debian 12 packages installed by scripts/install-deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(glm CONFIG REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenAL REQUIRED)
find_package(nlohmann_json CONFIG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

# Recast/Detour ship no CMake config nor pkg-config file: build an imported target by hand.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)
find_library(DETOUR_CROWD_LIB DetourCrowd REQUIRED)
add_library(recast::recast INTERFACE IMPORTED)
set_target_properties(recast::recast PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${RECAST_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${DETOUR_CROWD_LIB};${DETOUR_LIB};${RECAST_LIB}")

# tweeny is header-only; its headers live in /usr/include/tweeny.
find_path(TWEENY_INCLUDE_DIR tweeny.h PATH_SUFFIXES tweeny)

if(MUNCH_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
  include(GoogleTest)
endif()
if(MUNCH_BUILD_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()

# Dear ImGui (debug overlay): the static library from libimgui-dev. Its platform and renderer
# backends are not used (Debian ships them only as documentation examples): the overlay feeds SDL's
# events to ImGui and draws its lists through the project's renderer.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
