#!/usr/bin/env bash
# The centring example, contrib/centre-window, on two cores under openbox with a dock (a panel
# that reserves 40 lines along the bottom) and 4 and 3,000 clients (the dock one of them): an
# earlier commit's script and helper (that commit's tree built in build-bench/before/, its script
# configured there to run its own helper) against the build's. Each run centres a client at rest
# that was put back near the corner first and awaited there (hyperfine's --prepare with
# `xdotool windowmove --sync`, not timed). Prints the median of the runs per case, in seconds,
# and each one's ratio to its time with 4 clients; goal: after, under 0.1 s at both. Then what
# each said and its status in one run at the last count, and the helper's writes to the server
# and polls in that run (strace). Beside them, at each count: the helper's time alone, its reads
# alone (QUELT_PLACE_REST_MS=0: no wait for the frame to rest), and one move from the corner to
# the middle awaited (xdotool windowmove --sync).
# Usage: bench/centre.sh [runs-per-round [rounds [before-commit [counts]]]]
#   (default 10 3 80ce316 "4 3000"); CPUS (default 0,1) the cores.
if [ -z "${CENTRE_BENCH_PINNED-}" ]; then
  CENTRE_BENCH_PINNED=1 exec taskset -c "${CPUS:-0,1}" bash "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
runs=${1:-10} nrounds=${2:-3} before=${3:-80ce316} counts=${4:-4 3000}
ensure_bench_packages
build_all quelt quelt-place
build_xcb_floors make_clients make_dock
# the earlier commit as it was built: its tree, configured, with its own quelt-place
rm -rf "$build/before"
mkdir -p "$build/before/src"
git -C "$top" archive "$before" | tar -x -C "$build/before/src"
cmake -S "$build/before/src" -B "$build/before/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build/before/build" -j "$(nproc)" --target quelt-place >/dev/null
cp "$build/before/build/contrib/centre-window" "$results/centre-before"
after=$build/contrib/centre-window
# the tools the earlier script runs (quelt among them) and xdotool, which both run
export PATH=$build/quelt:$PATH
openbox_home
# clients: the ids openbox lists now, one a line
clients() {
  xprop -root -notype -f _NET_CLIENT_LIST 32x ' $0+' _NET_CLIENT_LIST | tr , '\n' |
    grep -o '0x[0-9a-f]*' || true
}

machine
echo "cores: $(nproc) ($(taskset -pc $$ | sed 's/.*: //'))"
declare -A median
for count in $counts; do
  start_xvfb
  start_openbox
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.1; done
  dock=$("$floors/make_dock" 1280 40)
  "$floors/make_clients" $((count - 1))
  for ((i = 0; i < 3000 && $(clients | wc -l) < count; i++)); do sleep 0.1; done
  [ "$(clients | wc -l)" -eq "$count" ] || { echo "openbox lists $(clients | wc -l) of $count" >&2; exit 1; }
  wid=$(clients | grep -v -x "$(printf '0x%x' "$dock")" | tail -n 1)
  # openbox answers a move once it has handled every map before it (some 10 s at 3,000)
  xdotool windowmove --sync "$wid" 30 40
  rounds "centre-$count" "$nrounds" "$runs" -N -i --prepare "xdotool windowmove --sync $wid 30 40" \
    "sh $results/centre-before $wid" "sh $after $wid"
  # the helper alone on the window at rest, and openbox's answer to one move from 30,40 to the
  # middle of the screen, which every run waits for
  xdotool windowmove --sync "$wid" 30 40
  hyperfine -N --warmup 3 --runs 30 --export-json "$results/parts-$count.json" \
    "$build/libexec/quelt-place $wid" "env QUELT_PLACE_REST_MS=0 $build/libexec/quelt-place $wid" \
    >/dev/null 2>>"$results/hyperfine-warnings.txt" || true
  hyperfine -N --warmup 3 --runs 30 --export-json "$results/move-$count.json" \
    --prepare "xdotool windowmove --sync $wid 30 40" "xdotool windowmove --sync $wid 540 440" \
    >/dev/null 2>>"$results/hyperfine-warnings.txt" || true
  median[helper:$count]=$(jq -r '.results[0].median' "$results/parts-$count.json")
  median[reads:$count]=$(jq -r '.results[1].median' "$results/parts-$count.json")
  median[move:$count]=$(jq -r '.results[0].median' "$results/move-$count.json")
  for which in before after; do
    script=$results/centre-before
    [ "$which" = after ] && script=$after
    median[$which:$count]=$(jq -r --arg c "sh $script $wid" '.[] | select(.command == $c) | .median' \
      "$results/centre-$count.json")
  done
  if [ "$count" = "${counts##* }" ]; then
    for script in "$results/centre-before" "$after"; do
      xdotool windowmove "$wid" 30 40
      sleep 0.5
      status=0
      said=$(sh "$script" "$wid" 2>&1) || status=$?
      echo "-- $count clients, $script: status $status${said:+, said: $said}"
    done
    xdotool windowmove "$wid" 30 40
    sleep 0.5
    strace -f -e trace=execve,writev,sendmsg,write,poll -o "$results/strace-centre.txt" sh "$after" "$wid"
    helper_pids=$(grep -E 'execve\(".*quelt-place"' "$results/strace-centre.txt" | awk '{ print $1 }' || true)
    for p in $helper_pids; do
      echo "-- quelt-place ($count clients): $(grep -c -E "^$p +writev\(" \
        "$results/strace-centre.txt" || true) writes of requests, $(grep -c -E \
        "^$p +poll\(.*events=POLLIN\}" "$results/strace-centre.txt" || true) waits for replies" \
        "(polls for input only), $(grep -c -E "^$p +poll\(.*POLLIN\|POLLOUT" \
        "$results/strace-centre.txt" || true) polls while writing"
    done
  fi
  stop_all
done
first=${counts%% *}
printf '%-8s %9s %9s %12s %12s %9s %9s %9s\n' clients before after before/$first after/$first \
  helper reads move
for count in $counts; do
  printf '%-8s %9.3f %9.3f %11.2fx %11.2fx %9.4f %9.4f %9.4f\n' "$count" \
    "${median[before:$count]}" "${median[after:$count]}" \
    "$(ratio "${median[before:$count]}" "${median[before:$first]}")" \
    "$(ratio "${median[after:$count]}" "${median[after:$first]}")" "${median[helper:$count]}" \
    "${median[reads:$count]}" "${median[move:$count]}"
done
