#!/usr/bin/env bash
# Drives the bash completion functions with the words of a command line, as bash would after a
# Tab, and checks what they offer. Runs every case twice: in a plain bash, and with
# bash-completion loaded (morvane's directory completion then goes through its _filedir).
# Then types command lines into an interactive zsh (zsh_complete.zsh) and checks the zsh ones.
# The completion files are the build tree's, which run the build's quelt-windows.
# Usage: completion_test.sh DESKTOP_PROGRAM BUILD_COMPLETIONS_DIR QUELT_WINDOWS
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"
desktop=$1 completions=$2 helper=$3
wm_pids=() quit_pid= idle_pid= many_pid= gone_pid= odd_pid= watcher_pid=
cleanup() {
	local pid
	for pid in "${wm_pids[@]}" $quit_pid $idle_pid $many_pid $gone_pid $odd_pid $watcher_pid; do
		kill "$pid" && wait "$pid"
	done 2>/dev/null
}
at_exit cleanup

# offers FUNCTION WORD... : runs the completion function with the cursor at the end of the last
# word and prints what it offers, sorted, one per line; an empty candidate as "(empty)".
offers() {
	local func=$1
	shift
	local COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT
	COMP_POINT=${#COMP_LINE}
	COMPREPLY=()
	"$func" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
	local c
	for c in "${COMPREPLY[@]}"; do printf '%s\n' "${c:-(empty)}"; done | LC_ALL=C sort
}

# The options a completion function sets for its offers, as it sets them: the builtin compopt
# works only inside a completion that bash runs, so here a function takes its place.
compopt() {
	local IFS=' '
	options+=${options:+ }$*
}

# expect_options WANT FUNCTION WORD... : WANT is what the function passed to compopt.
expect_options() {
	local want=$1 options=
	shift
	offers "$@" >/dev/null
	if [ "$options" != "$want" ]; then
		fail "($mode) compopt for ${*:2}"$'\n'"  want: $want"$'\n'"  got:  $options"
	fi
}

# expect WANT FUNCTION WORD... : WANT is the sorted offers joined by "|", empty for none; and
# nothing reaches the terminal (the helper's messages among it).
expect() {
	local want=$1 got
	shift
	got=$(offers "$@" 2>"$scratch/stderr" | paste -sd '|')
	if [ "$got" != "$want" ]; then
		fail "($mode) ${*:2}"$'\n'"  want: $want"$'\n'"  got:  $got"
	fi
	if [ -s "$scratch/stderr" ]; then
		fail "($mode) ${*:2} wrote: $(cat "$scratch/stderr")"
	fi
}

# A directory tree to complete in: directories with a blank and with a glob character in their
# names, a symbolic link to one, a hidden one, and files that must never be offered.
mkdir -p "$scratch/tree/pics/summer" "$scratch/tree/pics two" "$scratch/tree/photos" \
	"$scratch/tree/p*" "$scratch/tree/.hidden"
ln -s pics "$scratch/tree/plink"
touch "$scratch/tree/plain.jpg" "$scratch/tree/pics/a.jpg"

# Titles as windows set them, and as a terminal must show them: every control character (ESC,
# BEL, CSI sequences, DEL, a newline) as ^ and a letter, a C1 control as ?; a WM_NAME with no
# _NET_WM_NAME beside it read in its own encoding (Latin-1 STRING; COMPOUND_TEXT, its Greek as ?);
# a newline after text that reads like a whole line of xwininfo's tree, which must neither end
# the title there nor add a window; a _NET_WM_NAME that is not valid UTF-8, its stray byte as ?;
# the marks that reorder text on a terminal (U+202E RIGHT-TO-LEFT OVERRIDE, U+2067, U+200E,
# U+200F), as ?; and an ordinary title. shown_c is how the C locale (ASCII) shows them.
titles=(first 'second: two'
	$'innocent\e]2;TITLE-SET-BY-WINDOW\a\e[2J\e[Hscreen wiped' $'esc\e[31mRED\e[0m'
	$'c1 \xc2\x9b2J del \x7f' $'two\nlines' $'caf\xe9' $'lat \x9b2J' $'caf\xe9 \e-F\xe1\xe2\xe3'
	$'forged": ()  1x1+0+0  +0+0\n     0x1 "line' $'r\xc3\xa9sum\xc3\xa9 \xff draft'
	$'rlo \xe2\x80\xaeevil.exe \xe2\x81\xa7x' $'ltr \xe2\x80\x8eand rtl \xe2\x80\x8f marks'
	'firefox - page.html')
shown=(first 'second: two'
	'innocent^[]2;TITLE-SET-BY-WINDOW^G^[[2J^[[Hscreen wiped' 'esc^[[31mRED^[[0m'
	'c1 ?2J del ^?' 'two^Jlines' 'café' 'lat ?2J' 'café ???'
	'forged": ()  1x1+0+0  +0+0^J     0x1 "line' 'résumé ? draft' 'rlo ?evil.exe ?x'
	'ltr ?and rtl ? marks' 'firefox - page.html')
shown_c=("${shown[@]}")
shown_c[6]='caf?' shown_c[8]='caf? ???' shown_c[10]='r?sum? ? draft'
named=(--name "${titles[6]}" STRING --name "${titles[7]}" STRING --name "${titles[8]}" COMPOUND_TEXT)
windows=()
for t in "${titles[@]}"; do windows+=("$t" 200 100 0); done
# window_of TITLE: "ID FRAME" of the window TITLE of the desktop just started, its report read
# as bytes (in a UTF-8 locale, bash's read takes a Latin-1 byte and the newline after it as one).
window_of() { LC_ALL=C desktop_window "$@"; }
# ids_of / described_of [C]: the windows of the desktop just started, as the completions must
# offer them: the ids, or "ID -- SHOWN TITLE" (with C, as the C locale shows it), sorted and
# joined by "|". A title's newline ends its line in the desktop's report.
ids_of() {
	local i id
	for i in "${!titles[@]}"; do
		read -r id _ <<<"$(window_of "${titles[i]%%$'\n'*}")"
		if [ "${1-}" = C ]; then
			echo "$id -- ${shown_c[i]}"
		else
			echo "$id${1:+ -- ${shown[i]}}"
		fi
	done | LC_ALL=C sort | paste -sd '|'
}
described_of() { ids_of "${1:-described}"; }

# The window ids come from test desktops. Under each window manager, and on a bare server, a
# desktop with the windows titled as above, whose clients (the windows themselves) are offered:
# openbox frames them and keeps a dozen windows of its own on the root window, i3 and
# herbstluftwm tile them and list them, twm frames them and lists nothing (its clients carry
# WM_STATE; here it also names a check window, as a window manager with some of EWMH does),
# ratpoison shows one at a time, the others unmapped and Iconic, lists nothing and keeps a
# message bar and a 1x1 window of its own beside them, and none of their own windows may be
# offered. On the bare server an unmapped window is not offered either (whatever its title
# says), nor an override-redirect one (a menu, a tooltip). Then one whose openbox has quit,
# leaving its client list empty and its check window named but gone, where the windows it
# managed are offered as top-level windows; an openbox with no clients, where none are; and a
# bare server with more windows than the old completions handled at a time.
source "$top/tests/support/shell/desktop.sh"
wms=(openbox i3 herbstluftwm twm ratpoison none)
hidden_title='hidden  Map State: IsViewable'
declare -A wm_display wm_ids wm_described
for wm in "${wms[@]}"; do
	extra=()
	[ "$wm" = none ] && extra=("$hidden_title" 100 100 0 popup 100 100 0)
	desktop_start "$desktop" "$scratch/$wm" --wm "$wm" "${named[@]}" "${windows[@]}" \
		"${extra[@]}" || exit 1
	wm_pids+=("$desktop_pid") desktop_pid=
	wm_display[$wm]=$desktop_display wm_ids[$wm]=$(ids_of) wm_described[$wm]=$(described_of)
	read -r wid frame <<<"$(window_of first)"
	if [ "$wm" != none ] && [ "$wm" != ratpoison ] && [ "$wid" = "$frame" ]; then
		die "$wm did not frame the window $wid"
	fi
done
bare_c=$(described_of C)
# twm's check window: one that names itself, as the root names it; and no client list, although
# the server knows the name (as any server where an EWMH client has run does)
read -r wid _ <<<"$(desktop_out=$scratch/twm window_of first)"
for w in -root "-id $wid"; do
	DISPLAY=${wm_display[twm]} xprop $w -f _NET_SUPPORTING_WM_CHECK 32x \
		-set _NET_SUPPORTING_WM_CHECK "$wid" || die "cannot name a check window"
done
DISPLAY=${wm_display[twm]} xprop -root -f _NET_CLIENT_LIST 32x -set _NET_CLIENT_LIST 0 &&
	DISPLAY=${wm_display[twm]} xprop -root -remove _NET_CLIENT_LIST ||
	die "cannot make the name _NET_CLIENT_LIST known"
# ratpoison: the windows it hides are not viewable, its own two are
ratpoison_own=$(DISPLAY=${wm_display[ratpoison]} xwininfo -root -children |
	awk '$1 ~ /^0x/ && $2 == "(has" { print $1 }' | paste -sd ' ')
for w in $ratpoison_own; do
	DISPLAY=${wm_display[ratpoison]} xprop -id "$w" WM_STATE | grep -q 'not found' ||
		die "ratpoison's own $w carries WM_STATE"
done
read -r wid _ <<<"$(desktop_out=$scratch/ratpoison window_of first)"
if [ -z "$ratpoison_own" ] ||
	! DISPLAY=${wm_display[ratpoison]} xwininfo -id "$wid" | grep -q 'Map State: IsUnMapped'; then
	die "ratpoison has no windows of its own ($ratpoison_own), or shows $wid"
fi
display=${wm_display[openbox]} clients=${wm_ids[openbox]} bare=${wm_display[none]}
read -r hidden _ <<<"$(window_of "$hidden_title")"
read -r popup _ <<<"$(window_of popup)"
desktop_out=$scratch/openbox
read -r wid _ <<<"$(window_of first)"
read -r wid2 _ <<<"$(window_of 'second: two')"
DISPLAY=$bare xdotool windowunmap --sync "$hidden" || die "cannot unmap $hidden"
DISPLAY=$bare xdotool windowunmap --sync "$popup" set_window --overrideredirect 1 "$popup" \
	windowmap --sync "$popup" || die "cannot make $popup override-redirect"
logs='logs: a "q" \ b \: c' # a title with backslashes and colons
desktop_start "$desktop" "$scratch/quit" --quit kept 200 100 0 "$logs" 300 200 0 || exit 1
quit=$desktop_display quit_pid=$desktop_pid desktop_pid=
read -r kept _ <<<"$(desktop_window kept)"
read -r logs_id _ <<<"$(desktop_window "$logs")"
left=$(printf '%s\n' "$kept" "$logs_id" | LC_ALL=C sort | paste -sd '|')
check=$(DISPLAY=$quit xprop -root -notype -f _NET_SUPPORTING_WM_CHECK 32x '$0' \
	_NET_SUPPORTING_WM_CHECK)
check=${check#_NET_SUPPORTING_WM_CHECK}
if [ "$(DISPLAY=$quit xprop -root -notype -f _NET_CLIENT_LIST 32x '$0+' _NET_CLIENT_LIST)" != \
	_NET_CLIENT_LIST ] ||
	[[ $check != 0x* ]] || DISPLAY=$quit xprop -id "$check" >/dev/null 2>&1; then
	die "openbox did not leave an empty client list and a stale check window ($check)"
fi
desktop_start "$desktop" "$scratch/idle" || exit 1
idle=$desktop_display idle_pid=$desktop_pid desktop_pid=
many_windows=()
for i in $(seq 40); do many_windows+=("w$i" 50 50 0); done
desktop_start "$desktop" "$scratch/many" --bare "${many_windows[@]}" || exit 1
many=$desktop_display many_pid=$desktop_pid desktop_pid=
many_ids=$(awk '$1 == "window" { print $2 }' "$scratch/many" | LC_ALL=C sort | paste -sd '|')

# A window manager's client list that names a window gone by the time the helper asks for its
# title (a window destroyed in mid-listing): the list as it is, the gone one without a title.
desktop_start "$desktop" "$scratch/gone" --bare kept 50 50 0 || exit 1
gone=$desktop_display gone_pid=$desktop_pid desktop_pid=
read -r kept_id _ <<<"$(desktop_window kept)"
for w in -root "-id $kept_id"; do
	DISPLAY=$gone xprop $w -f _NET_SUPPORTING_WM_CHECK 32x -set _NET_SUPPORTING_WM_CHECK "$kept_id"
done
DISPLAY=$gone xprop -root -f _NET_CLIENT_LIST 32x -set _NET_CLIENT_LIST "$kept_id,0x1fffff" ||
	die "cannot set a client list"
# The helper itself, on a bare server whose properties change from case to case: what it prints
# (with -t, with the titles), sorted and joined by "|". A window, one in a frame of the desktop's
# own that carries WM_STATE, as a reparenting window manager leaves its clients, and one whose
# WM_NAME is a STRING in units of 16 bits, which no window manager reads.
desktop_start "$desktop" "$scratch/odd" --bare --framed framed --name unit STRING/16 \
	one 50 50 0 framed 50 50 0 unit 50 50 0 || exit 1
odd=$desktop_display odd_pid=$desktop_pid desktop_pid=
read -r one _ <<<"$(desktop_window one)"
read -r framed framed_frame <<<"$(desktop_window framed)"
read -r unit _ <<<"$(desktop_window unit)"
helper_case() {  # WHAT WANT [-t]
	local got
	got=$(DISPLAY=$odd "$helper" "${@:3}" 2>&1 | LC_ALL=C sort | paste -sd '|')
	if [ "$got" != "$2" ]; then
		fail "(helper) $1"$'\n'"  want: ${2:0:300}"$'\n'"  got:  ${got:0:300}"
	fi
}
odd() { DISPLAY=$odd "$@" || die "$*"; }
both=$(printf '%s\n' "$one" "$framed" "$unit" | LC_ALL=C sort | paste -sd '|')
[ "$framed" != "$framed_frame" ] || die "$framed has no frame"
helper_case "the client in a frame, not its frame" "$both"
# a listing makes no atom the server did not know: it changes nothing there
if DISPLAY=$odd xlsatoms -name _NET_CLIENT_LIST 2>/dev/null | grep -q .; then
	fail "(helper) a listing made the atom _NET_CLIENT_LIST"
fi
odd xprop -root -f _NET_SUPPORTING_WM_CHECK 32x -set _NET_SUPPORTING_WM_CHECK "$one"
odd xprop -id "$one" -f _NET_SUPPORTING_WM_CHECK 32x -set _NET_SUPPORTING_WM_CHECK "$framed"
odd xprop -root -f _NET_CLIENT_LIST 32x -set _NET_CLIENT_LIST "$one"
helper_case "a check window that names another: no window manager's list" "$both"
odd xprop -id "$one" -f _NET_SUPPORTING_WM_CHECK 32x -set _NET_SUPPORTING_WM_CHECK "$one"
odd xprop -root -f _NET_CLIENT_LIST 8s -set _NET_CLIENT_LIST abcd
helper_case "a client list of bytes, not ids" "$both"
odd xprop -root -f _NET_CLIENT_LIST 32x -set _NET_CLIENT_LIST "$framed,$one,$framed,$unit"
helper_case "a window listed twice, offered once" "$both"
# an empty _NET_WM_NAME hides no WM_NAME; a title is read up to 4 KiB
long=$(printf '%5000s' '' | tr ' ' x)
odd xprop -id "$one" -f _NET_WM_NAME 8u -set _NET_WM_NAME ''
odd xprop -id "$framed" -f _NET_WM_NAME 8u -set _NET_WM_NAME "$long"
helper_case "an empty _NET_WM_NAME, a long one, a WM_NAME of 16-bit units" "$(printf '%s\t%s\n' \
	"$one" one "$framed" "${long:0:4096}" "$unit" '' | LC_ALL=C sort | paste -sd '|')" -t
# a client that watches the root's children (a pager, a panel) is no window manager
odd xprop -root -remove _NET_CLIENT_LIST
DISPLAY=$odd xev -root -event substructure >/dev/null 2>&1 &
watcher_pid=$!
for _ in $(seq 100); do
	DISPLAY=$odd xwininfo -root -events 2>/dev/null | grep -q SubstructureNotify && break
	sleep 0.1
done
helper_case "no window manager, a client watching the root" "$both"
kill "$watcher_pid" && wait "$watcher_pid" 2>/dev/null
watcher_pid=
odd xdotool windowunmap --sync "$one"
helper_case "an unmapped window beside the frame" "$(printf '%s\n' "$framed" "$unit" | LC_ALL=C sort |
	paste -sd '|')"

# The completions as installed where their helper is missing.
mkdir "$scratch/nohelper"
for f in quelt.bash _quelt _morvane; do
	sed "s|^\(\s*local helper=\)'[^']*'|\1'$scratch/nohelper/quelt-windows'|" "$completions/$f" \
		>"$scratch/nohelper/$f"
done
grep -q "local helper='$scratch/nohelper/quelt-windows'" "$scratch/nohelper/quelt.bash" \
	"$scratch/nohelper/_quelt" || die "no helper path found in $completions"

run_cases() {
	cd "$scratch/tree" || exit 1
	# morvane: a directory, then a number, then nothing.
	expect 'p*|photos|pics|pics two|plink' _morvane morvane p
	expect 'pics|pics two' _morvane morvane pi
	expect 'pics/summer' _morvane morvane pics/
	expect 'pics two' _morvane morvane 'pics t'
	expect 'p*' _morvane morvane 'p*'
	expect '' _morvane morvane plain
	expect '' _morvane morvane nothing-here
	expect '60|600' _morvane morvane pics 6
	expect '1800|300|3600|60|600|900' _morvane morvane pics ''
	expect '' _morvane morvane pics 600 ''
	# offered as file names: a blank stays in the word, a directory gets its slash
	expect_options '-o filenames' _morvane morvane pi
	expect_options '' _morvane morvane pics 6

	# quelt: the letter string, one more letter per Tab (and at the first word, the ids too)
	DISPLAY=:999999 expect 'b|h|i|m|o|w|x|y' _quelt quelt ''
	DISPLAY=$display expect "$clients|b|h|i|m|o|w|x|y" _quelt quelt ''
	DISPLAY=$display expect 'wb|wh|wi|wm|wo|ww|wx|wy' _quelt quelt w
	expect 'xywhb|xywhh|xywhi|xywhm|xywho|xywhw|xywhx|xywhy' _quelt quelt xywh
	expect 'wm' _quelt quelt wm
	expect 'o' _quelt quelt o
	expect '' _quelt quelt wz
	expect '-h' _quelt quelt -
	# no space after a letter string that may grow; one after what ends it
	DISPLAY=:999999 expect_options '-o nospace' _quelt quelt ''
	expect_options '-o nospace' _quelt quelt xywh
	expect_options '' _quelt quelt wm
	DISPLAY=:999999 expect_options '' _quelt quelt wh ''
	# then, under openbox, its client list for every later word: not its frames or own windows
	DISPLAY=$display expect "$clients" _quelt quelt wh ''
	DISPLAY=$display expect "$clients" _quelt quelt wh "$wid" ''
	DISPLAY=$display expect "$wid2" _quelt quelt wh "$wid2"
	DISPLAY=$display expect '' _quelt quelt wh 0xzz
	DISPLAY=$display expect '' _quelt quelt wh '0x*' # the word as typed, not a pattern
	expect '' _quelt quelt wh -
	# a first word that starts like an id is the existence question
	DISPLAY=$display expect "$clients" _quelt quelt 0
	DISPLAY=$display expect "$wid" _quelt quelt "$wid"
	# under every window manager, and without one, exactly the clients: without a client list the
	# windows that carry WM_STATE, or the viewable top-level windows of a bare server
	for wm in "${wms[@]}"; do
		DISPLAY=${wm_display[$wm]} expect "${wm_ids[$wm]}" _quelt quelt wh ''
	done
	DISPLAY=$bare expect "${wm_ids[none]}" _quelt quelt 0x
	DISPLAY=$many expect "$many_ids" _quelt quelt wh ''
	DISPLAY=$gone expect "0x1fffff|$kept_id" _quelt quelt wh ''
	# nor once the window manager has quit: its client list is stale
	DISPLAY=$quit expect "$left" _quelt quelt wh ''
	DISPLAY=$quit expect "$left|b|h|i|m|o|w|x|y" _quelt quelt ''
	# a window manager with no clients: no ids, and no empty one
	DISPLAY=$idle expect '' _quelt quelt wh ''
	DISPLAY=$idle expect 'b|h|i|m|o|w|x|y' _quelt quelt ''
	DISPLAY=$idle expect '' _quelt quelt 0
	# no server to ask, or no helper: nothing
	DISPLAY=:999999 expect '' _quelt quelt wh ''
	(
		source "$scratch/nohelper/quelt.bash"
		DISPLAY=$display expect '' _quelt quelt wh ''
		DISPLAY=$display expect 'b|h|i|m|o|w|x|y' _quelt quelt ''
		exit "$failures"
	) || failures=$?
}

mode=plain
(
	source "$completions/morvane.bash"
	source "$completions/quelt.bash"
	run_cases
	exit "$failures"
) || failures=$((failures + $?))

mode=bash-completion
(
	source /usr/share/bash-completion/bash_completion
	declare -F _filedir >/dev/null || die "bash-completion has no _filedir"
	source "$completions/morvane.bash"
	source "$completions/quelt.bash"
	run_cases
	exit "$failures"
) || failures=$((failures + $?))

# zsh: the lines are typed, so a case is the command line up to the cursor.
mode=zsh
# zsh_case WANT LINE: WANT as for expect, for the command line LINE typed up to the cursor.
zsh_cases=() zsh_wants=()
zsh_case() { zsh_wants+=("$1"); zsh_cases+=("$2"); }
zsh=$(type -P zsh)
# zsh_run LABEL NAME=VALUE...: runs the cases so far in a zsh with that environment, with the
# completions of zsh_dir.
zsh_dir=$completions
zsh_run() {
	local i got answers
	mapfile -t answers < <(cd "$scratch/tree" && env "${@:2}" "$zsh" \
		"$top/tests/zsh_complete.zsh" "$zsh_dir" "${zsh_cases[@]}")
	for i in "${!zsh_cases[@]}"; do
		got=$(tr '|' '\n' <<<"${answers[i]-}" | LC_ALL=C sort | paste -sd '|')
		if [ "$got" != "${zsh_wants[i]}" ]; then
			fail "(zsh$1) ${zsh_cases[i]}"$'\n'"  want: ${zsh_wants[i]}"$'\n'"  got:  $got"
		fi
	done
	zsh_cases=() zsh_wants=()
}
zsh_case 'p*|photos|pics|pics two|plink' 'morvane p'
zsh_case 'summer' 'morvane pics/'
zsh_case '' 'morvane plain'
zsh_case '60|600' 'morvane pics 6'
zsh_case '1800|300|3600|60|600|900' 'morvane pics '
zsh_case '' 'morvane pics 600 '
# every letter but m and o may come again
for l in b h i w x y xywh; do zsh_case 'b|h|i|m|o|w|x|y' "quelt $l"; done
zsh_case 'wm' 'quelt wm'
zsh_case '' 'quelt wz'
zsh_case '-h' 'quelt -'
zsh_case "$clients" 'quelt wh '
zsh_case "$clients" "quelt wh $wid "
zsh_case "$wid2" "quelt wh $wid2"
zsh_case "$clients|b|h|i|m|o|w|x|y" 'quelt '
zsh_case "$clients" 'quelt 0x'
zsh_run '' DISPLAY="$display"
# each client's title is its description, shown as above, under every window manager and on a
# bare server; and what zsh writes to its terminal holds no byte of the titles' control
# characters (ESC, BEL, DEL, the C1 CSI, U+202E)
for wm in "${wms[@]}"; do
	zsh_case "${wm_described[$wm]}" 'quelt wh '
	zsh_case "${wm_described[$wm]}" 'quelt 0x'
	rm -f "$scratch/terminal"
	zsh_run " (descriptions, $wm)" DISPLAY="${wm_display[$wm]}" LC_ALL=C.UTF-8 \
		ZSH_COMPLETE_DESCRIPTIONS=1 ZSH_COMPLETE_RAW="$scratch/terminal"
	marks=(-e $'[\e\a\x7f\x9b]' -e $'\xe2\x80[\x8e\x8f\xae]' -e $'\xe2\x81\xa7')
	if LC_ALL=C grep -q "${marks[@]}" "$scratch/terminal"; then
		fail "(zsh, $wm) a title's control characters reached the terminal:"$'\n'"$(
			LC_ALL=C grep -a "${marks[@]}" "$scratch/terminal" | cat -v | sed 's/^/  /')"
	fi
