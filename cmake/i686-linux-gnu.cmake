# A build for i386 with Debian's cross compiler, on any Debian machine; an amd64 kernel runs
# what it builds, its tests among them:
#   dpkg --add-architecture i386 && apt-get update
#   apt-get install g++-i686-linux-gnu libxcb1-dev:i386 (and the build's other -dev packages)
#   cmake -S . -B build-i386 --toolchain cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
# pkg-config reads the i386 libraries' files, not this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
