# Sourced first by the shell tests: the checkout they test ($top), a scratch folder of their own
# ($scratch, in TMPDIR) removed at exit however the test ends, and one way to report.
# at_exit COMMAND: runs COMMAND at exit, before the scratch folder goes (to stop what the test
#   started); the commands run in the order they were given.
# fail MESSAGE...: prints "FAIL: MESSAGE" (a message may run over several lines) and counts it
#   in $failures; the test goes on.
# die MESSAGE...: the same, and the test ends at once with status 1 (what the rest needs failed).
# finish SENTENCE: ends the test: status 1 after any failure, else SENTENCE (what holds) and 0.
# shellcheck shell=bash
set -u
# shellcheck disable=SC2034 # for the tests
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
scratch=$(mktemp -d) || exit 1
failures=0
exit_commands=()
at_exit() { exit_commands+=("$1"); }
common_exit() {
	local command
	for command in "${exit_commands[@]}"; do eval "$command"; done
	# What a case made unwritable goes too, as an ordinary user's.
	chmod -R u+w "$scratch" 2>/dev/null
	rm -rf "$scratch"
}
trap common_exit EXIT
fail() {
	printf 'FAIL: %s\n' "$*"
	failures=$((failures + 1))
}
die() {
	fail "$@"
	exit 1
}
finish() {
	((failures == 0)) || exit 1
	echo "$1"
	exit 0
}
