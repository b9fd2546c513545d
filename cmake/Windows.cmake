# The Windows build (cross-compiled with cmake/mingw-w64-x86_64.cmake by scripts/build-windows.sh):
# the platform, extraction and archiver libraries, the window program and their tests, which run
# under Wine when cross-compiling (CMAKE_CROSSCOMPILING_EMULATOR). The libraries come from scripts/build-windows-libraries.sh,
# whose folders are handed over in CMAKE_FIND_ROOT_PATH.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_path(MINIZIP_INCLUDE_DIR NAMES unzip.h PATH_SUFFIXES minizip REQUIRED)
find_library(MINIZIP_LIBRARY NAMES minizip REQUIRED)
# Under the name pkg-config gives it on Linux, so the targets that use it are the same.
add_library(PkgConfig::MINIZIP INTERFACE IMPORTED)
target_include_directories(PkgConfig::MINIZIP INTERFACE "${MINIZIP_INCLUDE_DIR}")
target_link_libraries(PkgConfig::MINIZIP INTERFACE "${MINIZIP_LIBRARY}" ZLIB::ZLIB)

# off_t is 64 bits wide, as on Linux: archives and the files in them may pass 2 GiB.
add_compile_definitions(_FILE_OFFSET_BITS=64)

# The archiver's libraries, under the names the Linux build gives them, so its targets are the same.
find_path(LIBARCHIVE_INCLUDE_DIR NAMES archive.h REQUIRED)
find_library(LIBARCHIVE_LIBRARY NAMES archive REQUIRED)
# liblzma's own header too: the 7z blocks of one LZMA2 stream are decoded with it directly.
find_path(LZMA_INCLUDE_DIR NAMES lzma.h REQUIRED)
foreach(name bz2 lzma lz4 zstd)
  find_library(LIBARCHIVE_NEEDS_${name} NAMES ${name} REQUIRED)
endforeach()
add_library(autoextract::libarchive STATIC IMPORTED)
set_target_properties(autoextract::libarchive PROPERTIES
  IMPORTED_LOCATION "${LIBARCHIVE_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LIBARCHIVE_INCLUDE_DIR};${LZMA_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS "LIBARCHIVE_STATIC;LZMA_API_STATIC"
  INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;${LIBARCHIVE_NEEDS_bz2};${LIBARCHIVE_NEEDS_lzma};${LIBARCHIVE_NEEDS_lz4};${LIBARCHIVE_NEEDS_zstd};bcrypt")
find_path(UDFREAD_INCLUDE_DIR NAMES udfread/udfread.h REQUIRED)
find_library(UDFREAD_LIBRARY NAMES udfread REQUIRED)
add_library(PkgConfig::UDFREAD INTERFACE IMPORTED)
target_include_directories(PkgConfig::UDFREAD INTERFACE "${UDFREAD_INCLUDE_DIR}")
target_link_libraries(PkgConfig::UDFREAD INTERFACE "${UDFREAD_LIBRARY}")
find_library(UNRAR_LIBRARY NAMES unrar REQUIRED)
find_path(UNRAR_INCLUDE_DIR NAMES unrar/dll.hpp REQUIRED)

enable_testing()
find_package(GTest REQUIRED)

add_subdirectory(common)
add_subdirectory(platform)
add_subdirectory(extract)
add_subdirectory(tests/support)
add_subdirectory(tests/common)
add_subdirectory(tests/platform)
add_subdirectory(archiver)
add_subdirectory(tests/archiver)
add_subdirectory(tests/extract)
# The window program comes last: it carries the archiver when that target exists.
enable_language(RC)
add_subdirectory(win32)
add_subdirectory(tests/win32)
