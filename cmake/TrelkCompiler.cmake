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
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

function(trelk_target_options target)
  target_compile_options(${target} PRIVATE ${TRELK_WARNINGS})
endfunction()
