#!/usr/bin/env bash
# The closing table of the centring example: window manager by case, under the test desktop
# (the build's tests/desktop), for the script and helper of an earlier commit (its tree built in
# BUILD_DIR/centre-before, its script configured there to run its own helper) and the build's.
# Each cell: what the user sees of the frame (client and decoration, _NET_FRAME_EXTENTS; less a
# client's _GTK_FRAME_EXTENTS) before -> after, the status and the line said, and ok where that
# is right: centred in the work area as the user finds it (status 0, no line); or, where the
# window cannot be centred or the window manager reshaped it, status 1 with one line and the
# title bar in the work area. Cases: panel (the window manager's own panel, where it has one,
# and a 60-column dock on the left), dock (a 40-line dock along the bottom: bspwm does not list
# it, twm lists nothing), vert (maximised top to bottom, a status 0 and no "larger" line, or
# reshaped and said so in one line), big (2000x1200, larger than the screen), mapped (run as soon
# as the window is viewable), frame (the frame's id given, as xwininfo -root -children lists
# it), decimal (the id in decimal, as xdotool prints it), again (a second run on the window just
# centred: status 0, nothing said, not moved), strut (beside the dock, a client's
# _NET_WM_STRUT_PARTIAL of left=5000, which would leave nothing: the dock still counts). Markdown
# on stdout.
# Usage: tests/tools/centre_table.sh [before-commit [window managers]]
#   (default 80ce316, the 17 window managers of the test desktop); BUILD_DIR (default build) the
#   built tree.
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
before=${1:-80ce316}
wms=${2:-openbox fluxbox blackbox icewm jwm xfwm4 cwm evilwm wmaker pekwm fvwm3 twm sawfish marco metacity bspwm i3 herbstluftwm none}
desktop=$build/tests/desktop
scratch=$(mktemp -d)
source "$top/tests/support/shell/desktop.sh"
trap 'desktop_stop; rm -rf "$scratch"' EXIT
# the earlier commit as it was built, with its own quelt-place
rm -rf "$build/centre-before"
mkdir -p "$build/centre-before/src"
git -C "$top" archive "$before" | tar -x -C "$build/centre-before/src"
cmake -S "$build/centre-before/src" -B "$build/centre-before/build" -DBUILD_TESTING=OFF >/dev/null &&
	cmake --build "$build/centre-before/build" -j 4 --target quelt-place >/dev/null || exit 1
scripts=("$build/centre-before/build/contrib/centre-window" "$build/contrib/centre-window")
export PATH=$build/quelt:$PATH
x() { DISPLAY=$desktop_display "$@"; }

