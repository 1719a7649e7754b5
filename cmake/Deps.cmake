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

# Dear ImGui (debug overlay): the static library from libimgui-dev, plus its SDL2 and OpenGL 3
# backends, which Debian ships as example sources; GL calls go through libepoxy like ours.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
set(IMGUI_BACKENDS_DIR /usr/share/doc/libimgui-dev/examples/backends)
add_library(imgui_backends STATIC EXCLUDE_FROM_ALL
  ${IMGUI_BACKENDS_DIR}/imgui_impl_sdl.cpp ${IMGUI_BACKENDS_DIR}/imgui_impl_opengl3.cpp)
target_include_directories(imgui_backends PUBLIC /usr/include/imgui/backends)
target_compile_definitions(imgui_backends PRIVATE IMGUI_IMPL_OPENGL_LOADER_CUSTOM)
target_compile_options(imgui_backends PRIVATE -include epoxy/gl.h -w)
target_link_libraries(imgui_backends PUBLIC PkgConfig::IMGUI SDL2::SDL2 PkgConfig::EPOXY)
