#!/usr/bin/env bash
# The centring example, contrib/centre-window, as README.md and quelt's page show it (the same
# text in both), run in sh, dash, bash and zsh: under openbox, i3 and herbstluftwm (floating
# windows), twm, fvwm3, sawfish and on a bare server what the user sees (the frame, or the bare
# window) ends up centred within one pixel on the head that holds its centre: the RandR monitor
# when the screen is split, the Xinerama head (Xephyr), the screen of a server without either;
# where it cannot centre (no id, the root, a destroyed window, a window on another screen, a
# tiled window) it says so in one line on stderr and ends with status 1, at once.
# centre_window_desktop_test.sh has the panels, the window managers' states and the missing tools.
# Usage: centre_window_test.sh DESKTOP_PROGRAM QUELT_DIR
# shellcheck source=SCRIPTDIR/support/shell/centre.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/centre.sh"

# The sh block of the example's page (docs/centre-window.md) that runs it, and quelt's manual
# page's literal display that does: the same text, naming the example where it is installed.
usage=$(awk '/^```sh$/ { inside = 1; block = ""; next }
	/^```$/ { if (inside && found) { printf "%s", block; exit } inside = found = 0; next }
	inside { block = block $0 "\n"; if (/examples\/centre-window/) found = 1 }' "$top/docs/centre-window.md")
page=$(awk '/^\.Bd -literal/ { inside = 1; block = ""; next }
	/^\.Ed$/ { if (inside && found) { printf "%s", block; exit } inside = found = 0; next }
	inside { block = block $0 "\n"; if (/examples\/centre-window/) found = 1 }' "$top/man/quelt.1")
[ "$usage" = 'sh /usr/share/doc/morvane-quelt/examples/centre-window "$wid"' ] ||
	fail "docs/centre-window.md does not show how to run the installed example: '$usage'"
[ "$usage" = "$page" ] || fail "quelt.1 shows '$page', docs/centre-window.md '$usage'"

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
	# the frame's id (as xwininfo -root -children lists them) stands for its client
	read -r wid frame <<<"$(desktop_window term)"
	[ "$wm" = none ] || centred_as=$frame centred "$wm, term by its frame" "$wid" "$frame" 0 0 \
		"$desktop_width" "$desktop_height"
	if [ "$wm" = openbox ]; then
		# as a user may type it, and in decimal as xdotool prints it, also with a leading zero
		for as in "$(printf '0X%X' "$wid")" "$((wid))" "0$((wid))"; do
			centred_as=$as centred "$wm, term as $as" "$wid" "$frame" 0 0 "$desktop_width" \
				"$desktop_height"
		done
	fi
	desktop_stop
done < <(present openbox i3 herbstluftwm twm fvwm3 sawfish none)

# On a bare server, the states a client (or the user, with xprop) gives a window: a state whose
# name only begins with one that the example leaves alone is no such state; maximised one way,
# it is centred the other way and left where it is along the maximised one, silently. A window
# still sliding into place as the example starts is centred where it comes to rest. A window
# larger than the screen goes to its top left corner and says so, again when it is there already.
desktop_start "$desktop" "$scratch/bare" --bare term 484 316 0 big 2000 1200 0 tall 400 1200 0 ||
	exit 1
read -r wid _ <<<"$(desktop_window term)"
while IFS='|' read -r label state want; do
	DISPLAY=$desktop_display xprop -id "$wid" -f _NET_WM_STATE 32a -set _NET_WM_STATE "$state"
	for shell in "${shells[@]}"; do
		DISPLAY=$desktop_display xdotool windowmove "$wid" 30 40
		centre "$shell" "$wid"
		status=$?
		read -r x y _ <<<"$(geometry "$wid")"
		[ "$status" = 0 ] && [ ! -s "$scratch/err" ] && [ "$x $y" = "$want" ] ||
			fail "bare, $label, $shell: status $status, said '$(cat "$scratch/err")', at $x,$y, want $want"
	done
done <<'STATES'
a state named like full screen and more|_NET_WM_STATE_FULLSCREEN_BY_APP|718 382
maximised left to right|_NET_WM_STATE_MAXIMIZED_HORZ|30 382
maximised top to bottom|_NET_WM_STATE_MAXIMIZED_VERT|718 40
STATES
DISPLAY=$desktop_display xprop -id "$wid" -remove _NET_WM_STATE
# slide_in WID: moves it 20 px right every 30 ms or so, 25 times, from ${slide_x:-30} at y 40, in
# one xdotool (a process started per step may take longer than a step on a busy machine), each
# move awaited (else xdotool sends them all as it ends); long enough to go on past the example's
# start there too.
slide_in() {
	local i steps=()
	for i in $(seq 25); do
		steps+=(windowmove --sync "$1" $((${slide_x:-30} + 20 * i)) 40 sleep 0.03)
	done
	DISPLAY=$desktop_display timeout 10 xdotool "${steps[@]}"
}
centred_while=slide_in centred "bare, a window still sliding into place" "$wid" "$wid" 0 0 1920 1080
# A shadow of its own (_GTK_FRAME_EXTENTS 10 30 5 25): what is seen of it is centred, so the
# window itself is centred in the screen grown by the shadow.
DISPLAY=$desktop_display xprop -id "$wid" -f _GTK_FRAME_EXTENTS 32c -set _GTK_FRAME_EXTENTS '10, 30, 5, 25'
centred "bare, a window with a shadow of its own" "$wid" "$wid" -10 -5 1960 1110
DISPLAY=$desktop_display xprop -id "$wid" -remove _GTK_FRAME_EXTENTS
# Window managers as xdotool stand-ins: one that does not move the window (a larger one is said
# to be larger, as when it is moved), and three that reshape it as they move it, which the example
# leaves where they put it, in one move: one puts it where it belongs at its new size (status 0,
# nothing said), one above the screen (off the work area: status 1, said so), one at the top left
# corner still larger than the screen (status 1, said so).
mkdir "$scratch/reshaping"
cat >"$scratch/reshaping/xdotool" <<STANDIN
#!/bin/sh
echo "\$*" >>"\$XDOTOOL_MOVES"
case \$XDOTOOL_DOES in
still) exit 0 ;;
centred) $(command -v xdotool) windowsize "\$2" 494 326 && exec $(command -v xdotool) windowmove "\$2" \$((\$3 - 5)) \$((\$4 - 5)) ;;
off) $(command -v xdotool) windowsize "\$2" 494 326 && exec $(command -v xdotool) windowmove "\$2" "\$3" -300 ;;
shrunk) $(command -v xdotool) windowsize "\$2" 1990 1190 && exec $(command -v xdotool) windowmove "\$2" "\$3" "\$4" ;;
esac
STANDIN
chmod +x "$scratch/reshaping/xdotool"
read -r big _ <<<"$(desktop_window big)"
hex=$(printf '0x%08x' "$wid") bighex=$(printf '0x%08x' "$big")
while IFS='|' read -r does window status message; do
	for shell in "${shells[@]}"; do
		DISPLAY=$desktop_display xdotool windowsize "$wid" 484 316 windowmove "$wid" 30 40
		DISPLAY=$desktop_display xdotool windowsize "$big" 2000 1200 windowmove "$big" 30 40
		: >"$scratch/moves"
		XDOTOOL_DOES=$does XDOTOOL_MOVES=$scratch/moves run_path=$scratch/reshaping:$quelt_dir:$PATH \
			centre "$shell" "$window"
		got=$?
		[ "$got" = "$status" ] && [ "$(cat "$scratch/err")" = "${message:+centre-window: $message}" ] &&
			[ "$(wc -l <"$scratch/moves")" = 1 ] ||
			fail "bare, a stand-in that $does, $shell: status $got, said '$(cat "$scratch/err")'," \
				"moves: $(cat "$scratch/moves")"
	done
done <<RESHAPED
still|$big|1|$bighex: 2000x1200, larger than the work area 1920x1080+0+0: put at its top left corner
centred|$wid|0|
off|$wid|1|$hex: the window manager made its frame 494x326 at 718 -300, off the work area 1920x1080+0+0
shrunk|$big|1|$bighex: the window manager made its frame 1990x1190 at 0 0, off the work area 1920x1080+0+0
RESHAPED
DISPLAY=$desktop_display xdotool windowsize "$wid" 484 316 windowsize "$big" 2000 1200
read -r big _ <<<"$(desktop_window big)"
DISPLAY=$desktop_display xdotool windowmove "$big" 30 40
for run in 1 2; do
	refused "bare, larger than the screen, run $run" "centre-window: $(printf '0x%08x' "$big"):\
 2000x1200, larger than the work area 1920x1080+0+0: put at its top left corner" "$big"
	[ "$(geometry "$big")" = "0 0 2000 1200 0" ] || fail "bare, run $run: $big at $(geometry "$big")"
done
# Larger than the screen one way and maximised the other: maximised top to bottom, it is centred
# left to right and said nothing of; maximised left to right, it goes to the top edge, said so.
read -r tall _ <<<"$(desktop_window tall)"
DISPLAY=$desktop_display xprop -id "$tall" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_MAXIMIZED_VERT
DISPLAY=$desktop_display xdotool windowmove "$tall" 30 40
centre sh "$tall"
status=$?
[ "$status" = 0 ] && [ ! -s "$scratch/err" ] && [ "$(geometry "$tall")" = "760 40 400 1200 0" ] ||
	fail "bare, taller than the screen, maximised top to bottom: status $status," \
		"said '$(cat "$scratch/err")', at $(geometry "$tall")"
DISPLAY=$desktop_display xprop -id "$tall" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_MAXIMIZED_HORZ
DISPLAY=$desktop_display xdotool windowmove "$tall" 30 40
refused "bare, taller than the screen, maximised left to right" "centre-window: $(printf '0x%08x' \
	"$tall"): 400x1200, larger than the work area 1920x1080+0+0: put at its top edge" "$tall"
[ "$(geometry "$tall")" = "30 0 400 1200 0" ] ||
	fail "bare, taller than the screen, maximised left to right: at $(geometry "$tall")"
DISPLAY=$desktop_display xprop -id "$tall" -remove _NET_WM_STATE
# placed SHELL-LABEL WINDOW STATUS MESSAGE X Y: the example run on WINDOW in sh ended with that
# status and said that (nothing where it is empty), and left it at X,Y.
placed() {
	local status
	centre sh "$2"
	status=$?
	[ "$status" = "$3" ] && [ "$(cat "$scratch/err")" = "${4:+centre-window: $4}" ] &&
		[ "$(geometry "$2" | cut -d' ' -f1,2)" = "$5 $6" ] ||
		fail "bare, $1: status $status, said '$(cat "$scratch/err")', at $(geometry "$2"), want $5,$6"
}
# Taller than the screen with a shadow of its own: what is seen of it goes to the top edge, its
# shadow above the screen.
DISPLAY=$desktop_display xprop -id "$tall" -f _GTK_FRAME_EXTENTS 32c -set _GTK_FRAME_EXTENTS '10, 30, 5, 25'
DISPLAY=$desktop_display xdotool windowmove "$tall" 30 40
placed "taller than the screen, with a shadow" "$tall" 1 \
	"$(printf '0x%08x' "$tall"): 360x1170, larger than the work area 1920x1080+0+0: put at its top edge" 770 -5
DISPLAY=$desktop_display xprop -id "$tall" -remove _GTK_FRAME_EXTENTS
# Exactly as wide as the work area: it fits that way, and is centred there.
DISPLAY=$desktop_display xdotool windowsize "$big" 1920 1200 windowmove "$big" 30 40
placed "as wide as the screen, taller" "$big" 1 \
	"$bighex: 1920x1200, larger than the work area 1920x1080+0+0: put at its top edge" 0 0
# Within a pixel of the centre (718,382): left where it is, silently; two pixels off, centred.
DISPLAY=$desktop_display xdotool windowmove "$wid" 719 383
placed "a pixel off centre" "$wid" 0 "" 719 383
DISPLAY=$desktop_display xdotool windowmove "$wid" 716 382
placed "two pixels off centre" "$wid" 0 "" 718 382
# A work area that a client made a corner of the screen: the frame ends wholly on the screen,
# as near that corner as it can.
DISPLAY=$desktop_display xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '1800, 1000, 5000, 5000'
DISPLAY=$desktop_display xdotool windowmove "$wid" 30 40
placed "a work area in the screen's corner" "$wid" 1 "$hex: 484x316, larger than the work area\
 120x80+1800+1000: put at its top left corner as near as its monitor allows" 1436 764
DISPLAY=$desktop_display xprop -root -remove _NET_WORKAREA
# An override-redirect window (a menu, a tooltip, a bar): left where it is, said so.
DISPLAY=$desktop_display xmessage -name menu -xrm '*overrideRedirect: true' -geometry +30+40 menu \
	>/dev/null 2>&1 </dev/null &
xmessage_pids+=($!)
menu=
for _ in $(seq 100); do
	menu=$(DISPLAY=$desktop_display xwininfo -root -children | awk '/^     0x/ { print $1 }' |
		while read -r w; do
			DISPLAY=$desktop_display "$quelt_dir/quelt" o "$w" && printf '0x%08x\n' "$w"
		done | head -n 1)
	[ -n "$menu" ] && break
	sleep 0.1
done
[ -n "$menu" ] || fail "no override-redirect xmessage window"
refused "bare, override-redirect" \
	"centre-window: $menu: override-redirect (a menu, tooltip or bar), left as it is" "$menu"
[ "$(geometry "$menu" | cut -d' ' -f1,2)" = "30 40" ] || fail "bare, override-redirect: moved"
desktop_stop

# A screen of 1600x600 split into two monitors of 800x600: a window is centred on the monitor that
# holds its centre, also when its corner is on the other one, under openbox and on a bare server.
# Under openbox a panel along the bottom of the left one only takes its 40 lines from that one; on
# the bare server a monitor of the whole screen is listed before the left one, which is the
# smallest that holds the window. There a client has also named a monitor of its own (1x1 in the
# far corner) as though the name were a smaller monitor over the left one, which is not read as one.
for wm in openbox none; do
	opts=(--wm "$wm" --monitors)
	[ "$wm" = none ] || opts+=(--dock panel panel 800 40 0)
	desktop_start "$desktop" "$scratch/monitors-$wm" "${opts[@]}" term 484 316 0 || exit 1
	if [ "$wm" = none ]; then
		DISPLAY=$desktop_display xrandr --delmonitor left &&
			DISPLAY=$desktop_display xrandr --setmonitor all 1600/423x600/159+0+0 none &&
			DISPLAY=$desktop_display xrandr --setmonitor left 800/211x600/158+0+0 none &&
			DISPLAY=$desktop_display xrandr --setmonitor 'forged 800/1x400/1+0+0' \
				1/1x1/1+1599+599 none ||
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
	# sliding from the left one onto the right one as the example starts: centred on the right
	[ "$wm" = none ] && slide_x=500 centred_while=slide_in centred \
		"$wm, two monitors, sliding onto the right one" "$wid" "$frame" 800 0 800 600 500 40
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
# A copy of the example whose helper is not where it says (taken from another machine).
sed "s|^helper=.*|helper='$scratch/nowhere/quelt-place'|" "$script" >"$scratch/copied"
script=$scratch/copied refused "the helper missing" \
	"centre-window: $scratch/nowhere/quelt-place not found (the helper of the morvane-quelt package)" "$left"
# A helper that fails as it is asked (the window gone meanwhile) and says why: one line all the same.
mkdir "$scratch/failing"
printf '#!/bin/sh\necho "quelt-place: $1: no such window" >&2\nexit 1\n' >"$scratch/failing/quelt-place"
chmod +x "$scratch/failing/quelt-place"
sed "s|^helper=.*|helper='$scratch/failing/quelt-place'|" "$script" >"$scratch/failing/centre-window"
script=$scratch/failing/centre-window refused "a helper that fails" \
	"centre-window: $(printf '0x%08x' "$left"): gone before it was moved" "$left"
refused "two arguments" "centre-window: usage: centre-window WID" "$left" "$left"
while IFS='|' read -r label wid message; do
	refused "$label" "$message" "$wid"
done <<REFUSALS
no id||centre-window: no window id given
no digits after 0x|0x|centre-window: 0x: not a window id (hexadecimal, as xwininfo prints them)
a decimal past 32 bits|4294967296|centre-window: 4294967296: not a window id (hexadecimal, as xwininfo prints them)
a negative number|-12|centre-window: -12: not a window id (hexadecimal, as xwininfo prints them)
a decimal with a letter|12a|centre-window: 12a: not a window id (hexadecimal, as xwininfo prints them)
a destroyed window in decimal|$((doomed))|centre-window: $(printf '0x%08x' "$doomed"): no such window
a text quelt would read as 0x12|0x12 junk|centre-window: 0x12 junk: not a window id (hexadecimal, as xwininfo prints them)
no digits|zz|centre-window: zz: not a window id (hexadecimal, as xwininfo prints them)
the root window|$root|centre-window: $root is a root window
a destroyed window|$doomed|centre-window: $(printf '0x%08x' "$doomed"): no such window
an unmapped window|$hidden|centre-window: $(printf '0x%08x' "$hidden"): not viewable (unmapped, iconified or on another desktop)
a window inside xmessage's|$inner|centre-window: $inner: a window inside an application's window, not one that the window manager manages
a tiled window under i3|$left|centre-window: $(printf '0x%08x' "$left"): the window manager did not move it (tiled?)
REFUSALS
# The root's name (i3's, which any client may change), forging the Parent line that xwininfo
# prints after it: the helper asks the server, so the window inside xmessage's is still refused.
DISPLAY=$desktop_display xprop -root -f _NET_WM_NAME 8u -set _NET_WM_NAME \
	"$(printf 'x\n  Parent window id: %s (has no name)' "$root")"
refused "the root's name forging the parent" \
	"centre-window: $inner: a window inside an application's window, not one that the window manager manages" "$inner"
kill "$xmessage_pid" 2>/dev/null
wait "$xmessage_pid" 2>/dev/null
xmessage_pid=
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

# Two monitors stacked, with a panel along the screen's bottom: the panel's 40 lines are taken
# from the lower monitor only, measured from the screen's bottom edge, not from the upper one's.
xvfb stacked -screen 0 800x1200x24
DISPLAY=$stacked xrandr --setmonitor upper 800/211x600/158+0+0 none &&
	DISPLAY=$stacked xrandr --setmonitor lower 800/211x600/158+0+600 none ||
	fail "xrandr could not stack two monitors"
xmessage_on "$stacked" panel 0 1160
DISPLAY=$stacked xprop -id "$found" -f _NET_WM_STRUT_PARTIAL 32c \
	-set _NET_WM_STRUT_PARTIAL '0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 799'
while read -r head y h; do
	xmessage_on "$stacked" "$head" 30 $((y + 40))
	run_display=$stacked centred "two monitors stacked, a panel at the bottom, the $head one" \
		"$found" "$found" 0 "$y" 800 "$h"
done <<'STACKED'
upper 0 600
lower 600 560
STACKED

# Two heads with 120 columns between them (the first takes Xvfb's output, so that no monitor of
# the whole screen is listed): a window whose centre lies between them goes to the head that holds
# most of it. Then a smaller monitor inside a larger one, off its centre: a window centred in the
# larger one has its centre in the smaller one too, and stays where it is (centred runs it twice).
xvfb gap -screen 0 1920x1080x24
DISPLAY=$gap xrandr --setmonitor left 900/238x1080/286+0+0 screen >/dev/null &&
	DISPLAY=$gap xrandr --setmonitor right 900/238x1080/286+1020+0 none ||
	fail "xrandr could not set two monitors with a gap"
xmessage_on "$gap" between 950 40
run_display=$gap centred "two monitors with a gap, the window between them" "$found" "$found" \
	1020 0 900 1080 950 40
xvfb overlap -screen 0 1600x1200x24
DISPLAY=$overlap xrandr --setmonitor small 800/211x600/158+700+500 none ||
	fail "xrandr could not set a monitor inside the screen's"
xmessage_on "$overlap" inner 30 40
run_display=$overlap centred "a smaller monitor inside, the window on the larger one" "$found" \
	"$found" 0 0 1600 1200
run_display=$overlap centred "a smaller monitor inside, the window on it" "$found" "$found" \
	700 500 800 600 750 550

# A client's strut that reaches past the screen, beside a real 40-line panel: the panel counts.
xvfb struts -screen 0 1920x1080x24
xmessage_on "$struts" bogus 0 0
DISPLAY=$struts xprop -id "$found" -f _NET_WM_STRUT_PARTIAL 32c \
	-set _NET_WM_STRUT_PARTIAL '5000, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0'
xmessage_on "$struts" dock 0 1040
DISPLAY=$struts xprop -id "$found" -f _NET_WM_STRUT_PARTIAL 32c \
	-set _NET_WM_STRUT_PARTIAL '0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1919'
xmessage_on "$struts" window 30 40
run_display=$struts centred "a strut past the screen beside a panel" "$found" "$found" 0 0 1920 1040

finish "centre-window centres what the user sees under every window manager, or says why not"
