# Cross-compiling for 64-bit Windows 10/11 with Debian's mingw-w64 (the posix variant of the
# compilers: its C++ runtime has std::thread, std::jthread and std::stop_token, on winpthreads).
# Every runtime library is linked in statically, so a program needs no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(AUTOEXTRACT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${AUTOEXTRACT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AUTOEXTRACT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${AUTOEXTRACT_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${AUTOEXTRACT_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${AUTOEXTRACT_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Windows 10 is the oldest system the program is built for: its functions (and those of Vista's
# CNG, which libarchive's WinZip AES uses) are declared by the headers. UNICODE: the wide (-W)
# functions are the ones a bare name means, so no narrow, code-page function slips in.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)

# libgcc, libstdc++ and winpthread go into the program itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Headers and libraries come from the cross tool chain's own folder and from the folders given in
# CMAKE_PREFIX_PATH / CMAKE_FIND_ROOT_PATH (the libraries scripts/build-windows-libraries.sh built),
# never from the build machine's /usr; programs (pkg-config, the compilers) from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${AUTOEXTRACT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: a DLL import library found first would make the program need that DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
