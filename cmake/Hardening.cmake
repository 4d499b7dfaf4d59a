# The hardening that Debian's package builds give a program, on every build type, chosen per
# architecture as Debian chooses it: fortified libc calls, a stack protector, stack clash probes,
# control-flow protection (-fcf-protection on x86, branch protection on arm64, none elsewhere), a
# position-independent executable, and the whole GOT read-only after start (RELRO with BIND_NOW).
# Each flag is tried with the compiler first and left out where the target does not take it.
# HARDEN=OFF leaves the compiler's own defaults (on Debian these already include PIE and RELRO
# without BIND_NOW).
option(HARDEN "Build with the hardening flags of a distribution's packages" ON)

if(HARDEN)
  include(CheckCCompilerFlag)
  include(CheckCXXCompilerFlag)
  include(CheckCXXSourceCompiles)
  include(CheckLinkerFlag)

  # The target as the compiler sees it (a cross compiler, or -m32 in CXXFLAGS, on this machine).
  check_cxx_source_compiles("
    #if !defined(__x86_64__) && !defined(__i386__)
    #error not x86
    #endif
    int main() { return 0; }" HARDEN_TARGET_X86)
  check_cxx_source_compiles("
    #ifndef __aarch64__
    #error not arm64
    #endif
    int main() { return 0; }" HARDEN_TARGET_ARM64)

  set(harden_candidates -fstack-protector-strong -fstack-clash-protection)
  if(HARDEN_TARGET_X86)
    list(APPEND harden_candidates -fcf-protection)
  elseif(HARDEN_TARGET_ARM64)
    list(APPEND harden_candidates -mbranch-protection=standard)
  endif()

  # -Werror: GCC only warns of some flags that do nothing for the target (stack clash probes
  # where the stack grows upwards), and CMake's check takes a warning for success.
  set(CMAKE_REQUIRED_FLAGS -Werror)
  set(harden_flags)
  foreach(flag IN LISTS harden_candidates)
    string(MAKE_C_IDENTIFIER "HARDEN_HAS${flag}" var)
    check_c_compiler_flag(${flag} ${var}_C)
    check_cxx_compiler_flag(${flag} ${var}_CXX)
    if(${var}_C AND ${var}_CXX)
      list(APPEND harden_flags ${flag})
    else()
      message(STATUS "Hardening: ${flag} left out: the compiler does not take it for this target")
    endif()
  endforeach()
  add_compile_options(${harden_flags})
  unset(CMAKE_REQUIRED_FLAGS)

  check_linker_flag(CXX "-Wl,-z,relro,-z,now" HARDEN_HAS_RELRO_NOW)
  if(HARDEN_HAS_RELRO_NOW)
    add_link_options(-Wl,-z,relro,-z,now)
  else()
    message(STATUS "Hardening: -Wl,-z,relro,-z,now left out: the linker does not take it")
  endif()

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
