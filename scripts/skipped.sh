# shellcheck shell=bash
# Sourced by scripts/check and .ci/as-contributor: the test cases that a ctest run skipped, each
# with why, for the lines that close a run.

# skipped_cases STAGE LOG TREE: prints a line "  NAME (STAGE): why" per case that ctest's output
# LOG lists as skipped, the reason from the output that ctest kept in TREE: GoogleTest's skip
# message, a shell test's "SKIP:" lines, or else its last line; and one per "SKIP:" line of a
# test that passed with some of its cases left out. Shown made printable: a case's output may
# hold whatever a program under test printed.
skipped_cases() {
  local name skipped log=$3/Testing/Temporary/LastTest.log
  skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$2")
  [ -z "$skipped" ] || while IFS= read -r name; do
    printf '  %s (%s): %s\n' "$name" "$1" \
      "$(skip_reason "$name" "$log" | LC_ALL=C tr -c '[:print:]\n' '?')"
  done <<<"$skipped"
  awk -v skipped="$skipped" '
    BEGIN { n = split(skipped, s, "\n"); for (i = 1; i <= n; i++) whole[s[i]] = 1 }
    /^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); name = $0; next }
    /^SKIP: / && !(name in whole) && !seen[name, $0]++ { print name "\t" substr($0, 7) }' "$log" 2>/dev/null |
    while IFS=$'\t' read -r name why; do
      printf '  %s (%s): %s\n' "$name" "$1" "$(LC_ALL=C tr -c '[:print:]\n' '?' <<<"$why")"
    done
}
skip_reason() {  # NAME LAST_TEST_LOG
  awk -v name="$1" '
    /^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); mine = ($0 == name); next }
    !mine { next }
    /^Output:$/ { getline; out = 1; next }
    /^<end of output>$/ { out = mine = 0; next }
    !out { next }
    /: Skipped$/ { skipping = 1; next }
    /^\[  SKIPPED \] / { skipping = 0; next }
    skipping { if (NF) gtest = gtest (gtest == "" ? "" : " ") $0; next }
    /^SKIP: / { shell = shell (shell == "" ? "" : "; ") substr($0, 7); next }
    NF { last = $0 }
    END { print gtest != "" ? gtest : shell != "" ? shell : last != "" ? last : "(no reason given)" }
  ' "$2" 2>/dev/null
}