done
# in the C locale, the same titles in ASCII: an ordinary one as it is
zsh_case "$bare_c" 'quelt wh '
zsh_run ' (descriptions in the C locale)' DISPLAY="$bare" LC_ALL=C ZSH_COMPLETE_DESCRIPTIONS=1
# every window of a bare server with many
zsh_case "$many_ids" 'quelt wh '
zsh_run ' (40 windows)' DISPLAY="$many"
zsh_case "0x1fffff|$kept_id -- kept" 'quelt wh '
zsh_run ' (a listed window gone)' DISPLAY="$gone" ZSH_COMPLETE_DESCRIPTIONS=1
# once openbox has quit, the windows it left; the title shown as it is
zsh_case "$left" 'quelt wh '
zsh_case "$left|b|h|i|m|o|w|x|y" 'quelt '
zsh_run ' (window manager quit)' DISPLAY="$quit"
zsh_case "$kept -- kept|$logs_id -- $logs" 'quelt wh '
zsh_run ' (descriptions, window manager quit)' DISPLAY="$quit" ZSH_COMPLETE_DESCRIPTIONS=1
# openbox with no clients: no ids, and no empty one
zsh_case '' 'quelt wh '
zsh_case 'b|h|i|m|o|w|x|y' 'quelt '
zsh_run ' (no clients)' DISPLAY="$idle"
# no server to ask, or no helper: no ids (the letters show that zsh did complete)
zsh_case '' 'quelt wh '
zsh_case 'b|h|i|m|o|w|x|y' 'quelt '
zsh_run " with no display" DISPLAY=:999999 ZSH_COMPLETE_RAW="$scratch/no-display"
zsh_case '' 'quelt wh '
zsh_case 'b|h|i|m|o|w|x|y' 'quelt '
zsh_dir=$scratch/nohelper
zsh_run " with no helper" DISPLAY="$display" ZSH_COMPLETE_RAW="$scratch/no-helper"
# and nothing said: neither the helper's message nor the shell's that it is missing
for f in "$scratch/no-display" "$scratch/no-helper"; do
	if [ ! -s "$f" ]; then
		fail "(zsh, ${f##*/}) nothing of the terminal recorded"
	elif grep -a -q -i -e quelt-windows -e 'no such file' -e unable "$f"; then
		fail "(zsh, ${f##*/}) said: $(grep -a -i -e quelt-windows -e 'no such file' -e unable "$f")"
	fi
done

if ((failures)); then
	echo "$failures completion cases failed"
	exit 1
fi
echo "all completion cases passed"
