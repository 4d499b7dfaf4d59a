#!/usr/bin/env bash
# morvane's memory and speed: flat memory over many passes, the cost of a pass against its floor,
# the resident size and the wakeups while asleep, and what linking the C++ runtime statically
# changes. Usage: bench/morvane.sh [runs-per-round [rounds]]
# (results also go to build-bench/bench-results/)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
runs=${1:-10}
rounds_n=${2:-3}
want() { [[ ${SECTIONS:-1234} == *$1* ]]; }  # SECTIONS=23 runs only those
ensure_bench_packages
build_all morvane
morvane=$build/morvane/morvane
machine

# The same source with the C++ runtime as a shared library (as the compiler links it unless told
# otherwise), built with the project's flags, to weigh the static link that morvane uses.
shared_dir=$build/variant-shared-runtime
mkdir -p "$shared_dir"
morvane_shared=$shared_dir/morvane
c++ -std=c++20 -O2 -g -DNDEBUG -o "$morvane_shared" "$top/morvane/wallpaper.cpp"

# The stand-in viewer, first on PATH as feh; without COUNT_LOG it exits 0 at once.
bin=$results/bin
mkdir -p "$bin"
ln -sf "$floors/counting_viewer" "$bin/feh"
export PATH=$bin:$PATH
unset COUNT_LOG COUNT_RSS_AT COUNT_RSS_LOG COUNT_STOP

# Directories of empty files; names longer than a short-string buffer, as real ones are.
dirs=$results/dirs
make_dir() {  # make_dir ENTRIES
  local d=$dirs/d$1
  if [ "$(find "$d" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)" != "$1" ]; then
    rm -rf "$d"
    mkdir -p "$d"
    (cd "$d" && seq -f "wallpaper-%07g.jpg" "$1" | xargs touch)
  fi
  echo "$d"
}
d3=$(make_dir 3)
d10k=$(make_dir 10000)
d100k=$(make_dir 100000)

kb() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }
kb_rollup() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/smaps_rollup"; }

if want 1; then
echo
echo "== 1. memory over 10000 passes, duration -1, 10000 entries"
rm -f "$results/count.log" "$results/rss.log"
start=$(date +%s.%N)
COUNT_LOG=$results/count.log COUNT_RSS_AT="1 100 1000 2000 5000 10000" \
  COUNT_RSS_LOG=$results/rss.log COUNT_STOP=10000 "$morvane" "$d10k" -1 &
wait $! || true  # the viewer ends it with SIGTERM at call 10000
end=$(date +%s.%N)
echo "  calls of the viewer: $(stat -c %s "$results/count.log")," \
     "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
echo "  pass  VmRSS kB  Rss kB (smaps_rollup)"
awk '{ printf "  %5d  %8d  %8d\n", $1, $2, $3 }' "$results/rss.log"
at100=$(awk '$1 == 100 { print $2 }' "$results/rss.log")
at10000=$(awk '$1 == 10000 { print $2 }' "$results/rss.log")
echo "  growth from pass 100 to pass 10000: $((at10000 - at100)) kB (limit 64)"

fi
if want 2; then
echo
echo "== 2. one pass over 100000 entries, duration 0: $rounds_n rounds of hyperfine, $runs runs each"
rounds pass "$rounds_n" "$runs" -N \
  -n floor "$floors/list_floor $d100k" \
  -n floor+viewer "$floors/list_floor $d100k feh" \
  -n morvane "$morvane $d100k 0" \
  -n morvane-shared-runtime "$morvane_shared $d100k 0" \
  -n floor+viewer-3-entries "$floors/list_floor $d3 feh" \
  -n morvane-3-entries "$morvane $d3 0"
jq -r '.[] | "  \(.command): median \(.median * 1e5 | round / 100) ms, mean \(.mean * 1e5 | round / 100) ms, user \(.user * 1000 | round) ms, system \(.system * 1000 | round) ms, \(.times | length) runs"' "$results/pass.json"
jq -r 'map({(.command): .median}) | add |
  "  morvane / (floor+viewer): \(.morvane / .["floor+viewer"] * 1000 | round / 1000)x (limit 1.3)",
  "  morvane-shared-runtime / (floor+viewer): \(.["morvane-shared-runtime"] / .["floor+viewer"] * 1000 | round / 1000)x",
  "  viewer run, (floor+viewer) - floor: \((.["floor+viewer"] - .floor) * 1e5 | round / 100) ms",
  "  morvane / floor, viewer run left in: \(.morvane / .floor * 1000 | round / 1000)x"' "$results/pass.json"

echo "  instructions in user space (callgrind, the process itself, not the viewer):"
floor_ir=$(instructions "$floors/list_floor" "$d100k" feh)
morvane_ir=$(instructions "$morvane" "$d100k" 0)
shared_ir=$(instructions "$morvane_shared" "$d100k" 0)
echo "    list_floor+viewer $floor_ir, morvane $morvane_ir ($(ratio "$morvane_ir" "$floor_ir")x)," \
     "morvane-shared-runtime $shared_ir ($(ratio "$shared_ir" "$floor_ir")x)"
strace -c -o "$results/strace-floor.txt" "$floors/list_floor" "$d100k" feh >/dev/null
strace -c -o "$results/strace-morvane.txt" "$morvane" "$d100k" 0
echo "  system calls of the process itself (strace -c; calls):"
for f in floor morvane; do
  echo "    $f: $(awk '$NF ~ /^(newfstatat|getdents64|openat|brk|mmap|munmap|mremap|clone|clone3|vfork|wait4|total)$/ { printf "%s %s  ", $NF, $4 }' "$results/strace-$f.txt")"
