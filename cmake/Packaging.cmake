# Install rules for the manual pages and shell completions, and the Debian package.
# The programs install themselves (morvane/ and quelt/); everything here is relative to the
# install prefix, so that --prefix and DESTDIR move all of it together.
# The install scripts written here take the source and build folders' paths as bracket
# arguments, which they read literally: a blank, quote, ";" or "$" in them stays as it is.

# TEXT as a bracket argument ([=[TEXT]=]), which a CMake script reads literally, as one word.
function(bracket_argument out text)
  set(level "")
  while(text MATCHES "]${level}]")
    string(APPEND level "=")
  endwhile()
  set(${out} "[${level}[${text}]${level}]" PARENT_SCOPE)
endfunction()

# configure_installed(IN OUT VARIABLE PATH QUOTING): IN written to OUT at install time, with
# @VARIABLE@ the installed PATH (under the install prefix when relative): only then is the prefix
# known for certain (cmake --install --prefix, and cpack, which installs into /usr). QUOTING is
# "shell" (in single quotes, where no character means anything to the shell) or "systemd"
# (ExecStart's first word: systemd expands "%" specifiers in it and splits the line at blanks
# outside double quotes; quotes and backslashes it refuses in an executable's name, and "$" it
# leaves as it is there).
function(configure_installed in out variable path quoting)
  foreach(name in out path)
    bracket_argument(${name} "${${name}}")
  endforeach()
  install(CODE "
  set(path ${path})
  if(NOT IS_ABSOLUTE \"\${path}\")
    set(path \"\${CMAKE_INSTALL_PREFIX}/\${path}\")
  endif()
  set(in ${in})
  set(out ${out})
  set(variable ${variable})
  set(quoting ${quoting})")
  install(CODE [[
  if(quoting STREQUAL shell)
    string(REPLACE "'" "'\\''" path "${path}")
    set(path "'${path}'")
  else()
    string(REPLACE "%" "%%" path "${path}")
    if(path MATCHES "[ \t]")
      set(path "\"${path}\"")
    endif()
  endif()
  set(${variable} "${path}")
  configure_file("${in}" "${out}" @ONLY)]])
endfunction()

# The pages go out compressed, as Debian's policy asks and man reads them; -n leaves the name and
# time out of the header, so that the same page gives the same file.
set(pages)
foreach(page morvane.1 quelt.1)
  set(source "${PROJECT_SOURCE_DIR}/man/${page}")
  set(compressed "${PROJECT_BINARY_DIR}/man/${page}.gz")
  add_custom_command(OUTPUT "${compressed}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/man"
    COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh "${source}" "${compressed}"
    DEPENDS "${source}" VERBATIM)
  list(APPEND pages "${compressed}")
  install(FILES "${compressed}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
add_custom_target(manpages ALL DEPENDS ${pages})

# bash-completion loads a command's completion on first use from the folder its pkg-config file
# names. That folder lies under bash-completion's own prefix (/usr); ours goes to the same place
# under our prefix, so that a /usr/local install stays in /usr/local.
set(BASH_COMPLETION_INSTALL_DIR share/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(bash_completion_prefix bash-completion prefix)
  pkg_get_variable(bash_completion_dir bash-completion completionsdir)
  if(bash_completion_prefix AND bash_completion_dir)
    cmake_path(IS_PREFIX bash_completion_prefix "${bash_completion_dir}" NORMALIZE inside)
    if(inside)
      file(RELATIVE_PATH BASH_COMPLETION_INSTALL_DIR
           "${bash_completion_prefix}" "${bash_completion_dir}")
    endif()
  endif()
endif()
# quelt's completions run quelt-windows by the path written into them: the build tree's in the
# copies beside it in the build tree (which the tests use), the installed one in those that are
# installed, written when they are installed (the prefix is known for certain only then). The
# path goes in single quotes, so that no character of it means anything to the shell.
function(write_completions dir helper)
  string(REPLACE "'" "'\\''" QUELT_WINDOWS "${helper}")
  set(QUELT_WINDOWS "'${QUELT_WINDOWS}'")
  foreach(file quelt.bash _quelt)
    configure_file("${PROJECT_SOURCE_DIR}/completions/${file}" "${dir}/${file}" @ONLY)
  endforeach()
endfunction()
write_completions("${PROJECT_BINARY_DIR}/completions"
                  "${PROJECT_BINARY_DIR}/libexec/quelt-windows")
foreach(file morvane.bash _morvane)
  configure_file("${PROJECT_SOURCE_DIR}/completions/${file}"
                 "${PROJECT_BINARY_DIR}/completions/${file}" COPYONLY)
endforeach()
foreach(file quelt.bash _quelt)
  configure_installed("${PROJECT_SOURCE_DIR}/completions/${file}"
                      "${PROJECT_BINARY_DIR}/completions/installed/${file}" QUELT_WINDOWS
                      "${CMAKE_INSTALL_LIBEXECDIR}/morvane-quelt/quelt-windows" shell)
endforeach()
# The centring example runs quelt-place by the path written into it, the same way: the build
# tree's copy (which the tests run) names the one built there, the installed one the installed.
function(write_centre_window file helper)
  string(REPLACE "'" "'\\''" QUELT_PLACE "${helper}")
  set(QUELT_PLACE "'${QUELT_PLACE}'")
  configure_file("${PROJECT_SOURCE_DIR}/contrib/centre-window" "${file}" @ONLY)
endfunction()
write_centre_window("${PROJECT_BINARY_DIR}/contrib/centre-window"
                    "${PROJECT_BINARY_DIR}/libexec/quelt-place")
configure_installed("${PROJECT_SOURCE_DIR}/contrib/centre-window"
                    "${PROJECT_BINARY_DIR}/contrib/installed/centre-window" QUELT_PLACE
                    "${CMAKE_INSTALL_LIBEXECDIR}/morvane-quelt/quelt-place" shell)
install(FILES completions/morvane.bash DESTINATION ${BASH_COMPLETION_INSTALL_DIR} RENAME morvane)
install(FILES ${PROJECT_BINARY_DIR}/completions/installed/quelt.bash
        DESTINATION ${BASH_COMPLETION_INSTALL_DIR} RENAME quelt)
# zsh searches share/zsh/site-functions under /usr/local, but under /usr Debian's zsh searches
# share/zsh/vendor-completions, the folder for packages' completions, and not site-functions.
# The prefix is known for certain only when installing (cpack installs into /usr).
bracket_argument(zsh_morvane "${PROJECT_SOURCE_DIR}/completions/_morvane")
bracket_argument(zsh_quelt "${PROJECT_BINARY_DIR}/completions/installed/_quelt")
install(CODE "
  set(zsh_dir site-functions)
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(zsh_dir vendor-completions)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${zsh_dir}\"
       TYPE FILE FILES ${zsh_morvane} ${zsh_quelt})")

# The systemd user unit, for every user, in the user-unit folder under the prefix. Its ExecStart
# names the installed morvane, so it is written when it is installed: only then is the prefix
# known for certain (cmake --install --prefix, and cpack, which installs into /usr).
set(SYSTEMD_USER_UNIT_DIR lib/systemd/user)
install(CODE "set(UNIT_DIR \"\${CMAKE_INSTALL_PREFIX}/${SYSTEMD_USER_UNIT_DIR}\")")
configure_installed("${PROJECT_SOURCE_DIR}/contrib/morvane.service.in"
                    "${PROJECT_BINARY_DIR}/contrib/morvane.service" MORVANE
                    "${CMAKE_INSTALL_BINDIR}/morvane" systemd)
install(FILES ${PROJECT_BINARY_DIR}/contrib/morvane.service DESTINATION ${SYSTEMD_USER_UNIT_DIR})
# The .xinitrc lines, the session target that starts the unit from startx and the script that
# centres a window, as examples.
install(FILES contrib/xinitrc contrib/xsession.target
              ${PROJECT_BINARY_DIR}/contrib/installed/centre-window
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# cpack -G DEB
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane-quelt)
set(CPACK_PACKAGE_VENDOR "morvane-quelt maintainers")
set(CPACK_PACKAGE_CONTACT
    "morvane-quelt maintainers <maintainers@users.noreply.c-seed-7d301116.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wallpaper rotator and window attribute tool for X11")
set(CPACK_PACKAGE_DESCRIPTION
    "Two small command-line tools for an X11 desktop.

morvane sets the desktop background to a random picture from a
directory, once or again and again at a fixed interval, through the
image viewer feh.

quelt prints the position, size, border width or id of X windows, or
answers whether a window exists, is viewable or is override-redirect
through its exit status, for shell scripts that arrange windows.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the binaries through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# morvane does nothing without feh; bash reads the completions only through bash-completion
# (zsh needs nothing more); the centre-window example moves windows with xdotool.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "feh, bash-completion")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xdotool)
include(CPack)

# The licence and the release notes where Debian looks for them: copyright in Debian's
# machine-readable format, with LICENSE's text as its licence paragraph, and the changelog of a
# native package (no Debian revision), cmake/changelog, as changelog.gz. gzip -n leaves the name
# and time out, so that the package stays the same file.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
string(REGEX REPLACE "^MIT License\n\nCopyright [^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/doc/copyright" CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: 2026 the morvane-quelt authors
License: Expat
 ${licence}
")
set(changelog "${PROJECT_BINARY_DIR}/doc/changelog.gz")
add_custom_command(OUTPUT "${changelog}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/doc"
  COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh "${PROJECT_SOURCE_DIR}/cmake/changelog" "${changelog}"
  DEPENDS "${PROJECT_SOURCE_DIR}/cmake/changelog" VERBATIM)
add_custom_target(changelog ALL DEPENDS "${changelog}")
install(FILES "${PROJECT_BINARY_DIR}/doc/copyright" "${changelog}"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
