# Cross-building for 64-bit Windows with Debian's mingw-w64. The posix-thread compilers: with the
# default win32-thread ones, std::thread and std::mutex do not exist in C++20.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zintara_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${zintara_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${zintara_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${zintara_mingw_triple}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# Libraries, headers and packages come from the target's own tree and from the libraries built
# for it (ZINTARA_WINDOWS_DEPS), never from the build machine's; programs run here come from here.
set(CMAKE_FIND_ROOT_PATH /usr/${zintara_mingw_triple})
if(ZINTARA_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${ZINTARA_WINDOWS_DEPS}")
endif()
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZINTARA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
