# Sourced by the scripts: installs the Debian packages that the build, the tests and the demo
# need, when any is missing. As root it runs apt-get itself; otherwise it prints the one command
# to run and fails.

# By Debian package name: what the build needs, what the demo adds, what the tests add.
build_packages=(cmake g++ make pkg-config libxcb1-dev)
demo_packages=("${build_packages[@]}" xvfb feh)
packages=(
  "${demo_packages[@]}"
  libgtest-dev x11-utils
  mandoc xdotool bash-completion zsh dpkg-dev file  # page lint, completions, the .deb
  openbox man-db groff-base bsdextrautils systemd  # a window manager, pages under man, the unit
  i3-wm herbstluftwm twm x11-xserver-utils  # more window managers; xrandr's monitors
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
    if command -v sudo >/dev/null; then
      echo "Missing packages. Install them with:"
      echo "  sudo apt-get install ${missing[*]}"
    else
      echo "Missing packages. Install them as root (for example after su -) with:"
      echo "  apt-get install ${missing[*]}"
    fi
    return 1
  fi
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null >/dev/null &&
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}
