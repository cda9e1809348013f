# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread model,
# which libstdc++ needs for std::thread and friends). Used by the Qt-free core's
# Windows build (cmake/windows/); the Qt shell has no Windows Qt to build against here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QOA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QOA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QOA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QOA_MINGW_TRIPLET}-windres)

# Look for headers and libraries only in the MinGW sysroot, for programs only on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QOA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no MinGW runtime DLLs to ship or to find under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

