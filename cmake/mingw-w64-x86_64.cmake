# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour, whose
# standard library has std::thread and friends):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(quillon_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${quillon_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${quillon_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${quillon_mingw}-windres)

# Libraries and headers come from the cross sysroot only; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${quillon_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that runs on a clean Windows: the compiler's runtime and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The header-only JSON library comes from the build machine, without its /usr/include.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64)
