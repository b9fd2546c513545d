# autoextract::libarchive: the static libarchive that scripts/build-libarchive.sh builds from a
# newer Debian source package, with the static libraries of the decoders it was built with (zlib
# stays Debian's shared one, which the rest of the program links anyway; liblzma is the one built
# with it, from its folder). scripts/build.sh hands
# the installed folder over as AUTOEXTRACT_LIBARCHIVE_PREFIX.
set(AUTOEXTRACT_LIBARCHIVE_PREFIX "" CACHE PATH
  "Folder where scripts/build-libarchive.sh installed the static libarchive (it prints it)")
set(libarchive_prefix "${AUTOEXTRACT_LIBARCHIVE_PREFIX}")
set(libarchive_pc "${libarchive_prefix}/lib/pkgconfig/libarchive.pc")
if(NOT libarchive_prefix OR NOT EXISTS "${libarchive_prefix}/lib/libarchive.a" OR NOT EXISTS "${libarchive_pc}")
  message(FATAL_ERROR
    "No static libarchive in AUTOEXTRACT_LIBARCHIVE_PREFIX='${libarchive_prefix}': configure with "
    "-DAUTOEXTRACT_LIBARCHIVE_PREFIX=$(bash scripts/build-libarchive.sh), or build with scripts/build.sh")
endif()
# A rebuilt library (another version) is taken up by the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${libarchive_pc}")

# The libraries libarchive was built with, in the order its pkg-config file gives: each after the
# libraries that use it, as a static link needs.
file(STRINGS "${libarchive_pc}" libarchive_private REGEX "^Libs.private:")
string(REGEX MATCHALL "-l[^ ]+" libarchive_private "${libarchive_private}")
set(libarchive_dependencies "")
foreach(flag IN LISTS libarchive_private)
  string(SUBSTRING "${flag}" 2 -1 name)
  if(name STREQUAL "z")
    list(APPEND libarchive_dependencies ZLIB::ZLIB)
    continue()
  endif()
  # A library built with libarchive (liblzma) is kept beside it and taken from there.
  if(EXISTS "${libarchive_prefix}/lib/lib${name}.a")
    list(APPEND libarchive_dependencies "${libarchive_prefix}/lib/lib${name}.a")
    continue()
  endif()
  find_library(AUTOEXTRACT_STATIC_${name} NAMES lib${name}.a)
  if(NOT AUTOEXTRACT_STATIC_${name})
    message(FATAL_ERROR "lib${name}.a, which libarchive needs, is missing (scripts/install-deps.sh installs it)")
  endif()
  list(APPEND libarchive_dependencies "${AUTOEXTRACT_STATIC_${name}}")
endforeach()

add_library(autoextract::libarchive STATIC IMPORTED)
set_target_properties(autoextract::libarchive PROPERTIES
  IMPORTED_LOCATION "${libarchive_prefix}/lib/libarchive.a"
  INTERFACE_INCLUDE_DIRECTORIES "${libarchive_prefix}/include"
  INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC
  INTERFACE_LINK_LIBRARIES "${libarchive_dependencies}")
message(STATUS "libarchive: ${libarchive_prefix} (with ${libarchive_private})")
