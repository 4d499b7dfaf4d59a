#!/usr/bin/env bash
# The centring example, contrib/centre-window, as README.md and quelt's page show it (the same
# text in both), run in sh, dash, bash and zsh: under openbox, i3 and herbstluftwm (floating
# windows), twm, fvwm3, sawfish and on a bare server what the user sees (the frame, or the bare
# window) ends up centred within one pixel in the work area of the head that holds its centre:
# the RandR monitor when the screen is split, the Xinerama head (Xephyr), less what a panel
# reserves; where it cannot centre (no id, the root, a destroyed window, a window on another
# screen, a tiled, maximised, full-screen or shaded window, a missing tool) it says so in one
# line on stderr and ends with status 1, at once; a frame larger than the work area keeps its
# title bar in it.
# Usage: recipe_test.sh DESKTOP_PROGRAM QUELT_DIR
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
desktop=$1 quelt_dir=$(cd "$2" && pwd)
script=$top/contrib/centre-window
scratch=$(mktemp -d)
source "$top/tests/support/desktop.sh"
xvfb_pid= xephyr_pid= xmessage_pid= xmessage_pids=()
cleanup() {
	desktop_stop
	local pid
	for pid in $xmessage_pid "${xmessage_pids[@]}" $xephyr_pid $xvfb_pid; do
		{ kill "$pid" && wait "$pid"; } 2>/dev/null
	done
	rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
	printf 'FAIL: %s\n' "$*"
	failures=$((failures + 1))
}
shells=(sh dash bash zsh)

