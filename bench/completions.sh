#!/usr/bin/env bash
# One Tab of quelt's completions ("quelt wh " and the list), in bash and in zsh, typed on a
# pseudo-terminal (tab.zsh), with 200 and with 1,000 client windows, on a bare server and under
# openbox: the completion files of the working tree against those of an earlier commit. Prints
# the median of RUNS Tabs per case, in seconds, and checks that every Tab listed every client.
# Usage: bench/completions.sh [runs [before-commit [counts]]]   (default 5 801c4e0 "200 1000")
# WMS="none openbox" (the default) chooses the rows.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
runs=${1:-5} before=${2:-801c4e0} counts=${3:-200 1000} wms=${WMS:-none openbox}
ensure_packages xvfb x11-utils openbox zsh gcc pkg-config libxcb1-dev
cc -std=c11 -O2 -g -Wall -Wextra -Werror -o "$floors/make_clients" "$top/bench/make_clients.c" \
  $(pkg-config --cflags --libs xcb)
rm -rf "$results/before" && mkdir -p "$results/before"
git -C "$top" archive "$before" completions | tar -x -C "$results/before"
openbox_pid= home=$(mktemp -d)
stop_all() {
  [ -n "$openbox_pid" ] && { kill "$openbox_pid" 2>/dev/null; wait "$openbox_pid" 2>/dev/null; }
  openbox_pid=
  stop_xvfb
}
trap 'stop_all; rm -rf "$home"' EXIT
# openbox's default smart placement looks at every window already placed: 1,000 clients took it
# about ten minutes
mkdir -p "$home/.config/openbox"
cat >"$home/.config/openbox/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <placement><policy>UnderMouse</policy></placement>
</openbox_config>
XML

# listed: how many clients openbox lists now
listed() {
  xprop -root -notype -f _NET_CLIENT_LIST 32x ' $0+' _NET_CLIENT_LIST | tr , '\n' | grep -c 0x ||
    true
}
# median of the first column of the lines on stdin
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

machine
printf '%-8s %6s %-5s %12s %12s\n' wm clients shell before after
for wm in $wms; do
  for count in $counts; do
    start_xvfb
    if [ "$wm" = openbox ]; then
      HOME=$home openbox --sm-disable >/dev/null 2>&1 &
      openbox_pid=$!
      # clients made before openbox has taken the screen over may never be managed
      until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.1; done
    fi
    "$floors/make_clients" "$count"
    if [ "$wm" = openbox ]; then
      for ((i = 0; i < 6000 && $(listed) < count; i++)); do sleep 0.1; done
      [ "$(listed)" -eq "$count" ] || { echo "openbox manages $(listed) of $count" >&2; exit 1; }
    fi
    for shell in bash zsh; do
      row=()
      for dir in "$results/before/completions" "$top/completions"; do
        zsh "$top/bench/tab.zsh" "$shell" "$dir" "$runs" >"$results/tab.txt"
        if awk -v n="$count" '$2 != n { bad = 1 } END { exit !bad }' "$results/tab.txt"; then
          echo "$shell under $wm: a Tab did not list the $count clients ($dir)" >&2
          cat "$results/tab.txt" >&2
          exit 1
        fi
        row+=("$(median <"$results/tab.txt")")
      done
      printf '%-8s %6s %-5s %12.3f %12.3f\n' "$wm" "$count" "$shell" "${row[@]}"
    done
    stop_all
  done
done
