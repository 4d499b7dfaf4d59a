# Sourced by the bench scripts: packages, the build, the floors and a private X server.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$top/build-bench}
floors=$build/bench
results=$build/bench-results
mkdir -p "$floors" "$results"
# The machine is shared: as root, run the benchmarks (and the X server they start) ahead of
# ordinary jobs, which lowers the noise but does not remove it.
[ "$(id -u)" -eq 0 ] && renice -n -10 $$ >/dev/null

# What the benchmarks need beyond the build and test packages, by Debian package name; the
# installer is the one the project's own scripts use.
source "$top/scripts/packages.sh"
ensure_bench_packages() { ensure_packages "${packages[@]}" hyperfine xdotool strace valgrind jq xtrace; }

# The programs as they are shipped (RelWithDebInfo, the project's default), and the floors,
# which are plain C built with the same optimisation level.
build_all() {
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "$@" >/dev/null
  local f
  for f in list_floor sleep_floor counting_viewer; do
    cc -std=c11 -O2 -g -Wall -Wextra -Werror -o "$floors/$f" "$top/bench/$f.c"
  done
  build_xcb_floors geometry_floor make_window
}
# build_xcb_floors NAME...: bench/NAME.c, each linked with libxcb.
build_xcb_floors() {
  local f
  for f; do
    cc -std=c11 -O2 -g -Wall -Wextra -Werror -o "$floors/$f" "$top/bench/$f.c" \
      $(pkg-config --cflags --libs xcb)
  done
}

# An openbox for the benchmarks, in a home of its own whose rc.xml places a new window under the
# mouse: its default smart placement looks at every window already placed (1,000 clients took it
# about ten minutes). start_openbox starts it on DISPLAY; stop_all ends it and the X server, and
# runs at the exit with the home's removal.
openbox_pid= home=
openbox_home() {
  home=$(mktemp -d)
  trap 'stop_all; rm -rf "$home"' EXIT
  mkdir -p "$home/.config/openbox"
  cat >"$home/.config/openbox/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <placement><policy>UnderMouse</policy></placement>
</openbox_config>
XML
}
start_openbox() {
  HOME=$home openbox --sm-disable >/dev/null 2>&1 &
  openbox_pid=$!
}
stop_all() {
  [ -n "$openbox_pid" ] && { kill "$openbox_pid" 2>/dev/null; wait "$openbox_pid" 2>/dev/null; }
  openbox_pid=
  stop_xvfb
}

# The same program built without the hardening (HARDEN=OFF: the compiler's defaults, which on
# Debian are PIE and RELRO without BIND_NOW), in a tree of its own; prints the program's path.
build_unhardened() {  # build_unhardened TARGET
  cmake -S "$top" -B "$build/unhardened" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON \
    -DBUILD_TESTING=OFF -DHARDEN=OFF >/dev/null
  cmake --build "$build/unhardened" -j "$(nproc)" --target "$1" >/dev/null
  echo "$build/unhardened/$1/$1"
}

# A private X server: Xvfb picks a free display and writes its number to descriptor 3.
xvfb_pid=
start_xvfb() {
  local file=$results/display
  : >"$file"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$file" 2>/dev/null &
  xvfb_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q '^[0-9]' "$file" && break
    sleep 0.1
  done
  grep -q '^[0-9]' "$file" || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$file")
}
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}

machine() {
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
       "$(uname -sr), $(cc --version | head -n1)"
}

# ratio A B: A / B to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Entries of .init_array: run before main (one, frame_dummy, is in every program).
init_array_entries() {
  local size
  size=$(readelf -W -S "$1" | sed 's/^ *\[ *[0-9]*\]//' | awk '$1 == ".init_array" { print $5 }')
  if [ -n "$size" ]; then echo $((0x$size / 8)); else echo 0; fi
}

# What a program loads and runs before main, and what the dynamic loader spends on it.
startup_report() {  # startup_report PROGRAM ARGS...
  local p=$1
  strip -o "$results/stripped" "$p"
  echo "-- $p: $(stat -c %s "$p") bytes, stripped $(stat -c %s "$results/stripped")"
  echo "  needs: $(readelf -d "$p" | awk '/NEEDED/ { gsub(/[][]/, "", $NF); printf "%s ", $NF }')"
  echo "  .init_array entries: $(init_array_entries "$p")," \
       "iostream initialiser: $(nm -C "$p" 2>/dev/null | grep -c 'ios_base::Init' || true)"
  { LD_DEBUG=statistics "$@" 2>&1 >/dev/null || true; } |
    grep -E 'total startup time|time needed for relocation|number of relocations:|relocations from cache|objects loaded' |
    sed 's/^ *[0-9]*: */  /'
}

# User-space instructions of one run (callgrind; the dynamic loader included, children not).
instructions() {
  local out=$results/callgrind.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$results/callgrind.err" || true
  awk '/^summary:/ { print $2 }' "$out"
}

# Several hyperfine rounds of the same commands, so that a change of the machine's load hits all
# of them alike; the rounds' times are pooled per command into NAME.json.
rounds() {  # rounds NAME ROUNDS RUNS-PER-ROUND hyperfine-arguments...
  local name=$1 n=$2 runs=$3 i
  shift 3
  for ((i = 1; i <= n; i++)); do
    hyperfine --warmup 2 --runs "$runs" --export-json "$results/$name-$i.json" "$@" >/dev/null 2>>"$results/hyperfine-warnings.txt"
  done
  jq -s '[.[].results[]] | group_by(.command) | map({command: .[0].command,
      times: (map(.times) | add), user: (map(.user) | add / length),
      system: (map(.system) | add / length)}) |
    map(. + {median: (.times | sort | .[length / 2 | floor]),
             mean: (.times | add / length)})' "$results/$name"-[0-9]*.json >"$results/$name.json"
  rm -f "$results/$name"-[0-9]*.json
}