done

fi
if want 3; then
echo
echo "== 3. asleep: resident size, threads, wakeups"
start_asleep() {  # start_asleep LABEL PROGRAM ARGS...: start it and wait until it sleeps
  local label=$1 i
  shift
  rm -f "$results/count.log"
  COUNT_LOG=$results/count.log "$@" &
  pid=$!
  for ((i = 0; i < 200; i++)); do
    if [ "$label" = sleep_floor ] || [ -s "$results/count.log" ]; then
      [ "$(awk '{ print $3 }' "/proc/$pid/stat")" = S ] && break
    fi
    sleep 0.05
  done
  sleep 0.5
}
end_asleep() { kill $pid; wait $pid 2>/dev/null || true; }
# The resident size is the median of five starts (the file-backed part varies by some 100 kB
# from one start to the next); threads and context switches are watched over 5 s in one of them.
asleep() {  # asleep LABEL PROGRAM ARGS...
  local label=$1 sizes=() k v1 n1 v2 n2 line
  for ((k = 0; k < 5; k++)); do
    start_asleep "$@"
    sizes+=("$(kb $pid VmRSS)")
    if ((k == 0)); then
      v1=$(kb $pid voluntary_ctxt_switches)
      n1=$(kb $pid nonvoluntary_ctxt_switches)
      sleep 5
      v2=$(kb $pid voluntary_ctxt_switches)
      n2=$(kb $pid nonvoluntary_ctxt_switches)
      line=$(printf "anon %s, file %s, Pss %s kB; Threads %s, syscall %s, ctxt switches over 5 s: %s voluntary, %s involuntary" \
        "$(kb $pid RssAnon)" "$(kb $pid RssFile)" "$(kb_rollup $pid Pss)" "$(kb $pid Threads)" \
        "$(cut -d' ' -f1 /proc/$pid/syscall)" $((v2 - v1)) $((n2 - n1)))
    fi
    end_asleep
  done
  local median
  median=$(printf "%s\n" "${sizes[@]}" | sort -n | sed -n 3p)
  printf "  %-28s VmRSS median %5s kB (%s); first start: %s\n" "$label" "$median" "${sizes[*]}" "$line"
  echo "$label $median" >>"$results/asleep.txt"
}
: >"$results/asleep.txt"
asleep sleep_floor "$floors/sleep_floor" 3600
asleep morvane-3-entries "$morvane" "$d3" 3600
asleep morvane-10000-entries "$morvane" "$d10k" 3600
asleep morvane-100000-entries "$morvane" "$d100k" 3600
asleep morvane-shared-3-entries "$morvane_shared" "$d3" 3600
asleep morvane-shared-10000-entries "$morvane_shared" "$d10k" 3600
floor_rss=$(awk '$1 == "sleep_floor" { print $2 }' "$results/asleep.txt")
awk -v f="$floor_rss" '$1 != "sleep_floor" { printf "  %s / sleep_floor: %.3fx (goal 1.3)\n", $1, $2 / f }' \
  "$results/asleep.txt"
echo "  (syscall 230 is clock_nanosleep, 35 nanosleep, on x86-64)"

echo "  system calls of the parent over three passes with a 2 s wait (strace -f, viewer's left out):"
strace -f -tt -o "$results/strace-sleep.txt" "$morvane" "$d3" 2 &
spid=$!
sleep 5.5
mpid=$(awk 'NR == 1 { print $1 }' "$results/strace-sleep.txt")
kill "$mpid"
wait $spid 2>/dev/null || true
awk -v p="$mpid" '$1 == p' "$results/strace-sleep.txt" | sed -n '/getdents64/,$p' |
  sed 's/^/    /' | cut -c1-140

echo "  the wait resumed after SIGSTOP and SIGCONT (a 3 s wait, stopped 1 s after it began):"
rm -f "$results/count.log"
COUNT_LOG=$results/count.log "$morvane" "$d3" 3 &
mpid=$!
until [ -s "$results/count.log" ]; do sleep 0.01; done
t0=$(date +%s.%N)
sleep 1
kill -STOP $mpid
sleep 0.5
kill -CONT $mpid
while [ "$(stat -c %s "$results/count.log")" -lt 2 ]; do sleep 0.01; done
t1=$(date +%s.%N)
kill $mpid
wait $mpid 2>/dev/null || true
echo "    next change $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') s after the first"

fi
if want 4; then
echo
echo "== 4. the C++ runtime: linked in (as built) or shared"
startup_report "$floors/sleep_floor" 0
startup_report "$morvane"
startup_report "$morvane_shared"
echo "-- start-up to the usage line (no directory, no viewer): $rounds_n rounds of hyperfine, 300 runs each"
rounds start "$rounds_n" 300 -N -i -n sleep_floor-0 "$floors/sleep_floor 0" \
  -n morvane "$morvane" -n morvane-shared-runtime "$morvane_shared"
jq -r '.[] | "  \(.command): median \(.median * 1e6 | round) us, mean \(.mean * 1e6 | round) us"' \
  "$results/start.json"
echo "  instructions (callgrind): sleep_floor 0 $(instructions "$floors/sleep_floor" 0)," \
     "morvane $(instructions "$morvane"), morvane-shared-runtime $(instructions "$morvane_shared")"
fi
