# The settings every build of Zintara shares, the desktop program's and the page's: the language,
# the build type, and the warnings, which are errors only where asked (tools/dev and CI ask).
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE ${zintara_default_build_type} CACHE STRING "" FORCE)
endif()
option(ZINTARA_WERROR "Treat compiler warnings as errors (tools/dev and CI turn it on)" OFF)

# Compiler flags go to C and C++ sources only: assembler sources take none of them, and clang
# reports each one it is handed there.
set(zintara_compiled $<COMPILE_LANGUAGE:C,CXX>)
add_compile_options(
  "$<${zintara_compiled}:-Wall;-Wextra;-Wpedantic;-Wshadow;-Wconversion;-Wno-sign-conversion>")
if(ZINTARA_WERROR)
  add_compile_options($<${zintara_compiled}:-Werror>)
endif()

# The folder above cmake/: every #include "anim/...", "window/..." starts there.
get_filename_component(zintara_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
