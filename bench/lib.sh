# Sourced by the bench scripts: packages, the build, the floors and a private X server.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$top/build-bench}
floors=$build/bench
results=$build/bench-results
mkdir -p "$floors" "$results"

# What the benchmarks need beyond the build and test packages, by Debian package name.
bench_packages=(cmake g++ make pkg-config libxcb1-dev libgtest-dev xvfb feh x11-utils
                hyperfine xdotool strace valgrind jq)

ensure_bench_packages() {
  local missing=() p
  for p in "${bench_packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' ||
      missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}

# The programs as they are shipped (RelWithDebInfo, the project's default), and the floors,
# which are plain C built with the same optimisation level.
build_all() {
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "$@" >/dev/null
  local f
  for f in list_floor sleep_floor counting_viewer; do
    cc -std=c11 -O2 -g -Wall -Wextra -Werror -o "$floors/$f" "$top/bench/$f.c"
  done
  for f in geometry_floor make_window; do
    cc -std=c11 -O2 -g -Wall -Wextra -Werror -o "$floors/$f" "$top/bench/$f.c" \
      $(pkg-config --cflags --libs xcb)
  done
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
