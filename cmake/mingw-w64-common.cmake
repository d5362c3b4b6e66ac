# Shared part of the mingw-w64 toolchain files. MINGW_TRIPLE names the target before this runs.
# The -posix compilers carry the winpthreads thread model that std::thread needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# Headers and libraries from the target's sysroot only; programs (the compilers, ffmpeg for the
# host) from the host. Nothing of the host's own packages may leak in through pkg-config.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The C and C++ runtimes and winpthreads linked in: the programs need only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# GCC 12 warns wrongly about some std::string concatenations when it targets Windows (its bug
# 105651); the native build keeps the warning. Files past 2 GiB need the 64-bit off_t that
# fseeko and ftello take on Linux.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict -D_FILE_OFFSET_BITS=64")
