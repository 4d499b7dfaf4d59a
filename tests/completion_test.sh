#!/usr/bin/env bash
# Drives the bash completion functions with the words of a command line, as bash would after a
# Tab, and checks what they offer. Runs every case twice: in a plain bash, and with
# bash-completion loaded (morvane's directory completion then goes through its _filedir).
# Then types command lines into an interactive zsh (zsh_complete.zsh) and checks the zsh ones.
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scratch=$(mktemp -d)
xvfb=
cleanup() {
	[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
	rm -rf "$scratch"
}
trap cleanup EXIT
failures=0

# offers FUNCTION WORD... : runs the completion function with the cursor at the end of the last
# word and prints what it offers, sorted, one per line.
offers() {
	local func=$1
	shift
	local COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT
	COMP_POINT=${#COMP_LINE}
	COMPREPLY=()
	local path=$PATH
	PATH=${COMPLETION_PATH:-$PATH} # the PATH the completion function sees
	"$func" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
	PATH=$path
	((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect WANT FUNCTION WORD... : WANT is the sorted offers joined by "|", empty for none.
expect() {
	local want=$1 got
	shift
	got=$(offers "$@" | paste -sd '|')
	if [ "$got" != "$want" ]; then
		printf 'FAIL (%s): %s\n  want: %s\n  got:  %s\n' "$mode" "${*:2}" "$want" "$got"
		failures=$((failures + 1))
	fi
}

# A directory tree to complete in: directories with a blank and with a glob character in their
# names, a symbolic link to one, a hidden one, and files that must never be offered.
mkdir -p "$scratch/tree/pics/summer" "$scratch/tree/pics two" "$scratch/tree/photos" \
	"$scratch/tree/p*" "$scratch/tree/.hidden"
ln -s pics "$scratch/tree/plink"
touch "$scratch/tree/plain.jpg" "$scratch/tree/pics/a.jpg"

# A private X server with one top-level window (xev's) for the window ids.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -nolisten tcp -noreset 2>/dev/null &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$scratch/display")
DISPLAY=$display xev -geometry 100x100+5+5 >/dev/null 2>&1 &
for _ in $(seq 100); do
	wid=$(DISPLAY=$display xwininfo -name 'Event Tester' 2>/dev/null |
		awk '/Window id:/ { print $4 }')
	[ -n "$wid" ] && break
	sleep 0.1
done
[ -n "$wid" ] || { echo "FAIL: no xev window on $display"; exit 1; }

run_cases() {
	cd "$scratch/tree" || exit 1
	# morvane: a directory, then a number, then nothing.
	expect 'p*|photos|pics|pics two|plink' _morvane morvane p
	expect 'pics|pics two' _morvane morvane pi
	expect 'pics/summer' _morvane morvane pics/
	expect '' _morvane morvane plain
	expect '' _morvane morvane nothing-here
	expect '60|600' _morvane morvane pics 6
	expect '1800|300|3600|60|600|900' _morvane morvane pics ''
	expect '' _morvane morvane pics 600 ''

	# quelt: the letter string, one more letter per Tab.
	expect 'b|h|i|m|o|w|x|y' _quelt quelt ''
	expect 'wb|wh|wi|wm|wo|ww|wx|wy' _quelt quelt w
	expect 'xywhb|xywhh|xywhi|xywhm|xywho|xywhw|xywhx|xywhy' _quelt quelt xywh
	expect 'wm' _quelt quelt wm
	expect 'o' _quelt quelt o
	expect '' _quelt quelt wz
	expect '-h' _quelt quelt -
	# then the ids of the display's top-level windows, for every later word
	DISPLAY=$display expect "$wid" _quelt quelt wh ''
	DISPLAY=$display expect "$wid" _quelt quelt wh "$wid" ''
	DISPLAY=$display expect "$wid" _quelt quelt wh "${wid:0:4}"
	DISPLAY=$display expect '' _quelt quelt wh 0xzz
	# a first word that starts like an id is the existence question
	DISPLAY=$display expect "$wid" _quelt quelt 0x
	# no server to ask, or no xwininfo at all: nothing
	DISPLAY=:999999 expect '' _quelt quelt wh ''
	COMPLETION_PATH=$scratch/empty DISPLAY=$display expect '' _quelt quelt wh ''
}

mode=plain
(
	source "$top/completions/morvane.bash"
	source "$top/completions/quelt.bash"
	run_cases
	exit "$failures"
) || failures=$((failures + $?))

mode=bash-completion
(
	source /usr/share/bash-completion/bash_completion
	declare -F _filedir >/dev/null || { echo "FAIL: bash-completion has no _filedir"; exit 1; }
	source "$top/completions/morvane.bash"
	source "$top/completions/quelt.bash"
	run_cases
	exit "$failures"
) || failures=$((failures + $?))

# zsh: the lines are typed, so a case is the command line up to the cursor.
mode=zsh
# zsh_case WANT LINE: WANT as for expect, for the command line LINE typed up to the cursor.
zsh_cases=() zsh_wants=()
zsh_case() { zsh_wants+=("$1"); zsh_cases+=("$2"); }
zsh=$(type -P zsh)
# zsh_run LABEL NAME=VALUE...: runs the cases so far in a zsh with that environment.
zsh_run() {
	local i got answers
	mapfile -t answers < <(cd "$scratch/tree" && env "${@:2}" "$zsh" \
		"$top/tests/zsh_complete.zsh" "$top/completions" "${zsh_cases[@]}")
	for i in "${!zsh_cases[@]}"; do
		got=$(tr '|' '\n' <<<"${answers[i]-}" | LC_ALL=C sort | paste -sd '|')
		if [ "$got" != "${zsh_wants[i]}" ]; then
			printf 'FAIL (zsh%s): %s\n  want: %s\n  got:  %s\n' "$1" "${zsh_cases[i]}" \
				"${zsh_wants[i]}" "$got"
			failures=$((failures + 1))
		fi
	done
	zsh_cases=() zsh_wants=()
}
zsh_case 'p*|photos|pics|pics two|plink' 'morvane p'
zsh_case 'summer' 'morvane pics/'
zsh_case '' 'morvane plain'
zsh_case '60|600' 'morvane pics 6'
zsh_case '' 'morvane pics 600 '
zsh_case 'b|h|i|m|o|w|x|y' 'quelt w'
zsh_case 'wm' 'quelt wm'
zsh_case '' 'quelt wz'
zsh_case '-h' 'quelt -'
zsh_case "$wid" 'quelt wh '
zsh_case "$wid" "quelt wh $wid "
zsh_case "$wid|b|h|i|m|o|w|x|y" 'quelt '
zsh_run '' DISPLAY="$display"
# no server to ask, or no xwininfo at all: no ids (the letters show that zsh did complete)
for env in DISPLAY=:999999 PATH="$scratch/empty"; do
	zsh_case '' 'quelt wh '
	zsh_case 'b|h|i|m|o|w|x|y' 'quelt '
	zsh_run " with $env" DISPLAY="$display" "$env"
done

if ((failures)); then
	echo "$failures completion cases failed"
	exit 1
fi
echo "all completion cases passed"
