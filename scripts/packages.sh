# Sourced by the scripts: installs the Debian packages that the build, the tests and the demo
# need, when any is missing. As root it runs apt-get itself; otherwise it prints the one command
# that does the same (the same list, without a prompt) and fails.

# By Debian package name: what the build needs, what the demo adds, what the tests add.
build_packages=(cmake g++ make pkg-config libxcb1-dev)
demo_packages=("${build_packages[@]}" xvfb feh)
packages=(
  "${demo_packages[@]}"
  libgtest-dev x11-utils
  mandoc xdotool bash-completion zsh dpkg-dev file  # page lint, completions, the .deb
  xinit  # the pages of startx and xinit, which morvane's page refers to
  openbox man-db groff-base bsdextrautils systemd  # a window manager, pages under man, the unit
  i3-wm herbstluftwm twm x11-xserver-utils  # more window managers; xrandr's monitors
  fvwm3 sawfish xserver-xephyr wmctrl  # window managers that move any window; heads; its states
  valgrind clang-tidy clang-format cppcheck  # memcheck, static analysis and format
  ratpoison locales  # a window manager without a client list; an ISO 8859-1 locale to build
)

# apt-get's own lines, quiet enough for a log (no progress bar redrawn in place).
apt_options=(-y -q --no-install-recommends -o APT::Color=0 -o Dpkg::Use-Pty=0)

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' ||
      missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local command="apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages (${#missing[@]}). Install them, with what they need, as root:"
    if command -v sudo >/dev/null; then
      echo "  sudo apt-get update && sudo $command"
    else
      echo "  apt-get update && $command"
      echo "(for example after su -), then run this again."
    fi
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  local log status
  log=$(mktemp) || return 1
  echo "Installing ${#missing[@]} packages with what they need: ${missing[*]}"
  echo "  reading the package lists (apt-get update)"
  if ! apt-get update -q </dev/null >"$log" 2>&1; then
    tail -n 20 "$log"
    rm -f "$log"
    return 1
  fi
  apt-get install "${apt_options[@]}" "${missing[@]}" </dev/null 2>&1 | tee -a "$log" |
    apt_phases
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "apt-get install failed (status $status); its last lines:"
    tail -n 20 "$log"
  fi
  rm -f "$log"
  return "$status"
}

# Reads apt-get's lines and prints the few that say what it will do, then a line whenever it
# goes on to another phase (downloading, unpacking, setting up) and, every few seconds within
# one, how far that phase has come.
apt_phases() {
  local line phase= now total=0 last=$SECONDS
  local -A count=()
  while IFS= read -r line; do
    case $line in
      *" newly installed, "*)
        total=${line%% newly installed*}
        total=${total##* }
        echo "  $line"
        continue
        ;;
      "Need to get "* | "After this operation, "* | E:* | W:*)
        echo "  $line"
        continue
        ;;
      Get:*) now=downloading ;;
      "Unpacking "*) now=unpacking ;;
      "Setting up "*) now="setting up" ;;
      *) continue ;;
    esac
    count[$now]=$((${count[$now]:-0} + 1))
    if [ "$now" != "$phase" ] || ((count[$now] == total || SECONDS - last >= 3)); then
      echo "  $now: ${count[$now]} of $total"
      phase=$now last=$SECONDS
    fi
  done
}
