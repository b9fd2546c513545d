# Run by cpack once the files are staged and before the Debian package is built
# (CPACK_PRE_BUILD_SCRIPTS). It completes Depends with dpkg-shlibdeps, run on the program and on
# the archiver the program carries: the archiver is not a file of the package, so CPack's own
# dpkg-shlibdeps step would never see the libraries it loads (libudfread).
# The names Packaging.cmake declares stay in Depends; where dpkg-shlibdeps names the same package
# with a minimum version, that versioned form replaces the bare name.

include(${CPACK_AUTOEXTRACT_ELF_FILES_LIST})  # sets autoextract_elf_files

find_program(dpkg_shlibdeps dpkg-shlibdeps)
if(NOT dpkg_shlibdeps)
  message(WARNING "dpkg-shlibdeps not found (package dpkg-dev): Depends lists only the declared names")
  return()
endif()

foreach(file IN LISTS autoextract_elf_files)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is not built; build the project before running cpack")
  endif()
endforeach()

# dpkg-shlibdeps insists on a debian/control in its working folder, even an empty one.
set(work_dir "${CPACK_TOPLEVEL_DIRECTORY}/autoextract-shlibdeps")
file(REMOVE_RECURSE "${work_dir}")
file(WRITE "${work_dir}/debian/control" "")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${dpkg_shlibdeps} -O ${autoextract_elf_files}
  WORKING_DIRECTORY "${work_dir}"
  OUTPUT_VARIABLE shlibdeps_output ERROR_VARIABLE shlibdeps_error RESULT_VARIABLE shlibdeps_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${work_dir}")
if(NOT shlibdeps_result EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${autoextract_elf_files}:\n${shlibdeps_error}")
endif()

string(REGEX REPLACE "^.*Depends=" "" detected "${shlibdeps_output}")
string(REPLACE ", " ";" detected "${detected}")
string(REPLACE ", " ";" declared "${CPACK_DEBIAN_PACKAGE_DEPENDS}")

set(merged ${detected})
foreach(relation IN LISTS declared)
  string(REGEX MATCH "^[^ (|]+" name "${relation}")
  string(REGEX REPLACE "([.+])" "\\\\\\1" name_pattern "${name}")
  set(found FALSE)
  foreach(existing IN LISTS detected)
    if(existing MATCHES "^${name_pattern}( |$)")
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    list(APPEND merged "${relation}")
  endif()
endforeach()
list(SORT merged)
list(JOIN merged ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
