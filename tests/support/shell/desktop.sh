# Sourced by the shell tests: the test desktop (support/programs/desktop_main.cpp) in the background.
# desktop_start DESKTOP_PROGRAM OUT [OPTION]... [TITLE WIDTH HEIGHT BORDER]...: starts it (options
# as support/programs/desktop_main.cpp has them: --bare, --wm NAME, --quit, --monitors, --panel,
# --float TITLE, --dock TITLE, --left-dock TITLE, --unmapped TITLE) with its report in OUT and
# returns once it is ready (status 1 if it is not within 30 s times $test_time_scale, the time
# scale of emulation.sh). Sets desktop_pid, desktop_display, desktop_width and desktop_height;
# desktop_window TITLE prints "ID FRAME" of that window.
# desktop_stop ends it (also run at exit by the caller's trap).
# shellcheck source=emulation.sh
source "$(dirname "${BASH_SOURCE[0]}")/emulation.sh"
test_time_scale=$(time_scale)
desktop_pid=
desktop_start() {
	local program=$1 out=$2
	shift 2
	desktop_out=$out
	: >"$out"
	"$program" "$@" >"$out" 2>"$out.err" </dev/null &
	desktop_pid=$!
	local _
	for _ in $(seq $((300 * test_time_scale))); do
		grep -qx ready "$out" && break
		kill -0 "$desktop_pid" 2>/dev/null || break
		sleep 0.1
	done
	if ! grep -qx ready "$out"; then
		echo "FAIL: the test desktop did not start: $(cat "$out.err")"
		desktop_stop
		return 1
	fi
	desktop_display=$(awk '$1 == "display" { print $2 }' "$out")
	read -r desktop_width desktop_height <<<"$(awk '$1 == "screen" { print $2, $3 }' "$out")"
}
desktop_window() {
	local tag id frame title
	while read -r tag id frame title; do
		[ "$tag" = window ] && [ "$title" = "$1" ] && echo "$id $frame"
	done <"$desktop_out"
}
desktop_stop() {
	[ -n "$desktop_pid" ] || return 0
	kill "$desktop_pid" 2>/dev/null
	wait "$desktop_pid" 2>/dev/null
	desktop_pid=
}
