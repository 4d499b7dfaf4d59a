# Sourced by the scripts: installs the Debian packages that the build, the tests and the demo
# need, when any is missing. As root it runs apt-get itself; otherwise it prints the one command
# to run and fails.

# What the build and the tests need, by Debian package name.
packages=(
  cmake g++ make pkg-config
  libgtest-dev libxcb1-dev
  xvfb feh x11-utils
  mandoc xdotool bash-completion zsh dpkg-dev file  # page lint, completions, the .deb
  openbox man-db groff-base bsdextrautils systemd  # a window manager, pages under man, the unit
  valgrind clang-tidy clang-format cppcheck  # memcheck, static analysis and format
)

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' ||
      missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    return 1
  fi
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null >/dev/null &&
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}
