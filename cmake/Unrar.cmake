# The unrar library the archiver links: RARLAB's library built static by scripts/build-unrar.sh
# from Debian's source package (quick open switched off). scripts/configure.sh hands its folder
# over as AUTOEXTRACT_UNRAR_PREFIX; UNRAR_LIBRARY and UNRAR_INCLUDE_DIR are what archiver/ links.
set(AUTOEXTRACT_UNRAR_PREFIX "" CACHE PATH
  "Folder where scripts/build-unrar.sh installed the static unrar library (it prints it)")
if(NOT AUTOEXTRACT_UNRAR_PREFIX OR NOT EXISTS "${AUTOEXTRACT_UNRAR_PREFIX}/lib/libunrar.a")
  message(FATAL_ERROR
    "No static unrar library in AUTOEXTRACT_UNRAR_PREFIX='${AUTOEXTRACT_UNRAR_PREFIX}': configure with "
    "-DAUTOEXTRACT_UNRAR_PREFIX=$(bash scripts/build-unrar.sh), or build with scripts/build.sh")
endif()
set(UNRAR_LIBRARY "${AUTOEXTRACT_UNRAR_PREFIX}/lib/libunrar.a")
set(UNRAR_INCLUDE_DIR "${AUTOEXTRACT_UNRAR_PREFIX}/include")
# A rebuilt library is taken up by the next build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${UNRAR_LIBRARY}")
message(STATUS "unrar library: ${AUTOEXTRACT_UNRAR_PREFIX}")
