#!/usr/bin/env bash
# The centring example, contrib/centre-window, on desktops as people have them, in sh, dash, bash
# and zsh: a panel (a window that reserves room with _NET_WM_STRUT_PARTIAL or _NET_WM_STRUT, or a
# window manager's _NET_WORKAREA alone), under which a window that fits is never put; maximised,
# full-screen and shaded windows, left as they are; windows larger than the screen, whose title
# bar stays on it; a tool missing from PATH; window managers that move late or not quite where
# asked.
# Usage: recipe_desktop_test.sh DESKTOP_PROGRAM QUELT_DIR
source "$(dirname "${BASH_SOURCE[0]}")/support/centre.sh"

# A panel of 40 lines along the bottom of the screen, which reserves them with
# _NET_WM_STRUT_PARTIAL or the older _NET_WM_STRUT: a window is centred above it, and one that
# fits there (1000 lines and its title bar of 1080) never goes under it.
for wm in $(present openbox fvwm3 sawfish); do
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

# A window manager that keeps its panel's room to itself and says so only in _NET_WORKAREA (one
# rectangle per desktop; here the second is the current one, with 100 columns on the left and 80
# lines at the bottom taken).
desktop_start "$desktop" "$scratch/workarea" --bare term 484 316 0 || exit 1
DISPLAY=$desktop_display xprop -root -f _NET_WORKAREA 32c \
	-set _NET_WORKAREA '0, 0, 1920, 1080, 100, 0, 1820, 1000'
DISPLAY=$desktop_display xprop -root -f _NET_CURRENT_DESKTOP 32c -set _NET_CURRENT_DESKTOP 1
read -r wid frame <<<"$(desktop_window term)"
centred "_NET_WORKAREA alone" "$wid" "$frame" 100 0 1820 1000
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
for wm in $(present openbox fvwm3 sawfish); do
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

# The tools it needs, each missing in turn from a PATH that has the rest; with only those (none of
# xwininfo, xprop, xdpyinfo and xrandr, which it no longer reads) it centres. And two window managers of the sort that its second look at the
# frame is for, as xdotool stand-ins: one that moves the window only 0.6 s after it was asked to,
# and one that puts it further off at every move (10 px right and down more each time), which
# it must not take for centred.
tools=(sh dash bash zsh timeout sleep cat quelt xdotool)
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
for tool in quelt xdotool; do
	run_path=$(path_without "$tool") refused "without $tool" "centre-window: $tool not found" "$wid"
done
run_path=$(path_without xrandr) centred "without x11-utils and xrandr" "$wid" "$frame" 0 0 "$desktop_width" \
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

((failures)) && exit 1
echo "centre-window centres in the work area, and leaves alone what the window manager has placed"
