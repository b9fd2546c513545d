# The Windows build (cross-compiled with cmake/mingw-w64-x86_64.cmake by scripts/build-windows.sh):
# so far the platform and extraction libraries and their tests, which run under Wine when cross-compiling
# (CMAKE_CROSSCOMPILING_EMULATOR). The libraries come from scripts/build-windows-libraries.sh,
# whose folders are handed over in CMAKE_FIND_ROOT_PATH.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_path(MINIZIP_INCLUDE_DIR NAMES unzip.h PATH_SUFFIXES minizip REQUIRED)
find_library(MINIZIP_LIBRARY NAMES minizip REQUIRED)
# Under the name pkg-config gives it on Linux, so the targets that use it are the same.
add_library(PkgConfig::MINIZIP INTERFACE IMPORTED)
target_include_directories(PkgConfig::MINIZIP INTERFACE "${MINIZIP_INCLUDE_DIR}")
target_link_libraries(PkgConfig::MINIZIP INTERFACE "${MINIZIP_LIBRARY}" ZLIB::ZLIB)

enable_testing()
find_package(GTest REQUIRED)

add_subdirectory(common)
add_subdirectory(platform)
add_subdirectory(extract)
add_subdirectory(tests/platform)
add_subdirectory(tests/extract)
# The window program comes last: it carries the archiver when that target exists.
enable_language(RC)
add_subdirectory(win32)
add_subdirectory(tests/win32)
