# All libraries come from Debian packages (scripts/debian-packages.txt); nothing is downloaded.
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)

# GLM ships headers only; Debian's CMake config is unreliable across versions, so find the header.
find_path(GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)
add_library(glm_headers INTERFACE)
target_include_directories(glm_headers SYSTEM INTERFACE ${GLM_INCLUDE_DIR})
target_compile_definitions(glm_headers INTERFACE GLM_FORCE_RADIANS GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)

if(TRELK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TRELK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
