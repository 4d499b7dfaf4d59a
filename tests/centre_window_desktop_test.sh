#!/usr/bin/env bash
# The centring example, contrib/centre-window, on desktops as people have them, in sh, dash, bash
# and zsh: a panel (a window that reserves room with _NET_WM_STRUT_PARTIAL or _NET_WM_STRUT, or a
# window manager's _NET_WORKAREA alone), under which a window that fits is never put; maximised,
# full-screen and shaded windows, left as they are; windows larger than the screen, whose title
# bar stays on it; under 15 window managers, their own panels, docks they do not list, windows
# they reshape, clamp or draw invisible borders around, and windows just mapped; a tool missing
# from PATH; window managers that move late or not quite where asked.
# Usage: centre_window_desktop_test.sh DESKTOP_PROGRAM QUELT_DIR
# shellcheck source=SCRIPTDIR/support/shell/centre.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/centre.sh"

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

# Under window managers of every kind, what the user sees of the window (the client and the
# decoration the window manager draws around it, _NET_FRAME_EXTENTS, without a frame's invisible
# borders; for a client that draws its own, less its _GTK_FRAME_EXTENTS) in the work area as the
# user finds it: the screen less a dock on the left and the window manager's own panel (blackbox's
# toolbar of 25 lines, fluxbox's of 20, jwm's tray of 25, icewm's task bar of 26 along the bottom;
# the 120 columns fvwm3 keeps on the right), or less a 40-line dock along the bottom that the
# window manager does not list (bspwm) or keeps no list at all (twm).
# seen WID FRAME: "X Y WIDTH HEIGHT" of what the user sees of the window WID in FRAME.
seen() {
	local x y w h b l r t u
	read -r x y w h b <<<"$(geometry "$1")"
	read -r l r t u <<<"$(DISPLAY=$desktop_display xprop -id "$1" -notype _GTK_FRAME_EXTENTS |
		sed -n 's/^_GTK_FRAME_EXTENTS = //p' | tr -d ,)"
	if [ -n "$u" ]; then
		echo $((x + l)) $((y + t)) $((w - l - r)) $((h - t - u))
		return
	fi
	read -r l r t u <<<"$(DISPLAY=$desktop_display xprop -id "$1" -notype _NET_FRAME_EXTENTS |
		sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ,)"
	if [ -n "$u" ] && [ "$1" != "$2" ]; then
		echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + u))
		return
	fi
	read -r x y w h b <<<"$(geometry "$2")"
	echo "$x" "$y" $((w + 2 * b)) $((h + 2 * b))
}
# frame_of WID: the ancestor of WID that is a child of the root.
frame_of() {
	local w=$1 parent
	while parent=$(DISPLAY=$desktop_display xwininfo -children -id "$w" |
		awk '/^  Parent window id: / { print $4; exit }'); do
		[ "$parent" = "$(DISPLAY=$desktop_display xwininfo -root | awk '/Window id:/ { print $4; exit }')" ] &&
			break
		w=$parent
	done
	echo "$w"
}
# gaps AX AY AW AH X Y W H: "LEFT RIGHT ABOVE BELOW" of the rectangle in the area.
gaps() { echo $(($5 - $1)) $(($1 + $3 - $5 - $7)) $(($6 - $2)) $(($2 + $4 - $6 - $8)); }
# even A B: they differ by at most 1.
even() { (($1 - $2 <= 1 && $2 - $1 <= 1)); }
# seen_centred LABEL WID FRAME: the example's run ended with status 0 and said nothing, and
# what the user sees of WID in FRAME is centred in the work area within a pixel each way.
seen_centred() {
	read -r x y w h <<<"$(seen "$2" "$3")"
	read -r left right above below <<<"$(gaps "$ax" "$ay" "$aw" "$ah" "$x" "$y" "$w" "$h")"
	[ "$status" = 0 ] && [ -z "$said" ] && even "$left" "$right" && even "$above" "$below" ||
		fail "$1: status $status, said '$said'; ${w}x$h+$x+$y" \
			"in ${aw}x$ah+$ax+$ay: gaps left $left right $right, above $above below $below"
}
# ran LABEL SHELL WID: runs the example on WID; sets status, said (its stderr) and lines.
ran() {
	centre "$2" "$3"
	status=$? said=$(cat "$scratch/out" "$scratch/err") lines=$(grep -c . <"$scratch/err")
}
# Each window manager, the work area its desktop leaves, and the cases run under it: panel (the
# window manager's own panel and a dock on the left), dock (a dock it does not list at the
# bottom), vert (maximised top to bottom: centred left to right only and still maximised,
# status 0, no line), big (larger than the screen: one line that is
# no "(tiled?)", the title bar in the work area; or, made to fit by the window manager, centred), seen:HEIGHT (a window of that height, which
# fits the work area but its frame with invisible borders does not), csd (a client that draws its own decoration
# and shadow), mapped (a window run on as soon as it is viewable).
while read -r wm area cases; do
	[ -n "$(present "$wm")" ] || continue
	IFS=, read -r ax ay aw ah <<<"$area"
	opts=(--wm "$wm" --float term --float tall --float vert --float huge --float csd --float fresh
		--float high --unmapped csd --unmapped fresh)
	windows=(term 484 316 0 tall 400 1000 0 vert 400 300 0 huge 2000 1200 0 csd 524 356 0
		fresh 484 316 0 high 400 300 0)
	[[ " $cases " == *" panel "* ]] && opts+=(--panel --left-dock left) windows+=(left 60 1080 0)
	[[ " $cases " == *" dock "* ]] && opts+=(--dock panel) windows+=(panel 1920 40 0)
	desktop_start "$desktop" "$scratch/kinds-$wm" "${opts[@]}" "${windows[@]}" || exit 1
	# fvwm3 1.1 (Debian 13) publishes no _NET_WORKAREA for its EwmhBaseStruts (1.0 does), so no
	# client can know of that panel: there its cases keep the dock on the left alone.
	if [ "$wm" = fvwm3 ] && [[ " $cases " == *" panel "* ]]; then
		for _ in $(seq 20); do
			workarea=$(DISPLAY=$desktop_display xprop -root -notype -f _NET_WORKAREA 32c ' $0+' \
				_NET_WORKAREA)
			IFS=', ' read -r _ wx _ ww _ <<<"$workarea"
			[ $((${wx:-0} + ${ww:-1920})) = 1800 ] && break
			sleep 0.1
		done
		if [ $((${wx:-0} + ${ww:-1920})) != 1800 ]; then
			workarea=${workarea#_NET_WORKAREA} workarea=${workarea//[[:space:]]/}
			[[ $workarea == *notfound* ]] && workarea=
			echo "SKIP: fvwm3's own panel: this fvwm3 publishes no _NET_WORKAREA for it" \
				"(the root's: ${workarea:-none}); its cases run with the dock alone"
			ax=60 ay=0 aw=1860 ah=1080
		fi
	fi
	for case in $cases; do
		case $case in
		panel | dock)
			for title in term tall; do
				read -r wid frame <<<"$(desktop_window "$title")"
				for shell in "${shells[@]}"; do
					DISPLAY=$desktop_display xdotool windowmove "$wid" $((ax + 30)) $((ay + 40))
					sleep 0.2
					ran "$wm, $case, $title" "$shell" "$wid"
					seen_centred "$wm, $case, $title, $shell" "$wid" "$frame"
				done
			done
			;;
		vert)
			read -r wid frame <<<"$(desktop_window vert)"
			for shell in "${shells[@]}"; do
				# moved first: a move may take it out of its maximised state (jwm)
				DISPLAY=$desktop_display wmctrl -i -r "$wid" -b remove,maximized_vert
				sleep 0.2
				DISPLAY=$desktop_display xdotool windowmove "$wid" $((ax + 30)) $((ay + 40))
				sleep 0.2
				DISPLAY=$desktop_display wmctrl -i -r "$wid" -b add,maximized_vert
				states_of "$wid" _NET_WM_STATE_MAXIMIZED_VERT
				sleep 0.3
				read -r x0 y0 w0 h0 <<<"$(seen "$wid" "$frame")"
				ran "$wm, $case" "$shell" "$wid"
				read -r x y w h <<<"$(seen "$wid" "$frame")"
				read -r left right above below <<<"$(gaps "$ax" "$ay" "$aw" "$ah" "$x" "$y" "$w" "$h")"
				# centred left to right and still maximised, under jwm too (which restores it as it
				# is moved)
				# (evilwm puts a CenterGravity window a pixel off)
				[ "$status" = 0 ] && [ -z "$said" ] && even "$left" "$right" && even "$y" "$y0" &&
					[ "$h" = "$h0" ] &&
					DISPLAY=$desktop_display xprop -id "$wid" _NET_WM_STATE | grep -q MAXIMIZED_VERT ||
					fail "$wm, maximised top to bottom, $shell: status $status, said '$said';" \
						"${w}x$h+$x+$y, was ${w0}x$h0+$x0+$y0, in ${aw}x$ah+$ax+$ay: gaps left $left right $right"
			done
			;;
		big)
			read -r wid frame <<<"$(desktop_window huge)"
			for shell in "${shells[@]}"; do
				DISPLAY=$desktop_display xdotool windowmove "$wid" -115 -102
				sleep 0.3
				ran "$wm, $case" "$shell" "$wid"
				read -r x y w h <<<"$(seen "$wid" "$frame")"
				read -r left right above below <<<"$(gaps "$ax" "$ay" "$aw" "$ah" "$x" "$y" "$w" "$h")"
				# only a border of the frame may be left outside the work area; a window manager
				# that made it fit (marco) leaves it centred
				{ [ "$status" = 1 ] && [ "$lines" = 1 ] && [[ $said != *tiled* ]] &&
					((y >= ay - 10 && y < ay + 20 && x >= ax - 10 && x < ax + 20)); } ||
					{ [ "$status" = 0 ] && [ -z "$said" ] && ((left >= 0 && right >= 0 && above >= 0 &&
						below >= 0)) && even "$left" "$right" && even "$above" "$below"; } ||
					fail "$wm, larger than the screen, $shell: status $status, said '$said';" \
						"${w}x$h+$x+$y in ${aw}x$ah+$ax+$ay"
			done
			;;
		seen:*)
			# taller than the work area with the frame's invisible borders, not without them
			read -r wid frame <<<"$(desktop_window high)"
			DISPLAY=$desktop_display xdotool windowsize "$wid" 400 "${case#seen:}"
			for shell in "${shells[@]}"; do
				DISPLAY=$desktop_display xdotool windowmove "$wid" $((ax + 30)) $((ay + 4))
				sleep 0.3
				ran "$wm, $case" "$shell" "$wid"
				seen_centred "$wm, invisible borders, $shell" "$wid" "$frame"
			done
			;;
		csd | mapped)
			title=fresh
			[ "$case" = csd ] && title=csd
			read -r wid _ <<<"$(desktop_window "$title")"
			if [ "$case" = csd ]; then
				# a shadow wider on the right and below, no decoration of the window manager's
				DISPLAY=$desktop_display xprop -id "$wid" -f _GTK_FRAME_EXTENTS 32c \
					-set _GTK_FRAME_EXTENTS '10, 30, 5, 35'
				DISPLAY=$desktop_display xprop -id "$wid" -f _MOTIF_WM_HINTS 32c \
					-set _MOTIF_WM_HINTS '2, 0, 0, 0, 0'
			fi
			DISPLAY=$desktop_display xdotool windowmap "$wid"
			for _ in $(seq 100); do
				DISPLAY=$desktop_display "$quelt_dir/quelt" m "$wid" && break
				sleep 0.02
			done
			ran "$wm, $case" sh "$wid"
			frame=$(frame_of "$wid")
			# where it ends once the window manager has done with it
			sleep 0.5
			seen_centred "$wm, $case" "$wid" "$frame"
			;;
		esac
	done
	desktop_stop
