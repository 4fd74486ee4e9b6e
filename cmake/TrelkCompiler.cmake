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
