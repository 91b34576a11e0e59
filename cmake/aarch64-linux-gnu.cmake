# Cross-building for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian arm64)
# with clang and Debian's multiarch arm64 libraries (dpkg --add-architecture
# arm64): clang targets any architecture, so no aarch64 gcc is needed, and
# the DOS build's gcc-multilib stays installed beside it. binutils for
# aarch64 does the linking and stripping; libgcc-12-dev:arm64 and
# libstdc++-12-dev:arm64 give the start files and the C++ library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
set(CMAKE_AR ${triple}-ar)
set(CMAKE_RANLIB ${triple}-ranlib)
set(CMAKE_STRIP ${triple}-strip)
set(CMAKE_OBJDUMP ${triple}-objdump)
# Only the libraries a program calls are named in it, as Debian's gcc does
# by default and clang does not.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--as-needed)
# Libraries and headers of the arm64 architecture only (multiarch keeps them
# under /usr/lib/aarch64-linux-gnu); programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
                      /usr/lib/x86_64-linux-gnu/cmake)
# pkg-config reads the arm64 .pc files, never the build machine's.
set(PKG_CONFIG_EXECUTABLE ${triple}-pkg-config)