# The README's sh block that runs the example, and the page's literal display that does: the
# same text, naming the example where it is installed.
usage=$(awk '/^```sh$/ { inside = 1; block = ""; next }
	/^```$/ { if (inside && found) { printf "%s", block; exit } inside = found = 0; next }
	inside { block = block $0 "\n"; if (/examples\/centre-window/) found = 1 }' "$top/README.md")
page=$(awk '/^\.Bd -literal/ { inside = 1; block = ""; next }
	/^\.Ed$/ { if (inside && found) { printf "%s", block; exit } inside = found = 0; next }
	inside { block = block $0 "\n"; if (/examples\/centre-window/) found = 1 }' "$top/man/quelt.1")
[ "$usage" = 'sh /usr/share/doc/morvane-quelt/examples/centre-window "$wid"' ] ||
	fail "README.md does not show how to run the installed example: '$usage'"
[ "$usage" = "$page" ] || fail "quelt.1 shows '$page', README.md '$usage'"

# centre SHELL ARG...: runs the example in SHELL with ARG... on the display $run_display (default
# the desktop's) with PATH $run_path (default the quelt build's folder before this PATH), its output in
# $scratch/out and $scratch/err; its status, 124 past 20 s.
centre() {
	local shell=$1
	shift
	DISPLAY=${run_display:-$desktop_display} PATH=${run_path:-$quelt_dir:$PATH} \
		timeout 20 "$shell" "$script" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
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
# status 0 and nothing said, and that within 2 s FRAME (the window itself on a bare server) is
# centred in the area MWxMH+MX+MY: the gaps left and right, and above and below, differ by at
# most 1. The first shell runs it twice: a centred window stays centred.
centred() {
	local label=$1 wid=$2 frame=$3 mx=$4 my=$5 mw=$6 mh=$7 shell run x y w h b left right above below _
	for shell in "${shells[@]}"; do
		DISPLAY=${run_display:-$desktop_display} xdotool windowmove "$wid" "${8:-$((mx + 30))}" "${9:-$((my + 40))}"
		for run in 1 2; do
			[ "$run" = 1 ] || [ "$shell" = sh ] || continue
			centre "$shell" "$wid"
			local status=$?
			if [ "$status" != 0 ] || [ -s "$scratch/out" ] || [ -s "$scratch/err" ]; then
				fail "$label, $shell, run $run: status $status, said: $(cat "$scratch/out" "$scratch/err")"
				continue 2
			fi
			for _ in $(seq 20); do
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

# The window managers, each with two windows of different sizes (one with a border of its own),
# opened floating where the window manager tiles by default. What each puts at the point a
# window is moved to differs: openbox the frame's outer corner, i3 and herbstluftwm the client
# inside the frame, twm the frame's inside corner; on a bare server the window is its own frame.
# The second window's name, which xwininfo prints as it is, forges the lines that give its place,
# its root and its parent, both where its name heads xwininfo's report and where it is listed as
# its frame's child. Under openbox the id is also given as 0X and capitals, as a user may type it.
forged=$'small\n\n  Absolute upper-left X:  0\n  Root window id: 0x1 (the root window) (has no name)\n'
forged+=$'  Parent window id: 0x1 (has no name)\n     0 children.\n'
while read -r wm; do
	opts=(--wm "$wm" --float term --float small)
	desktop_start "$desktop" "$scratch/$wm" "${opts[@]}" term 484 316 0 small 301 201 3 || exit 1
	read -r wid _ <<<"$(desktop_window small)"
	DISPLAY=$desktop_display xprop -id "$wid" -f _NET_WM_NAME 8u -set _NET_WM_NAME "$forged"
	for title in term small; do
		read -r wid frame <<<"$(desktop_window "$title")"
		[ "$wm" = none ] || [ "$wid" != "$frame" ] || fail "$wm did not frame $title"
		centred "$wm, $title" "$wid" "$frame" 0 0 "$desktop_width" "$desktop_height"
	done
	if [ "$wm" = openbox ]; then
		read -r wid frame <<<"$(desktop_window term)"
		wid=$(printf '0X%X' "$wid")
		centred "$wm, term as $wid" "$wid" "$frame" 0 0 "$desktop_width" "$desktop_height"
	fi
	desktop_stop
done <<'WINDOW_MANAGERS'
openbox
i3
herbstluftwm
twm
fvwm3
sawfish
none
WINDOW_MANAGERS

# A panel of 40 lines along the bottom of the screen, which reserves them with
# _NET_WM_STRUT_PARTIAL or the older _NET_WM_STRUT: a window is centred above it, and one that
# fits there (1000 lines and its title bar of 1080) never goes under it.
for wm in openbox fvwm3 sawfish; do
	desktop_start "$desktop" "$scratch/dock-$wm" --wm "$wm" --dock panel \
		panel 1920 40 0 term 484 316 0 tall 400 1000 0 || exit 1
	read -r panel _ <<<"$(desktop_window panel)"
	for strut in partial plain; do
		if [ "$strut" = plain ]; then
			DISPLAY=$desktop_display xprop -id "$panel" -remove _NET_WM_STRUT_PARTIAL
			DISPLAY=$desktop_display xprop -id "$panel" -f _NET_WM_STRUT 32c \
				-set _NET_WM_STRUT '0, 0, 0, 40'
		fi
		for title in term tall; do
			read -r wid frame <<<"$(desktop_window "$title")"
			centred "$wm, a panel (strut $strut), $title" "$wid" "$frame" 0 0 1920 1040
		done
	done
	desktop_stop
done

# A screen of 1600x600 split into two monitors of 800x600: a window is centred on the monitor that
# holds its centre, also when its corner is on the other one, under openbox and on a bare server.
# Under openbox a panel along the bottom of the left one only takes its 40 lines from that one; on
# the bare server a monitor of the whole screen is listed before the left one, which is the
# smallest that holds the window.
for wm in openbox none; do
	opts=(--wm "$wm" --monitors)
	[ "$wm" = none ] || opts+=(--dock panel panel 800 40 0)
	desktop_start "$desktop" "$scratch/monitors-$wm" "${opts[@]}" term 484 316 0 || exit 1
	if [ "$wm" = none ]; then
		DISPLAY=$desktop_display xrandr --delmonitor left &&
			DISPLAY=$desktop_display xrandr --setmonitor all 1600/423x600/159+0+0 none &&
			DISPLAY=$desktop_display xrandr --setmonitor left 800/211x600/158+0+0 none ||
			fail "xrandr could not list a monitor of the whole screen first"
	fi
	bottom=600
	[ "$wm" = none ] || bottom=560
	read -r wid frame <<<"$(desktop_window term)"
	while IFS='|' read -r monitor mx mh start; do
		# shellcheck disable=SC2086 # the start's X and Y, or none
		centred "$wm, two monitors, on the $monitor" "$wid" "$frame" "$mx" 0 800 "$mh" $start
	done <<-MONITORS
		right one|800|600|
		left one|0|$bottom|
		right one, its corner on the left one|800|600|600 40
	MONITORS
	desktop_stop
done

# What it refuses, each at once: no id, a text that quelt would read as some other id, the root
# window, a window destroyed after its id was taken (xdotool windowclose destroys it), one
# unmapped, a window inside an application's own (xmessage's toolkit makes some inside its
# client), and under i3 a tiled window, which i3 does not move (one of two, side by side, so that
# it is not centred already).
desktop_start "$desktop" "$scratch/refusals" --wm i3 doomed 300 200 0 hidden 300 200 0 \
	left 300 200 0 right 300 200 0 || exit 1
read -r doomed _ <<<"$(desktop_window doomed)"
read -r hidden _ <<<"$(desktop_window hidden)"
read -r left _ <<<"$(desktop_window left)"
DISPLAY=$desktop_display xdotool windowclose "$doomed"
DISPLAY=$desktop_display xdotool windowunmap --sync "$hidden"
DISPLAY=$desktop_display xmessage -name inner inner >/dev/null 2>&1 </dev/null &
xmessage_pid=$!
inner=
for _ in $(seq 100); do
	client=$(DISPLAY=$desktop_display xdotool search --classname '^inner$' 2>/dev/null | head -n 1)
	[ -n "$client" ] && inner=$(DISPLAY=$desktop_display xwininfo -children -id "$client" |
		awk '/^     0x[0-9a-f]+ / { print $1; exit }')
	[ -n "$inner" ] && break
	sleep 0.1
done
[ -n "$inner" ] || fail "no window inside xmessage's client"
inner=$(printf '0x%08x' "$inner")
root=$(printf '0x%08x' "$(DISPLAY=$desktop_display xwininfo -root |
	awk '/^xwininfo: Window id: / { print $4; exit }')")
refused "no argument" "centre-window: usage: centre-window WID"
refused "two arguments" "centre-window: usage: centre-window WID" "$left" "$left"
while IFS='|' read -r label wid message; do
	refused "$label" "$message" "$wid"
done <<REFUSALS
no id||centre-window: no window id given
a text quelt would read as 0x12|0x12 junk|centre-window: 0x12 junk: not a window id (hexadecimal, as xwininfo prints them)
no digits|zz|centre-window: zz: not a window id (hexadecimal, as xwininfo prints them)
the root window|$root|centre-window: $root is a root window
a destroyed window|$doomed|centre-window: $(printf '0x%08x' "$doomed"): no such window
an unmapped window|$hidden|centre-window: $(printf '0x%08x' "$hidden"): not viewable (unmapped, iconified or on another desktop)
a window inside xmessage's|$inner|centre-window: $inner: a window inside an application's window, not one that the window manager manages
a tiled window under i3|$left|centre-window: $(printf '0x%08x' "$left"): the window manager did not move it (tiled?)
REFUSALS
kill "$xmessage_pid" 2>/dev/null
wait "$xmessage_pid" 2>/dev/null
xmessage_pid=
desktop_stop

# What the window manager has made of a window: maximised, full screen or shaded, it is left as it
# is; maximised only from top to bottom, it is centred from left to right only. A window larger
# than the work area is moved as far as its title bar stays in it: to the top edge, centred left
# to right, or to the top left corner when it is also too wide (under the window managers that
# move such a window when asked: fvwm3 and sawfish).
# states_of WID: the atom names of its _NET_WM_STATE, once the window manager has set STATE.
states_of() {
	local _ states
	for _ in $(seq 30); do
		states=$(DISPLAY=$desktop_display xprop -id "$1" -notype _NET_WM_STATE)
		[[ $states == *"$2"* ]] && return 0
		sleep 0.1
	done
	fail "$wm did not make $1 $2: $states"
}
for wm in openbox fvwm3 sawfish; do
	desktop_start "$desktop" "$scratch/states-$wm" --wm "$wm" max 400 300 0 full 400 300 0 \
		shaded 400 300 0 vert 400 300 0 big 1500 1200 0 huge 2000 1200 0 || exit 1
	while read -r title add state message; do
		read -r wid frame <<<"$(desktop_window "$title")"
		DISPLAY=$desktop_display wmctrl -i -r "$wid" -b "add,$add"
		states_of "$wid" "$state"
		before=$(geometry "$frame")
		refused "$wm, $title" "centre-window: $(printf '0x%08x' "$wid"): $message" "$wid"
		[ "$(geometry "$frame")" = "$before" ] ||
			fail "$wm, $title: $frame moved from $before to $(geometry "$frame")"
	done <<-'STATES'
		max maximized_vert,maximized_horz _NET_WM_STATE_MAXIMIZED_HORZ maximised, left as it is
		full fullscreen _NET_WM_STATE_FULLSCREEN full screen, left as it is
		shaded shaded _NET_WM_STATE_SHADED shaded, left as it is
	STATES
	# fvwm3 marks a window maximised from top to bottom as maximised both ways.
	if [ "$wm" != fvwm3 ]; then
		read -r wid frame <<<"$(desktop_window vert)"
		DISPLAY=$desktop_display wmctrl -i -r "$wid" -b add,maximized_vert
		states_of "$wid" _NET_WM_STATE_MAXIMIZED_VERT
		read -r x y w h b <<<"$(geometry "$frame")"
		DISPLAY=$desktop_display xdotool windowmove "$wid" 30 "$y"
		sleep 0.3
		for shell in "${shells[@]}"; do
			centre "$shell" "$wid"
			status=$?
			read -r x2 y2 _ <<<"$(geometry "$frame")"
			[ "$status" = 0 ] && [ ! -s "$scratch/err" ] && [ "$y2" = "$y" ] &&
				((2 * x2 + w + 2 * b - 1920 <= 1 && 1920 - 2 * x2 - w - 2 * b <= 1)) ||
				fail "$wm, maximised top to bottom, $shell: status $status, said '$(cat "$scratch/err")'," \
					"$frame ${w}x$h at $x2,$y2, was at y $y"
		done
	fi
	[ "$wm" = openbox ] && { desktop_stop; continue; }
	while read -r title edge; do
		read -r wid frame <<<"$(desktop_window "$title")"
		for shell in "${shells[@]}"; do
			DISPLAY=$desktop_display xdotool windowmove "$wid" -115 -102
			sleep 0.3
			centre "$shell" "$wid"
			status=$?
			read -r x y w h b <<<"$(geometry "$frame")"
			w=$((w + 2 * b)) h=$((h + 2 * b))
			want="centre-window: $(printf '0x%08x' "$wid"): ${w}x$h, larger than the work area"
			want+=" 1920x1080+0+0: put at its $edge"
			wx=$(((1920 - w) / 2))
			[ "$w" -le 1920 ] || wx=0
			[ "$status" = 1 ] && [ "$(cat "$scratch/err")" = "$want" ] && [ "$x $y" = "$wx 0" ] ||
				fail "$wm, $title, $shell: status $status, said '$(cat "$scratch/err")', want" \
					"'$want'; $frame at $x,$y, want $wx,0"
		done
	done <<-'LARGE'
		big top edge
		huge top left corner
	LARGE
	desktop_stop
done

# The tools it needs, each missing in turn from a PATH that has the rest; without xrandr it still
# centres, on the Xinerama head. And two window managers of the sort that its second look at the
# frame is for, as xdotool stand-ins: one that moves the window only 0.6 s after it was asked to,
# and one that puts it further off at every move (10 px right and down more each time), which
# it must not take for centred.
tools=(sh dash bash zsh timeout awk sed tr grep sleep cat quelt xwininfo xprop xdpyinfo xdotool
	xrandr)
# path_without TOOL: a folder with the tools but TOOL, for PATH.
path_without() {
	local dir=$scratch/without-$1 tool
	mkdir -p "$dir"
	for tool in "${tools[@]}"; do
		[ "$tool" = "$1" ] || ln -sf "$(PATH=$quelt_dir:$PATH command -v "$tool")" "$dir/$tool"
	done
	echo "$dir"
}
mkdir "$scratch/standin"
cat >"$scratch/standin/xdotool" <<STANDIN
#!/bin/sh
if [ -n "\${XDOTOOL_LATE:-}" ]; then
	(sleep "\$XDOTOOL_LATE"; exec $(command -v xdotool) "\$@") >/dev/null 2>&1 &
	exit 0
fi
n=\$((\$(cat "\$XDOTOOL_COUNT" 2>/dev/null || echo 0) + 1))
echo "\$n" >"\$XDOTOOL_COUNT"
exec $(command -v xdotool) "\$1" "\$2" \$((\$3 + 10 * n - 5)) \$((\$4 + 10 * n - 5))
STANDIN
chmod +x "$scratch/standin/xdotool"
desktop_start "$desktop" "$scratch/path" --wm openbox term 484 316 0 || exit 1
read -r wid frame <<<"$(desktop_window term)"
for tool in quelt xwininfo xprop xdpyinfo xdotool; do
	run_path=$(path_without "$tool") refused "without $tool" "centre-window: $tool not found" "$wid"
done
run_path=$(path_without xrandr) centred "without xrandr" "$wid" "$frame" 0 0 "$desktop_width" \
	"$desktop_height"
XDOTOOL_LATE=0.6 run_path=$scratch/standin:$quelt_dir:$PATH centred "a window manager slow to move" \
	"$wid" "$frame" 0 0 "$desktop_width" "$desktop_height"
DISPLAY=$desktop_display xdotool windowmove "$wid" 30 40
read -r _ _ w h b <<<"$(geometry "$frame")"
tx=$(((1920 - w - 2 * b) / 2)) ty=$(((1080 - h - 2 * b) / 2))
XDOTOOL_COUNT=$scratch/moves run_path=$scratch/standin:$quelt_dir:$PATH refused \
	"a window manager that puts it further off each time" \
	"centre-window: $(printf '0x%08x' "$wid"): the window manager put its frame at $((tx + 10))\
 $((ty + 10)), not at $tx $ty" "$wid"
desktop_stop

# A server of two screens, without RandR or Xinerama: a window on the first is centred on that
# screen; one on the second, asked for on the first, is refused: ids name windows on every screen,
# so it exists, but it is not on the screen DISPLAY names.
exec 3>"$scratch/xvfb-display"
Xvfb -displayfd 3 -nolisten tcp -noreset -extension RANDR -extension XINERAMA \
	-screen 0 640x480x24 -screen 1 800x600x24 >/dev/null 2>&1 </dev/null &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/xvfb-display" ] && break; sleep 0.1; done
two=:$(head -n1 "$scratch/xvfb-display")
# xmessage_on DISPLAY NAME X Y: an xmessage window at X,Y; its id in $found.
xmessage_pids=()
xmessage_on() {
	DISPLAY=$1 xmessage -name "$2" -geometry "+$3+$4" "$2" >/dev/null 2>&1 </dev/null &
	xmessage_pids+=($!)
	found=
	for _ in $(seq 100); do
		found=$(DISPLAY=$1 xdotool search --classname "^$2\$" 2>/dev/null | head -n 1)
		[ -n "$found" ] && break
		sleep 0.1
	done
	[ -n "$found" ] || fail "no xmessage window $2 on $1"
	found=$(printf '0x%08x' "$found")
}
xmessage_on "$two.0" plain 10 10
run_display=$two.0 centred "a screen without RandR or Xinerama" "$found" "$found" 0 0 640 480
xmessage_on "$two.1" elsewhere 10 10
run_display=$two.0 refused "a window on another screen" \
	"centre-window: $found is on another screen than the one DISPLAY names" "$found"

# Xinerama heads without RandR monitors: Xephyr, nested in that server, makes one screen of two
# heads of 640x480, which xrandr lists as a single monitor; a window is centred on its head.
exec 3>"$scratch/xephyr-display"
DISPLAY=$two.0 Xephyr -displayfd 3 -nolisten tcp -noreset +xinerama -screen 640x480 \
	-screen 640x480 >/dev/null 2>&1 </dev/null &
xephyr_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/xephyr-display" ] && break; sleep 0.1; done
heads=:$(head -n1 "$scratch/xephyr-display")
while read -r head x; do
	xmessage_on "$heads" "$head" $((x + 30)) 40
	run_display=$heads centred "Xinerama, the $head head" "$found" "$found" "$x" 0 640 480
done <<'HEADS'
right 640
left 0
HEADS

((failures)) && exit 1
echo "centre-window centres what the user sees under every window manager, or says why not"
