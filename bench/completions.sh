#!/usr/bin/env bash
# One Tab of quelt's completions ("quelt wh " and the list), in bash and in zsh, typed on a
# pseudo-terminal (tab.zsh), on two cores: with 10, 200 and 1,000 client windows on a bare server
# and 300 under openbox. For each: the completion files of an earlier commit (before), those of
# the build with their helper quelt-windows (after), and the floor: the same completion files
# with the listing written into them, so that the shell lists the same ids and titles and asks
# the server nothing. Prints the median of RUNS Tabs per case, in seconds, and each listing's
# ratio to its floor, taken as at least 20 ms (what a person sees as at once); checks that every
# Tab listed every client. Then the helper's requests and round trips with 1,000 windows
# (xtrace, strace) and its time against windows_loop, which asks the same one request at a time.
# Usage: bench/completions.sh [runs [before-commit [cases]]]
#   (default 5 3a1dac3 "none:10 none:200 none:1000 openbox:300"); CPUS (default 0,1) the cores.
if [ -z "${COMPLETIONS_BENCH_PINNED-}" ]; then
  COMPLETIONS_BENCH_PINNED=1 exec taskset -c "${CPUS:-0,1}" bash "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
runs=${1:-5} before=${2:-3a1dac3} cases=${3:-none:10 none:200 none:1000 openbox:300}
ensure_bench_packages
build_all quelt-windows
helper=$build/libexec/quelt-windows
build_xcb_floors make_clients windows_loop
rm -rf "$results/before" "$results/floor" && mkdir -p "$results/before" "$results/floor"
git -C "$top" archive "$before" completions | tar -x -C "$results/before"
openbox_home

# listed: how many clients openbox lists now
listed() {
  xprop -root -notype -f _NET_CLIENT_LIST 32x ' $0+' _NET_CLIENT_LIST | tr , '\n' | grep -c 0x ||
    true
}
# median of the first column of the lines on stdin
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# write_floor DIR: the build's completion files in DIR with what the helper lists now written
# into them in its place.
write_floor() {
  local dir=$1 ids titles
  mapfile -t ids < <("$helper")
  mapfile -t titles < <("$helper" -t)
  {
    sed '/^_quelt_windows() {$/,/^}$/d' "$build/completions/quelt.bash"
    printf '_quelt_windows() {\n\tprintf "%%s\\n"'
    printf ' %q' "${ids[@]}"
    printf '\n}\n'
  } >"$dir/quelt.bash"
  {
    echo '#compdef quelt'
    printf '_quelt_floor=('
    printf ' %q' "${titles[@]}"
    printf ')\n'
    sed -e '1d' -e 's/^\tlocal helper=[^ ]* /\tlocal /' -e '/\[\[ -x \$helper \]\] || return 1/d' \
      -e 's/for line in .*; do$/for line in "${_quelt_floor[@]}"; do/' "$build/completions/_quelt"
  } >"$dir/_quelt"
}

machine
echo "cores: $(nproc) ($(taskset -pc $$ | sed 's/.*: //'))"
printf '%-8s %6s %-5s %9s %9s %9s %9s\n' wm clients shell before after floor after/floor
for case in $cases; do
  wm=${case%%:*} count=${case#*:}
  start_xvfb
  if [ "$wm" = openbox ]; then
    start_openbox
    # clients made before openbox has taken the screen over may never be managed
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.1; done
  fi
  "$floors/make_clients" "$count"
  if [ "$wm" = openbox ]; then
    for ((i = 0; i < 6000 && $(listed) < count; i++)); do sleep 0.1; done
    [ "$(listed)" -eq "$count" ] || { echo "openbox manages $(listed) of $count" >&2; exit 1; }
  fi
  write_floor "$results/floor"
  for shell in bash zsh; do
    row=()
    for dir in "$results/before/completions" "$build/completions" "$results/floor"; do
      zsh "$top/bench/tab.zsh" "$shell" "$dir" "$runs" >"$results/tab.txt"
      if awk -v n="$count" '$2 != n { bad = 1 } END { exit !bad }' "$results/tab.txt"; then
        echo "$shell under $wm: a Tab did not list the $count clients ($dir)" >&2
        cat "$results/tab.txt" >&2
        exit 1
      fi
      row+=("$(median <"$results/tab.txt")")
    done
    floor=$(awk -v f="${row[2]}" 'BEGIN { print f < 0.02 ? 0.02 : f }')
    printf '%-8s %6s %-5s %9.3f %9.3f %9.3f %8.2fx\n' "$wm" "$count" "$shell" "${row[@]}" \
      "$(ratio "${row[1]}" "$floor")"
  done
  stop_all
done

# The helper on a bare server with 1,000 windows: its requests (xtrace, between the helper and
# the server), the times it waited for the server (strace: each wait is a poll or recvmsg that
# blocks after a write), and its time against the loop that asks one request at a time.
start_xvfb
"$floors/make_clients" 1000
proxy=:$(( ${DISPLAY#:} + 50 ))
rm -f "$results/xtrace.txt"  # xtrace adds to the file
xtrace -n -d "$DISPLAY" -D "$proxy" -o "$results/xtrace.txt" -- "$helper" -t >/dev/null 2>&1 || true
echo "-- quelt-windows -t, 1,000 windows bare (xtrace): $(grep -c ':>:[0-9a-f]*:[0-9]*: Reply' \
  "$results/xtrace.txt") replies to $(grep -c ': Request([0-9]*): ' "$results/xtrace.txt")" \
  "requests: $(grep -o ': Request([0-9]*): [A-Za-z]*' "$results/xtrace.txt" |
    awk '{ n[$3]++ } END { for (r in n) printf "%s %d ", r, n[r] }')"
for p in "$helper -t" "$floors/windows_loop"; do
  strace -f -e trace=writev,sendmsg,write,recvmsg,read,poll -o "$results/strace.txt" $p >/dev/null
  echo "-- $p: $(grep -c -E '^[0-9]+ +(writev|sendmsg|write)\(3' "$results/strace.txt") writes" \
    "to the server (each flush of requests, then a wait for their replies)," \
    "$(grep -c -E '^[0-9]+ +poll\(' "$results/strace.txt") polls"
done
hyperfine -N --warmup 3 --runs 30 --export-json "$results/windows.json" "$helper -t" \
  "$floors/windows_loop" >/dev/null 2>>"$results/hyperfine-warnings.txt"
jq -r '.results[] | "\(.command): median \(.median * 1000 | floor) ms, mean \(.mean * 1000 | floor) ms"' \
  "$results/windows.json"
"$helper" -t | cmp -s - <("$floors/windows_loop") && echo "-- the two print the same lines" ||
  echo "-- the two print different lines" >&2
stop_xvfb
