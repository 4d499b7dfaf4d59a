#!/usr/bin/env bash
# Nothing of a shell test's desktop (support/programs/desktop_main.cpp: Xvfb and a window manager) keeps
# running when something dies with no chance to clean up: the shell test itself (killed with
# SIGKILL, as CTest does at its time limit), the desktop, or the desktop and its X server
# together. The desktop and what it started are asked to stop by the signal that the death of
# their parent sends them.
# Usage: test_desktop_test.sh DESKTOP_PROGRAM
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"
desktop=$1
source "$top/tests/support/shell/desktop.sh"
at_exit desktop_stop
export TMPDIR=$scratch  # the window managers' homes, left behind by a desktop killed outright

# tree PID: PID and every process below it, one "PID STARTTIME NAME" line each (the start time
# tells a process from a later one that got its number).
tree() {
	local f line rest fields
	local -A parent=() started=() name=()
	for f in /proc/[0-9]*/stat; do
		line=$(cat "$f" 2>/dev/null) || continue
		rest=${line##*) }
		read -r -a fields <<<"$rest"
		local pid=${line%% *}
		parent[$pid]=${fields[1]} started[$pid]=${fields[19]}
		name[$pid]=${line#*(} name[$pid]=${name[$pid]%)*}
	done
	local queue=("$1") p q
	while ((${#queue[@]})); do
		p=${queue[0]} queue=("${queue[@]:1}")
		[ -n "${started[$p]:-}" ] || continue
		echo "$p ${started[$p]} ${name[$p]}"
		for q in "${!parent[@]}"; do
			[ "${parent[$q]}" = "$p" ] && queue+=("$q")
		done
	done
}
# running PID STARTTIME: that very process still runs (a zombie has ended).
running() {
	local line
	line=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
	local fields
	read -r -a fields <<<"${line##*) }"
	[ "${fields[0]}" != Z ] && [ "${fields[19]}" = "$2" ]
}

# what is killed | window manager
cases="the shell test|openbox
the desktop|openbox
the desktop and Xvfb|openbox
the desktop|i3
the desktop|herbstluftwm
the desktop|twm
the desktop|xfwm4"
n=0
while IFS='|' read -r killed wm; do
	n=$((n + 1))
	out=$scratch/desktop$n what="$killed, under $wm"
	if [ "$killed" = "the shell test" ]; then
		# A shell test as the others are: it starts its desktop and waits.
		bash -c 'source "$1" && desktop_start "$2" "$3" --wm "$4" win 200 100 0 || exit 1
			echo "$desktop_pid" >"$3.pid"
			wait "$desktop_pid"' shell "$top/tests/support/shell/desktop.sh" "$desktop" "$out" "$wm" &
		shell=$!
		for _ in $(seq 300); do
			[ -s "$out.pid" ] && break
			kill -0 "$shell" 2>/dev/null || break
			sleep 0.1
		done
		[ -s "$out.pid" ] || { fail "$what: the shell test's desktop did not start"; continue; }
		leader=$shell
	else
		desktop_start "$desktop" "$out" --wm "$wm" win 200 100 0 || { failures=$((failures + 1)); continue; }
		leader=$desktop_pid
	fi
	processes=$(tree "$leader")
	case $killed in
		"the shell test") kill -KILL "$shell" ;;
		"the desktop") kill -KILL "$desktop_pid" ;;
		"the desktop and Xvfb")
			kill -KILL "$desktop_pid" $(awk '$3 == "Xvfb" { print $1 }' <<<"$processes")
			;;
	esac
	[ "$killed" = "the shell test" ] && wait "$shell" 2>/dev/null
	[ "$killed" = "the shell test" ] || { wait "$desktop_pid" 2>/dev/null; desktop_pid=; }
	# Gone within a few seconds: the window manager and Xvfb end at a SIGTERM.
	for _ in $(seq 100); do
		left=
		while read -r pid start name; do
			running "$pid" "$start" && left+=" $name ($pid)"
		done <<<"$processes"
		[ -z "$left" ] && break
		sleep 0.1
	done
	if [ -n "$left" ]; then
		fail "$what: still running 10 s after the kill:$left (of: $(echo $(awk '{ print $3 }' <<<"$processes")))"
		while read -r pid start name; do
			running "$pid" "$start" && kill -KILL "$pid"
		done <<<"$processes"
	fi
	grep -q -w -e Xvfb <<<"$processes" || fail "$what: no Xvfb among the desktop's processes"
	grep -q -w -e "$wm" <<<"$processes" || fail "$what: no $wm among the desktop's processes"
done <<<"$cases"

finish "nothing of a killed desktop left running"
