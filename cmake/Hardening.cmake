# The hardening that Debian's and Fedora's package builds give a program, on every build type:
# fortified libc calls, a stack protector, stack clash probes, control-flow protection, a
# position-independent executable, and the whole GOT read-only after start (RELRO with BIND_NOW).
# HARDEN=OFF leaves the compiler's own defaults (on Debian these already include PIE and RELRO
# without BIND_NOW).
option(HARDEN "Build with the hardening flags of a distribution's packages" ON)

if(HARDEN)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
  add_link_options(-Wl,-z,relro,-z,now)

  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)

  # glibc fortifies only an optimised build; at -O0 it warns and checks nothing, so the Debug
  # build (-O0) goes without. AddressSanitizer checks those calls itself, and its interceptors
  # do not see the fortified ones, so the sanitizer build goes without too. -U first: some
  # compilers define it already, and a second definition is a warning.
  if(NOT SANITIZE)
    add_compile_options(
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
endif()
