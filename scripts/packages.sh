# Sourced by the scripts: installs the Debian packages that the build, the tests and the demo
# need, when any is missing. As root it runs apt-get itself; otherwise it prints the one command
# that does the same (the same list, without a prompt) and fails. What goes wrong outside the
# project (no network, an interrupted dpkg, apt's lock taken) it says in a line of its own, with
# apt's last lines. Also the check that the build trees can be written. Messages start with
# $script (the script's name as the README gives it), or this shell's name.

# By Debian package name: what the build needs, what the demo adds, what the tests add.
build_packages=(cmake g++ make pkg-config libxcb1-dev libxcb-randr0-dev libxcb-xinerama0-dev)
demo_packages=("${build_packages[@]}" xvfb feh)
packages=(
  "${demo_packages[@]}"
  libgtest-dev x11-utils
  mandoc xdotool bash-completion zsh dpkg-dev file lintian  # page lint, completions, the .deb
  xinit  # the pages of startx and xinit, which morvane's page refers to
  openbox man-db groff-base bsdextrautils systemd  # a window manager, pages under man, the unit
  i3-wm herbstluftwm twm x11-xserver-utils  # more window managers; xrandr's monitors
  fvwm3 sawfish xserver-xephyr wmctrl  # window managers that move any window; heads; its states
  valgrind clang-tidy clang-format cppcheck  # memcheck, static analysis and format
  ratpoison locales  # a window manager without a client list; an ISO 8859-1 locale to build
  blackbox fluxbox jwm icewm  # window managers with panels of their own
  bspwm xfwm4 dbus-daemon cwm evilwm wmaker pekwm  # more (xfwm4 reads its settings over a bus)
  marco mate-settings-daemon-common metacity  # and marco's settings, which it ends without
)

# Of those, the ones the tests use where the release has them: Debian testing has dropped sawfish,
# and the cases under it say that they were skipped; blackbox and pekwm may go the same way.
optional_packages=(sawfish blackbox pekwm)

# apt-get's own lines, quiet enough for a log, and read here: they run in the C locale, since
# apt speaks the user's language, in which none of the lines looked for would be found. (no progress bar redrawn in place).
apt_options=(-y -q --no-install-recommends -o APT::Color=0 -o Dpkg::Use-Pty=0)

# installed PACKAGE: dpkg has it unpacked and configured. Its status is "want flag state": what
# was asked for (install, hold, deinstall...) does not matter, only an ok "installed" does;
# half-installed, unpacked, half-configured, triggers-awaited, config-files or not-installed
# packages are missing.
installed() {
  local want flag state
  read -r want flag state < <(dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null)
  [ -n "$want" ] && [ "$flag" = ok ] && [ "$state" = installed ]
}

# available PACKAGE: apt's package lists offer a version of it to install.
available() {
  local candidate
  candidate=$(LC_ALL=C apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# Drops from the array missing the optional packages that apt's lists do not offer, each with a
# line; nothing when there are no lists to tell (a machine that never ran apt-get update).
drop_unavailable() {
  local kept=() p o
  available "${build_packages[0]}" || return 0
  for p in "${missing[@]}"; do
    for o in "${optional_packages[@]}"; do
      if [ "$p" = "$o" ] && ! available "$p"; then
        echo "  $p is not in this release's packages: the tests that need it are skipped"
        continue 2
      fi
    done
    kept+=("$p")
  done
  missing=("${kept[@]}")
}

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  [ "$(id -u)" -eq 0 ] || drop_unavailable
  ((${#missing[@]})) || return 0
  local command="apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
      echo "Missing packages (${#missing[@]}). Install them, with what they need:"
      echo "  sudo apt-get update && sudo $command"
    else
      echo "Missing packages (${#missing[@]}). Install them, with what they need, as root" \
        "(for example after su -):"
      echo "  apt-get update && $command"
    fi
    echo "then run ${script:-${0##*/}} again."
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  local log status=0
  log=$(mktemp) || return 1
  echo "Installing ${#missing[@]} packages with what they need: ${missing[*]}"
  echo "  reading the package lists (apt-get update)"
  LC_ALL=C apt-get update -q </dev/null >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    apt_failed update "$status" "$log"
    rm -f "$log"
    return 1
  fi
  # apt-get update ends well when some sources could not be read: what it could not fetch is
  # said here, and the installation shows whether the lists it has are enough.
  if grep -q '^W: Failed to fetch' "$log"; then
    echo "  apt-get update could not read every source; its warnings:"
    grep '^W: ' "$log" | tail -n 3 | sed 's/^/    /'
  fi
  drop_unavailable
  if ((${#missing[@]} == 0)); then
    rm -f "$log"
    return 0
  fi
  LC_ALL=C apt-get install "${apt_options[@]}" "${missing[@]}" </dev/null 2>&1 | tee -a "$log" |
    apt_phases
  status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || apt_failed install "$status" "$log"
  rm -f "$log"
  return "$status"
}

# apt_failed STEP STATUS LOG: one line that says what failed and, where apt's words show it,
# what to do; then apt's last lines (a failed download repeats one error per package).
apt_failed() {
  local hint=
  if grep -q 'dpkg was interrupted' "$3"; then
    hint="an earlier installation was interrupted; run 'dpkg --configure -a' as root, then this again"
  elif grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock' "$3"; then
    hint="another program is installing packages (apt's lock is taken); let it end, then run this again"
  elif grep -qE 'Failed to fetch|Unable to fetch|Temporary failure resolving|Could not resolve|Could not connect|Unable to connect|Network is unreachable|Connection timed out' "$3"; then
    hint="no network, or the mirror is unreachable (apt's sources: /etc/apt/sources.list, /etc/apt/sources.list.d/)"
  fi
  echo "${script:-${0##*/}}: apt-get $1 failed (status $2)${hint:+: $hint}; apt's last lines:"
  grep -v '^[[:space:]]*$' "$3" | tail -n 4 | sed 's/^/    /'
}

# Reads apt-get's lines and prints the few that say what it will do, then a line whenever it
# goes on to another phase (downloading, unpacking, setting up) and, every few seconds within
# one, how far that phase has come. Its errors are left to apt_failed.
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
      "Need to get "* | "After this operation, "*)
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

# writable_trees DIR...: each build tree can be made or written, so that a clone the user cannot
# write to ends here, in one line, before anything is installed or built.
writable_trees() {
  local tree dir
  for tree in "$@"; do
    dir=$tree
    while [ ! -e "$dir" ]; do dir=$(dirname "$dir"); done
    if [ ! -d "$dir" ] || [ ! -w "$dir" ]; then
      echo "${script:-${0##*/}}: cannot write to $dir (for the build tree $tree);" \
        "BUILD_DIR=/some/folder ${script:-${0##*/}} builds there instead"
      return 1
    fi
  done
}
