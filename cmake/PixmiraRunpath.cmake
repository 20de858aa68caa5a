# The RUNPATH of the installed targets: in the build tree the library folder
# alone, installed the value the installation needs.
#
# CMake's own way writes the installed value into the installed copy in place
# and, so that it fits, pads the build tree's value with ':' (always at least
# one). The loader reads an empty element as the current folder: every such
# program run from the build tree would also take libraries from wherever it
# was started. Here the build tree's value is the library folder padded, where
# the installed value is longer, with trailing '/' (which the loader drops),
# and the installed copy is rewritten after the install.

# pixmira_runpath_at_install(TARGET DESTINATION RUNPATH [COMPONENT name])
#   DESTINATION: the folder the target is installed to, relative to the
#   prefix or absolute. RUNPATH: a list of folders; empty for none.
function(pixmira_runpath_at_install target destination runpath)
  cmake_parse_arguments(R "" "COMPONENT" "" ${ARGN})
  # Told to leave RUNPATHs out (everywhere, or in the installation), CMake's
  # own handling gives what was asked for.
  if(CMAKE_SKIP_RPATH OR CMAKE_SKIP_INSTALL_RPATH)
    return()
  endif()
  string(REPLACE ";" ":" installed "${runpath}")
  set(build "${CMAKE_BINARY_DIR}/lib")
  string(LENGTH "${build}" have)
  string(LENGTH "${installed}" need)
  while(have LESS need)
    string(APPEND build "/")
    math(EXPR have "${have} + 1")
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${build}")

  if(IS_ABSOLUTE "${destination}")
    set(folder "${destination}")
  else()
    set(folder "\${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  string(REPLACE "$ORIGIN" "\\$ORIGIN" installed "${installed}")
  set(component)
  if(R_COMPONENT)
    set(component COMPONENT ${R_COMPONENT})
  endif()
  install(CODE "file(RPATH_CHANGE FILE \"\$ENV{DESTDIR}${folder}/$<TARGET_FILE_NAME:${target}>\"
    OLD_RPATH \"${build}\" NEW_RPATH \"${installed}\")" ${component})
endfunction()