# geometry WINDOW: "X Y WIDTH HEIGHT BORDER" on the screen
geometry() {
	x xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
		/Width:/ { w = $2 } /Height:/ { h = $2 } /Border width:/ { b = $3 } END { print x, y, w, h, b }'
}
# seen WID: "X Y WIDTH HEIGHT" of what the user sees of it
seen() {
	local wx wy ww wh wb l r t u f
	read -r wx wy ww wh wb <<<"$(geometry "$1")"
	read -r l r t u <<<"$(x xprop -id "$1" -notype _GTK_FRAME_EXTENTS | sed -n 's/^_GTK_FRAME_EXTENTS = //p' | tr -d ,)"
	[ -n "$u" ] && { echo $((wx + l)) $((wy + t)) $((ww - l - r)) $((wh - t - u)); return; }
	f=$(frame_of "$1")
	read -r l r t u <<<"$(x xprop -id "$1" -notype _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ,)"
	[ -n "$u" ] && [ "$f" != "$1" ] && { echo $((wx - l)) $((wy - t)) $((ww + l + r)) $((wh + t + u)); return; }
	read -r wx wy ww wh wb <<<"$(geometry "$f")"
	echo "$wx" "$wy" $((ww + 2 * wb)) $((wh + 2 * wb))
}
frame_of() {
	local w=$1 parent root
	root=$(x xwininfo -root | awk '/Window id:/ { print $4; exit }')
	while parent=$(x xwininfo -children -id "$w" | awk '/^  Parent window id: / { print $4; exit }') &&
		[ -n "$parent" ] && [ "$parent" != "$root" ]; do
		w=$parent
	done
	echo "$w"
}
shown() { echo "$3x$4+$1+$2"; }
# area WM CASE: the work area as the user finds it
area() {
	if [ "$2" = panel ]; then
		case $1 in
		blackbox | jwm) echo 60 0 1860 1055 ;;
		fluxbox) echo 60 0 1860 1060 ;;
		icewm) echo 60 0 1860 1054 ;;
		fvwm3) echo 60 0 1740 1080 ;;
		*) echo 60 0 1860 1080 ;;
		esac
	elif [ "$1:$2" = openbox:strut ]; then
		# openbox takes a strut past the screen for half of it, and keeps its windows out of that
		echo 960 0 960 1040
	elif [ "$2" = strut ] && { [ "$1" = marco ] || [ "$1" = metacity ]; }; then
		# marco and metacity keep 100x100 in the middle of the screen, and fit the window in it
		echo 910 490 100 100
	else
		echo 0 0 1920 1040
	fi
}
# run SCRIPT WID: runs it on WID (or on what $as says for it); sets status and said
run() {
	status=0
	said=$(DISPLAY=$desktop_display timeout 20 sh "$1" "${as:-$2}" 2>&1 </dev/null) || status=$?
	said=${said//$'\n'/ | }
}
# verdict CASE AX AY AW AH X0 Y0 W0 H0 X Y W H: ok or off
verdict() {
	local c=$1 ax=$2 ay=$3 aw=$4 ah=$5 x0=$6 y0=$7 w0=$8 h0=$9 x=${10} y=${11} w=${12} h=${13}
	local l=$((x - ax)) r=$((ax + aw - x - w)) t=$((y - ay)) b=$((ay + ah - y - h)) lines
	lines=$(printf '%s' "$said" | grep -c .)
	even() { (($1 - $2 <= 1 && $2 - $1 <= 1)); }
	case $c in
	again)
		[ "$status" = 0 ] && [ -z "$said" ] && [ "$x $y $w $h" = "$x0 $y0 $w0 $h0" ] && echo ok &&
			return ;;
	vert)
		if [ "$status" = 0 ]; then
			[[ $said != *larger* ]] && even $l $r && [ "$y $h" = "$y0 $h0" ] && echo ok && return
		else
			[ "$status" = 1 ] && [ "$lines" = 1 ] && [[ $said != *larger* ]] && ((y >= ay)) && echo ok && return
		fi ;;
	big)
		# only a border of the frame off the work area; or made to fit by the window manager, centred
		[ "$status" = 1 ] && [ "$lines" = 1 ] && [[ $said != *tiled* ]] &&
			((y >= ay - 10 && y < ay + 20 && x >= ax - 10 && x < ax + 20)) && echo ok && return
		[ "$status" = 0 ] && [ -z "$said" ] && ((l >= 0 && r >= 0 && t >= 0 && b >= 0)) &&
			even $l $r && even $t $b && echo ok && return ;;
	*)
		[ "$status" = 0 ] && [ -z "$said" ] && even $l $r && even $t $b && echo ok && return ;;
	esac
	echo "**off**"
}