done <<-'KINDS'
	blackbox 60,0,1860,1055 panel mapped
	fluxbox 60,0,1860,1060 panel mapped
	jwm 60,0,1860,1055 panel vert mapped
	icewm 60,0,1860,1054 panel vert big mapped
	fvwm3 60,0,1740,1080 panel mapped
	bspwm 0,0,1920,1040 dock mapped
	twm 0,0,1920,1040 dock mapped
	cwm 0,0,1920,1080 vert mapped
	evilwm 0,0,1920,1080 vert mapped
	marco 0,0,1920,1080 vert big seen:1044 csd mapped
	metacity 0,0,1920,1080 vert big csd mapped
	xfwm4 0,0,1920,1080 mapped
	wmaker 0,0,1920,1080 mapped
	pekwm 0,0,1920,1080 mapped
	openbox 0,0,1920,1080 mapped
KINDS

# The tools it needs, each missing in turn from a PATH that has the rest, and its helper; with
# only those it centres. And two window managers of the sort that its second look at the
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
sed "s|^helper=.*|helper='$scratch/gone/quelt-place'|" "$script" >"$scratch/copied"
script=$scratch/copied refused "a copy without its helper" \
	"centre-window: $scratch/gone/quelt-place not found (the helper of the morvane-quelt package)" "$wid"
run_path=$(path_without none) centred "with only the tools it names" "$wid" "$frame" 0 0 \
	"$desktop_width" "$desktop_height"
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

finish "centre-window centres in the work area, and leaves alone what the window manager has placed"
