#!/usr/bin/env bash
# A mutation round: each fault of tests/tools/mutants.txt is made, one at a time, in a copy of this
# tree (its tracked files as they are now, committed or not), the tests of its part run there,
# and the fault is undone; a fault that every one of those tests passes has survived. The
# working tree is never touched. Each of JOBS copies has a build tree of its own, built once;
# a fault then costs the rebuild of what it touched and its tests.
# Usage: tests/tools/mutants.sh [-n] [-j JOBS] [-o DIR] [ID-REGEX]
#   JOBS copies work side by side (default 4, each building with two cores); DIR keeps the
#   copies, the logs and results.txt (default build-mutants/); ID-REGEX picks faults by id.
#   -n: only says which faults no longer apply to the tree (no build, no test).
# results.txt: a line per fault, "ID|file|fault|killed by ...|survived|equivalent: why|not
# applied|no build".
# Exit status 0 when every fault picked was applied and built, whatever survived.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
jobs=4 out=$top/build-mutants pick=. dry=
while getopts nj:o: opt; do
  case $opt in
    n) dry=1 ;;
    j) jobs=$OPTARG ;;
    o) out=$(realpath -m "$OPTARG") ;;
    *) sed -n 's/^# Usage: /usage: /p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 0 ] || pick=$1

# The table: blocks of "key: value" lines, a blank line between them (id, file, tests: a ctest
# regular expression, what: the fault in one line, sed: one or more sed expressions for file;
# and, for a fault that changes nothing a user can see, equivalent: why, in one line).
ids=() files=() tests=() whats=() seds=() equivalents=()
read_table() {
  local line key value id= file= test= what= sed=() equivalent=
  flush() {
    [ -n "$id" ] || return 0
    if [ -z "$file" ] || [ -z "$test" ] || [ ${#sed[@]} -eq 0 ]; then
      echo "mutants: $id lacks its file, tests or sed" >&2
      exit 2
    fi
    if [[ $id =~ $pick ]]; then
      ids+=("$id") files+=("$file") tests+=("$test") whats+=("$what") equivalents+=("$equivalent")
      seds+=("$(printf '%s\n' "${sed[@]}")")
    fi
    id= file= test= what= sed=() equivalent=
  }
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line == '#'* ]] && continue
    if [ -z "$line" ]; then flush; continue; fi
    key=${line%%:*} value=${line#*: }
    case $key in
      id) flush; id=$value ;;  # a block begins with its id, blank line or not (merges may lose one)
      file) file=$value ;;
      tests) test=$value ;;
      what) what=$value ;;
      sed) sed+=("$value") ;;
      equivalent) equivalent=$value ;;
      *) echo "mutants: unknown key in: $line" >&2; exit 2 ;;
    esac
  done <"$top/tests/tools/mutants.txt"
  flush
}
read_table
((${#ids[@]})) || { echo "mutants: no fault matches $pick" >&2; exit 2; }

# mutate FAULT DIR: makes the fault in the tree DIR; false if it changes nothing there.
mutate() {
  local expr before
  before=$(cksum <"$2/${files[$1]}" 2>/dev/null) || return 1
  while IFS= read -r expr; do
    sed -i -e "$expr" "$2/${files[$1]}" || return 1
  done <<<"${seds[$1]}"
  [ "$(cksum <"$2/${files[$1]}")" != "$before" ]
}

if [ -n "$dry" ]; then
  dry_tree=$(mktemp -d)
  trap 'rm -rf "$dry_tree"' EXIT
  stale=0
  for i in "${!ids[@]}"; do
    mkdir -p "$dry_tree/$(dirname "${files[i]}")"
    cp "$top/${files[i]}" "$dry_tree/${files[i]}" 2>/dev/null || true
    mutate "$i" "$dry_tree" || { echo "${ids[i]}|${files[i]}|${whats[i]}|not applied"; stale=$((stale + 1)); }
  done
  echo "mutants: ${#ids[@]} faults, $stale not applied"
  exit $((stale > 0))
fi

mkdir -p "$out"
results=$out/results.txt
: >"$results"
# A copy of the tracked files as they are in the working tree, made a repository of its own so
# that each fault is undone by a checkout; and its build.
make_copy() {  # N
  local copy=$out/copy$1
  rm -rf "$copy"
  mkdir -p "$copy/src"
  git -C "$top" ls-files -z | (cd "$top" && xargs -0 cp -P --parents -t "$copy/src")
  git -C "$copy/src" init -q
  git -C "$copy/src" add -A
  git -C "$copy/src" -c user.name=mutants -c user.email=mutants@localhost commit -q -m copy
  cmake -S "$copy/src" -B "$copy/build" -DBUILD_TESTING=ON -DWERROR=ON >"$copy/build.log" 2>&1 &&
    cmake --build "$copy/build" -j 2 >>"$copy/build.log" 2>&1
}

# One worker: every JOBS-th fault, from its N-th.
work() {  # N
  local n=$1 i copy=$out/copy$1 log status by
  for ((i = n; i < ${#ids[@]}; i += jobs)); do
    log=$out/${ids[i]}.log
    git -C "$copy/src" checkout -q -- .
    if ! mutate "$i" "$copy/src"; then
      echo "${ids[i]}|${files[i]}|${whats[i]}|not applied" >>"$results"
      continue
    fi
    git -C "$copy/src" diff >"$log"
    if ! cmake --build "$copy/build" -j 2 >>"$log" 2>&1; then
      echo "${ids[i]}|${files[i]}|${whats[i]}|no build" >>"$results"
      continue
    fi
    status=0
    ctest --test-dir "$copy/build" -R "${tests[i]}" --output-on-failure -j 2 >>"$log" 2>&1 || status=$?
    if ((status == 0)) && [ -n "${equivalents[i]}" ]; then
      echo "${ids[i]}|${files[i]}|${whats[i]}|equivalent: ${equivalents[i]}" >>"$results"
    elif ((status == 0)); then
      echo "${ids[i]}|${files[i]}|${whats[i]}|survived" >>"$results"
    else
      # The tests that failed, and the first complaint among their output.
      by=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\)).*$/\1/p' \
        "$log" | paste -sd ' ')
      by+=": $(grep -m 1 -E '^FAIL|Failure$|: error:' "$log" | cut -c 1-150)"
      echo "${ids[i]}|${files[i]}|${whats[i]}|killed by $by" >>"$results"
    fi
  done
  git -C "$copy/src" checkout -q -- .
  cmake --build "$copy/build" -j 2 >/dev/null 2>&1 || true
}

echo "mutants: ${#ids[@]} faults, $jobs copies in $out"
pids=()
for ((n = 0; n < jobs; n++)); do make_copy "$n" & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid" || { echo "mutants: a copy did not build; see $out/copy*/build.log" >&2; exit 1; }; done
# The tests the faults need must pass on the copy as it is, or no fault can be told apart.
all=$(printf '%s\n' "${tests[@]}" | sort -u | paste -sd '|')
if ! ctest --test-dir "$out/copy0/build" -R "$all" -j 4 >"$out/baseline.log" 2>&1; then
  echo "mutants: the tests fail without any fault; see $out/baseline.log" >&2
  exit 1
fi
echo "mutants: the tests pass without a fault; making the faults"
pids=()
for ((n = 0; n < jobs; n++)); do work "$n" & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid"; done

sort -t '|' -k 1,1V "$results" -o "$results"
cat "$results"
killed=$(grep -c '|killed by' "$results" || true)
survived=$(grep -c '|survived$' "$results" || true)
equivalent=$(grep -c '|equivalent: ' "$results" || true)
broken=$(grep -c -E '\|(not applied|no build)$' "$results" || true)
echo "mutants: ${#ids[@]} faults: $killed killed, $survived survived, $equivalent equivalent," \
  "$broken not applied or not built"
((broken == 0))
