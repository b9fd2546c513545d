# Installing autoextract as a desktop application, and building its Debian package.
#
#   cmake --install <build> [--prefix /usr]      program, menu entry, icon and the watcher's user unit
#   cpack --config <build>/CPackConfig.cmake     autoextract_<version>_<arch>.deb
#
# The archiver travels inside the program, so the package installs no separate archiver; the
# libraries it needs when it runs are still declared as the package's dependencies below.

include(GNUInstallDirs)

set(AUTOEXTRACT_DESKTOP_FILE ${PROJECT_SOURCE_DIR}/resources/autoextract.desktop)
set(AUTOEXTRACT_ICON_FILE ${PROJECT_SOURCE_DIR}/resources/autoextract.svg)

# The program target comes from app/; until it exists the menu entry and icon still install.
if(TARGET autoextract)
  install(TARGETS autoextract RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${AUTOEXTRACT_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${AUTOEXTRACT_ICON_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The watcher without a window as a systemd user service (systemctl --user enable --now
# autoextract-watch); /usr/lib/systemd/user is where packages put user units.
install(FILES ${PROJECT_SOURCE_DIR}/resources/autoextract-watch.service
  DESTINATION lib/systemd/user)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME autoextract)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(AUTOEXTRACT_PACKAGE_MAINTAINER
  "autoextract maintainers <maintainers@users.noreply.c-seed-178f82f8.example>"
  CACHE STRING "Maintainer field of the Debian package (name <email>)")
set(CPACK_PACKAGE_VENDOR "autoextract maintainers")
set(CPACK_PACKAGE_CONTACT "${AUTOEXTRACT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "automatic archive extractor for a watched folder (自动解压)")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "自动解压 turns one folder into an automatic extraction folder. Once automatic extraction is\n"
  "switched on, every ZIP, RAR, 7z or ISO archive that lands in the folder is extracted into it\n"
  "and the archive is then filed away in a storage sub-folder. The archiver it uses is carried\n"
  "inside the program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME autoextract)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# Depends names every package the program needs when it runs, including those no linker sees:
# the libraries of the archiver the program carries (libudfread0; its libarchive and unrar library
# are linked in statically, cmake/Libarchive.cmake and cmake/Unrar.cmake) and the Qt plug-ins loaded at run
# time (the platform plug-ins live in libqt6gui6, the SVG icon engine in libqt6svg6), and libsecret-1-0,
# which QtKeychain (libqt6keychain1) loads at run time to reach the user's keyring (the Secret Service
# itself, gnome-keyring or another, is the desktop's; libqt6keychain1 recommends gnome-keyring). At
# packaging time DebianDepends.cmake adds the minimum versions
# that dpkg-shlibdeps finds for the program and for the archiver.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6widgets6, libqt6gui6, libqt6core6, libqt6dbus6, libqt6svg6, libqt6keychain1, libsecret-1-0, libudfread0, libminizip1, zlib1g, libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
if(TARGET autoextract)
  set(autoextract_elf_files "$<TARGET_FILE:autoextract>")
  if(TARGET autoextract-archiver)
    string(APPEND autoextract_elf_files ";$<TARGET_FILE:autoextract-archiver>")
  endif()
  set(CPACK_AUTOEXTRACT_ELF_FILES_LIST ${PROJECT_BINARY_DIR}/autoextract-package-elf-files.cmake)
  file(GENERATE OUTPUT ${CPACK_AUTOEXTRACT_ELF_FILES_LIST}
    CONTENT "set(autoextract_elf_files \"${autoextract_elf_files}\")\n")
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianDepends.cmake)
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
