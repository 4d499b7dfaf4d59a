# The same sources give the same binaries wherever they are built: the source and build folders
# are written into the debug information (and through it into the build id, which survives
# stripping) as "." and "build", and into __FILE__ the same way. The build tree's own path comes
# last, so that it wins when it lies inside the source tree (GCC tries the last map first).
# The package's archive takes its times from SOURCE_DATE_EPOCH (README, "As a Debian package").
add_compile_options(
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
  "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

# The folders made by the install, and so those in the package, get the same mode whatever the
# builder's umask (a umask of 077 would otherwise ship /usr/share/... as drwx------).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
