#!/usr/bin/env bash
# The centring example, contrib/centre-window, as README.md and quelt's page show it (the same
# text in both), run in sh, dash, bash and zsh: under openbox, i3 and herbstluftwm (floating
# windows), twm and on a bare server what the user sees (the frame, or the bare window) ends up
# centred within one pixel, on the RandR monitor that holds it when the screen is split in two;
# where it cannot centre (no id, the root, a destroyed window, a window on another screen, a
# tiled window) it says so in one line on stderr and ends with status 1, at once.
# Usage: recipe_test.sh DESKTOP_PROGRAM QUELT_DIR
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
desktop=$1 quelt_dir=$2
script=$top/contrib/centre-window
scratch=$(mktemp -d)
source "$top/tests/support/desktop.sh"
xvfb_pid= xmessage_pid=
cleanup() {
	desktop_stop
	[ -z "$xmessage_pid" ] || kill "$xmessage_pid" 2>/dev/null
	[ -z "$xvfb_pid" ] || { kill "$xvfb_pid" && wait "$xvfb_pid"; } 2>/dev/null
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

# centre SHELL WID [DISPLAY]: runs the example in SHELL on WID with the desktop's display (or the
# one given), its output in $scratch/out and $scratch/err; its status, 124 past 20 s.
centre() {
	DISPLAY=${3:-$desktop_display} PATH=$quelt_dir:$PATH \
		timeout 20 "$1" "$script" "$2" >"$scratch/out" 2>"$scratch/err" </dev/null
}

# geometry WINDOW: "X Y WIDTH HEIGHT BORDER" of WINDOW on the screen, as xwininfo reports it.
geometry() {
	DISPLAY=$desktop_display xwininfo -id "$1" | awk '
		/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
		/Width:/ { w = $2 } /Height:/ { h = $2 } /Border width:/ { b = $3 }
		END { print x, y, w, h, b }'
}

# centred LABEL TITLE MX MY MW MH: in every shell, puts the window TITLE of the running desktop
# off centre (near the monitor's corner), runs the example, and checks that it ended with status
# 0 and nothing said, and that within 2 s the frame (the window itself on a bare server) is
# centred on the monitor MWxMH+MX+MY: the gaps left and right, and above and below, differ by at
# most 1. The first shell runs it twice: a centred window stays centred.
centred() {
	local label=$1 wid frame mx=$3 my=$4 mw=$5 mh=$6 shell run x y w h b left right above below _
	read -r wid frame <<<"$(desktop_window "$2")"
	for shell in "${shells[@]}"; do
		DISPLAY=$desktop_display xdotool windowmove "$wid" $((mx + 30)) $((my + 40))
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

# refused LABEL WID MESSAGE [DISPLAY]: in every shell the example ends with status 1, nothing on
# stdout and exactly MESSAGE on stderr, well within its time limit.
refused() {
	local label=$1 shell status
	for shell in "${shells[@]}"; do
		centre "$shell" "$2" "${4:-}"
		status=$?
		[ "$status" = 1 ] && [ ! -s "$scratch/out" ] && [ "$(cat "$scratch/err")" = "$3" ] ||
			fail "$label, $shell: status $status (124: it hung), stdout '$(cat "$scratch/out")'," \
				"stderr '$(cat "$scratch/err")', want '$3'"
	done
}

# The window managers, each with two windows of different sizes (one with a border of its own),
# opened floating where the window manager tiles by default. What each puts at the point a
# window is moved to differs: openbox the frame's outer corner, i3 and herbstluftwm the client
# inside the frame, twm the frame's inside corner; on a bare server the window is its own frame.
# The second window's name, which xwininfo prints as it is, forges the lines that give its root
# and parent, both where its name heads xwininfo's report and where it is listed as its frame's
# child.
forged=$'small\n\n  Root window id: 0x1 (the root window) (has no name)\n  Parent window id: 0x1 (has no name)\n'
forged+=$'     0 children.\n'
while read -r wm; do
	opts=(--wm "$wm" --float term --float small)
	desktop_start "$desktop" "$scratch/$wm" "${opts[@]}" term 484 316 0 small 301 201 3 || exit 1
	read -r wid _ <<<"$(desktop_window small)"
	DISPLAY=$desktop_display xprop -id "$wid" -f _NET_WM_NAME 8u -set _NET_WM_NAME "$forged"
	for title in term small; do
		read -r wid frame <<<"$(desktop_window "$title")"
		[ "$wm" = none ] || [ "$wid" != "$frame" ] || fail "$wm did not frame $title"
		centred "$wm, $title" "$title" 0 0 "$desktop_width" "$desktop_height"
	done
	desktop_stop
done <<'WINDOW_MANAGERS'
openbox
i3
herbstluftwm
twm
none
WINDOW_MANAGERS

# A screen of 1600x600 split into two monitors of 800x600: a window is centred on the monitor that
# holds its centre, under openbox and on a bare server.
for wm in openbox none; do
	desktop_start "$desktop" "$scratch/monitors-$wm" --wm "$wm" --monitors term 484 316 0 ||
		exit 1
	while read -r monitor mx; do
		centred "$wm, two monitors, on the $monitor one" term "$mx" 0 800 600
	done <<-'MONITORS'
		right 800
		left 0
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
while IFS='|' read -r label wid message; do
	refused "$label" "$wid" "$message"
done <<REFUSALS
no id||centre-window: no window id given
a text quelt would read as 0x12|0x12 junk|centre-window: 0x12 junk: not a window id (hexadecimal, as xwininfo prints them)
no digits|zz|centre-window: zz: not a window id (hexadecimal, as xwininfo prints them)
the root window|$root|centre-window: $root is a root window
a destroyed window|$doomed|centre-window: $(printf '0x%08x' "$doomed"): no such window
an unmapped window|$hidden|centre-window: $(printf '0x%08x' "$hidden"): not viewable (unmapped, iconified or on another desktop)
a window inside xmessage's|$inner|centre-window: $inner: a window inside an application's window, not one that the window manager manages
a tiled window under i3|$left|centre-window: $(printf '0x%08x' "$left"): the window manager did not move it (tiled, maximised, or larger than the screen?)
REFUSALS
kill "$xmessage_pid" 2>/dev/null
wait "$xmessage_pid" 2>/dev/null
xmessage_pid=
desktop_stop

# A window on the second screen of a server, asked for on the first: ids name windows on every
# screen, so it exists, but it is not on the screen DISPLAY names.
exec 3>"$scratch/xvfb-display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 640x480x24 -screen 1 800x600x24 \
	>/dev/null 2>&1 </dev/null &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/xvfb-display" ] && break; sleep 0.1; done
two=:$(head -n1 "$scratch/xvfb-display")
DISPLAY=$two.1 xmessage -geometry +10+10 elsewhere >/dev/null 2>&1 </dev/null &
xmessage_pid=$!
other=
for _ in $(seq 100); do
	other=$(DISPLAY=$two.1 xwininfo -root -children 2>/dev/null |
		awk '/^     0x[0-9a-f]+ "xmessage"/ { print $1; exit }')
	[ -n "$other" ] && break
	sleep 0.1
done
if [ -z "$other" ]; then
	fail "no xmessage window on the second screen"
else
	refused "a window on another screen" "$other" \
		"centre-window: $(printf '0x%08x' "$other") is on another screen than the one DISPLAY names" \
		"$two.0"
fi

((failures)) && exit 1
echo "centre-window centres what the user sees under every window manager, or says why not"
