# Sourced by the tests of the centring example, contrib/centre-window, with the test's own
# arguments (DESKTOP_PROGRAM QUELT_DIR [SCRIPT]): the shell tests' preamble (common.sh: $top,
# $scratch, fail), the example's path (the build tree's copy, which names the helper built there;
# by default the one beside QUELT_DIR), the test desktop (desktop.sh), and the helpers that run the
# example and check what it did.
# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
desktop=$1 quelt_dir=$(cd "$2" && pwd)
script=${3:-$quelt_dir/../contrib/centre-window}
helper=$(sed -n "s/^helper='\(.*\)'$/\1/p" "$script")
# shellcheck source=desktop.sh
source "$top/tests/support/shell/desktop.sh"
xvfb_pid= xephyr_pid= xmessage_pid= xmessage_pids=() server_pids=()
cleanup() {
	desktop_stop
	local pid
	for pid in $xmessage_pid "${xmessage_pids[@]}" $xephyr_pid $xvfb_pid "${server_pids[@]}"; do
		{ kill "$pid" && wait "$pid"; } 2>/dev/null
	done
}
at_exit cleanup
shells=(sh dash bash zsh)

# present WM...: the window managers given that are installed, one a line; for each that is not
# (Debian testing has no sawfish), a line that says its cases are skipped.
present() {
	local wm
	for wm in "$@"; do
		if [ "$wm" = none ] || command -v "$wm" >/dev/null; then
			echo "$wm"
		else
			echo "SKIP: the cases under $wm: $wm is not installed (not every Debian release has it)" >&2
		fi
	done
}

# centre SHELL ARG...: runs the example in SHELL with ARG... on the display $run_display (default
# the desktop's) with PATH $run_path (default the quelt build's folder before this PATH), its output in
# $scratch/out and $scratch/err; its status, 124 past 20 s (times the time scale).
centre() {
	local shell=$1
	shift
	DISPLAY=${run_display:-$desktop_display} PATH=${run_path:-$quelt_dir:$PATH} \
		timeout $((20 * test_time_scale)) "$shell" "$script" "$@" \
		>"$scratch/out" 2>"$scratch/err" </dev/null
}

# geometry WINDOW: "X Y WIDTH HEIGHT BORDER" of WINDOW on the screen, as xwininfo reports it.
geometry() {
	DISPLAY=${run_display:-$desktop_display} xwininfo -id "$1" | awk '
		/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
		/Width:/ { w = $2 } /Height:/ { h = $2 } /Border width:/ { b = $3 }
		END { print x, y, w, h, b }'
}

# centred LABEL WID FRAME MX MY MW MH [X Y]: in every shell, puts the window WID off centre (at
# X,Y, by default near the corner of the area), runs the example, and checks that it ended with
# status 0 and nothing said, and that within 2 s (times the time scale) FRAME (the window itself
# on a bare server) is centred in the area MWxMH+MX+MY: the gaps left and right, and above and
# below, differ by at most 1. The first shell runs it twice: the second run, on a window centred,
# moves nothing (unless something else moves it meanwhile, as below). With $centred_while set, that command runs with the window's id in the
# background, and the example starts as soon as it has moved the frame. With $centred_as set, the
# example is given that text for the window (its frame's id, or its id in decimal).
centred() {
	local label=$1 wid=$2 frame=$3 mx=$4 my=$5 mw=$6 mh=$7 shell run x y w h b left right above below _
	for shell in "${shells[@]}"; do
		DISPLAY=${run_display:-$desktop_display} xdotool windowmove "$wid" "${8:-$((mx + 30))}" "${9:-$((my + 40))}"
		for run in 1 2; do
			[ "$run" = 1 ] || [ "$shell" = sh ] || continue
			local beside= still
			if [ -n "${centred_while:-}" ]; then
				# the example starts once that command has begun to move the frame
				still=$(geometry "$frame")
				"$centred_while" "$wid" &
				beside=$!
				for _ in $(seq 300); do
					[ "$(geometry "$frame")" = "$still" ] || break
					sleep 0.01
				done
			fi
			local was
			was=$(geometry "$frame")
			centre "$shell" "${centred_as:-$wid}"
			local status=$?
			[ -z "$beside" ] || wait "$beside"
			if [ "$run" = 2 ] && [ -z "$beside" ] && [ "$(geometry "$frame")" != "$was" ]; then
				fail "$label, $shell, run 2: moved a centred window from $was to $(geometry "$frame")"
				continue 2
			fi
			if [ "$status" != 0 ] || [ -s "$scratch/out" ] || [ -s "$scratch/err" ]; then
				fail "$label, $shell, run $run: status $status, said: $(cat "$scratch/out" "$scratch/err")"
				continue 2
			fi
			for _ in $(seq $((20 * test_time_scale))); do
				read -r x y w h b <<<"$(geometry "$frame")"
				left=$((x - mx)) right=$((mx + mw - x - w - 2 * b))
				above=$((y - my)) below=$((my + mh - y - h - 2 * b))
				((left - right <= 1 && right - left <= 1 && above - below <= 1 && below - above <= 1)) &&
					continue 2
				sleep 0.1
			done
			fail "$label, $shell, run $run: $frame (${w}x$h, border $b) at $x,$y: gaps left $left" \
				"right $right, above $above below $below"
		done
	done
}

# xvfb VAR ARG...: starts an Xvfb of its own with ARG..., its display in VAR.
xvfb() {
	local file=$scratch/xvfb-$1 _
	exec 3>"$file"
	Xvfb -displayfd 3 -nolisten tcp -noreset "${@:2}" >/dev/null 2>&1 </dev/null &
	server_pids+=($!)
	exec 3>&-
	for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
	printf -v "$1" ':%s' "$(head -n1 "$file")"
}

# refused LABEL MESSAGE ARG...: in every shell the example run with ARG... ends with status 1,
# nothing on stdout and exactly MESSAGE on stderr, well within its time limit.
refused() {
	local label=$1 message=$2 shell status
	shift 2
	for shell in "${shells[@]}"; do
		centre "$shell" "$@"
		status=$?
		[ "$status" = 1 ] && [ ! -s "$scratch/out" ] && [ "$(cat "$scratch/err")" = "$message" ] ||
			fail "$label, $shell: status $status (124: it hung), stdout '$(cat "$scratch/out")'," \
				"stderr '$(cat "$scratch/err")', want '$message'"
	done
}

