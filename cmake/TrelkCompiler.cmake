find_program(TRELK_CCACHE ccache)
if(TRELK_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TRELK_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TRELK_CCACHE})
endif()

# Warnings and sanitizers apply to the project's own targets only (see trelk_target_options).
set(TRELK_WARNINGS -Wall -Wextra -Wpedantic)
if(TRELK_WERROR)
  list(APPEND TRELK_WARNINGS -Werror)
endif()

# Unity builds: a target's sources compile in batches, each batch as one translation unit, so
# the standard library's, nlohmann/json's and GoogleTest's headers are read once per batch rather
# than once per file. Names local to a .cpp (anonymous namespaces, statics) must therefore be
# unique within their target: a file's logger is named for its tag (`GifPlayerLog`), helpers for
# what they do. -DTRELK_UNITY_BUILD=OFF builds file by file; a file that cannot share a batch
# sets SKIP_UNITY_BUILD_INCLUSION.
option(TRELK_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(TRELK_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch (0: a whole target in one)")
if(TRELK_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TRELK_UNITY_BATCH_SIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every source but the first is an included file, and GCC's warning about a type
    # with internal linkage inside another type (meant for headers) then fires on the sources'
    # own lambdas and coroutine frames.
    list(APPEND TRELK_WARNINGS -Wno-subobject-linkage)
  endif()
endif()

if(TRELK_SANITIZE)
  # -Og: under the sanitizers it compiles a little faster than -O0 (and -O1 a third slower),
  # with smaller objects and quicker code. Assertions stay on (Debug).
  add_compile_options(-Og -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# lld links the test programs in about half the time the default linker takes.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TRELK_HAVE_LLD)
if(TRELK_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

function(trelk_target_options target)
  target_compile_options(${target} PRIVATE ${TRELK_WARNINGS})
endfunction()
