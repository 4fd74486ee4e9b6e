# Adds every immediate sub-folder of the given top folders that carries a CMakeLists.txt
# (engine/base, module/core, tests/engine/base, ...). A top folder with its own CMakeLists.txt
# (jni/) is added as one.
function(trelk_add_folders)
  foreach(top IN LISTS ARGN)
    set(topDir ${PROJECT_SOURCE_DIR}/${top})
    if(EXISTS ${topDir}/CMakeLists.txt)
      add_subdirectory(${topDir})
      continue()
    endif()
    file(GLOB children LIST_DIRECTORIES true ${topDir}/*)
    list(SORT children)
    foreach(child IN LISTS children)
      if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
        add_subdirectory(${child})
      elseif(IS_DIRECTORY ${child})
        # tests/<top>/<folder>: one more level.
        file(GLOB grandChildren LIST_DIRECTORIES true ${child}/*)
        list(SORT grandChildren)
        foreach(grandChild IN LISTS grandChildren)
          if(IS_DIRECTORY ${grandChild} AND EXISTS ${grandChild}/CMakeLists.txt)
            add_subdirectory(${grandChild})
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endfunction()

# trelk_library(NAME SOURCES... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included from the repository root ("engine/base/log.h").
function(trelk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  trelk_target_options(${name})
endfunction()

# trelk_executable(NAME SOURCES... [DEPS ...])
function(trelk_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  trelk_target_options(${name})
endfunction()

# trelk_test(NAME SOURCES... [DEPS ...]): one GoogleTest program; each case becomes a CTest test.
# Tests run from a scratch folder of their own, and TRELK_SOURCE_DIR points at the repository.
function(trelk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Shared test helpers are included from the repository root ("tests/apps/support/...").
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE TRELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             TRELK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  trelk_target_options(${name})
  set(workDir ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${workDir})
  gtest_discover_tests(${name} WORKING_DIRECTORY ${workDir} DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT 120)
endfunction()

# trelk_benchmark(NAME SOURCES... [DEPS ...])
function(trelk_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  trelk_target_options(${name})
endfunction()
