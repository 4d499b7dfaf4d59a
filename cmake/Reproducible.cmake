# The same sources give the same binaries wherever they are built: the source and build folders
# are written into the debug information (and through it into the build id, which survives
# stripping) as "." and "build", and into __FILE__ the same way. The build tree's own path comes
# last, so that it wins when it lies inside the source tree (GCC tries the last map first).
# The package's archive takes its times from SOURCE_DATE_EPOCH (docs/packaging.md).
add_compile_options(
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
  "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

# The folders of the package get mode 755 whatever the builder's umask: the install makes them
# with mkdir, which the umask masks (a umask of 077 would ship /usr/share/zsh as drwx------).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageFolders.cmake)