cases=(panel dock vert big mapped frame decimal again strut)
declare -A cell
for wm in $wms; do
	[ "$wm" = none ] || command -v "$wm" >/dev/null || { for c in "${cases[@]}"; do cell[$wm:$c]="not installed"; done; continue; }
	for desk in panel dock; do
		opts=(--wm "$wm" --float tall --float vert --float huge --float fresh --unmapped fresh)
		windows=(tall 400 1000 0 vert 400 300 0 huge 2000 1200 0 fresh 484 316 0)
		if [ "$desk" = panel ]; then
			opts+=(--panel --left-dock left) windows+=(left 60 1080 0)
		else
			opts+=(--dock panel) windows+=(panel 1920 40 0)
		fi
		if ! desktop_start "$desktop" "$scratch/desk" "${opts[@]}" "${windows[@]}" >/dev/null; then
			for c in "${cases[@]}"; do cell[$wm:$c]="did not start"; done
			continue
		fi
		if [ "$desk" = panel ]; then mine=(panel); else mine=(dock vert big mapped frame decimal again strut); fi
		for c in "${mine[@]}"; do
			read -r ax ay aw ah <<<"$(area "$wm" "$c")"
			text=
			for s in 0 1; do
				case $c in
				panel | dock | frame | decimal | strut)
					read -r wid _ <<<"$(desktop_window tall)"
					x xdotool windowmove "$wid" $((ax + 30)) $((ay + 40))
					;;
				again)
					read -r wid _ <<<"$(desktop_window tall)"
					x xdotool windowmove "$wid" $((ax + 30)) $((ay + 40))
					sleep 0.5
					run "${scripts[$s]}" "$wid"
					;;
				vert)
					read -r wid _ <<<"$(desktop_window vert)"
					x wmctrl -i -r "$wid" -b remove,maximized_vert
					sleep 0.2
					x xdotool windowmove "$wid" $((ax + 30)) $((ay + 40))
					sleep 0.2
					x wmctrl -i -r "$wid" -b add,maximized_vert
					;;
				big)
					read -r wid _ <<<"$(desktop_window huge)"
					x xdotool windowmove "$wid" -115 -102
					;;
				mapped)
					read -r wid _ <<<"$(desktop_window fresh)"
					x xdotool windowunmap --sync "$wid" 2>/dev/null
					sleep 0.3
					x xdotool windowmove "$wid" 30 40
					;;
				esac
				sleep 0.5
				if [ "$c" = mapped ]; then
					x xdotool windowmap "$wid"
					for _ in $(seq 100); do x quelt m "$wid" && break; sleep 0.02; done
				fi
				read -r x0 y0 w0 h0 <<<"$(seen "$wid")"
				if [ "$c" = vert ] && ! x xprop -id "$wid" _NET_WM_STATE | grep -q -w _NET_WM_STATE_MAXIMIZED_VERT; then
					text+="${text:+<br>}$([ $s = 0 ] && echo before || echo after): $wm set no _NET_WM_STATE_MAXIMIZED_VERT"
					continue
				fi
				as=
				[ "$c" = frame ] && as=$(frame_of "$wid")
				[ "$c" = decimal ] && as=$((wid))
				if [ "$c" = strut ] && [ "$s" = 0 ]; then
					read -r huge _ <<<"$(desktop_window huge)"
					x xprop -id "$huge" -f _NET_WM_STRUT_PARTIAL 32c -set _NET_WM_STRUT_PARTIAL \
						'5000, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0'
					sleep 0.5
					read -r x0 y0 w0 h0 <<<"$(seen "$wid")"
				fi
				run "${scripts[$s]}" "$wid"
				as=
				sleep 0.5
				read -r x1 y1 w1 h1 <<<"$(seen "$wid")"
				v=$(verdict "$c" "$ax" "$ay" "$aw" "$ah" "$x0" "$y0" "$w0" "$h0" "$x1" "$y1" "$w1" "$h1")
				text+="${text:+<br>}$([ $s = 0 ] && echo before || echo after): $(shown "$x0" "$y0" "$w0" "$h0") -> $(shown "$x1" "$y1" "$w1" "$h1"), $status${said:+, \`${said#centre-window: }\`} $v"
			done
			cell[$wm:$c]=$text
		done
		desktop_stop
	done
done
printf '| window manager |'
printf ' %s |' "${cases[@]}"
echo
printf '|---|'; printf -- '---|%.0s' "${cases[@]}"; echo
for wm in $wms; do
	row="| $wm |"
	for c in "${cases[@]}"; do row+=" ${cell[$wm:$c]} |"; done
	echo "$row"
done
