#!/usr/bin/env bash
# The centring recipe of README.md, taken from its text, run under openbox and on a bare server:
# what the user sees (the frame, or the bare window) must end up centred within one pixel. The
# example in quelt's page must be the same recipe.
# Usage: recipe_test.sh DESKTOP_PROGRAM QUELT_DIR
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
desktop=$1 quelt_dir=$2
scratch=$(mktemp -d)
source "$top/tests/support/desktop.sh"
trap 'desktop_stop; rm -rf "$scratch"' EXIT
failures=0
fail() {
	printf 'FAIL: %s\n' "$*"
	failures=$((failures + 1))
}

# The README's sh block that moves a window, and the page's literal display that does.
recipe=$(awk '/^```sh$/ { n = 0; inside = 1; next }
	/^```$/ { if (inside && found) { printf "%s", block; exit } inside = found = 0; block = ""; next }
	inside { block = block $0 "\n"; if (/xdotool windowmove/) found = 1 }' "$top/README.md")
page=$(awk '/^\.Bd -literal/ { inside = 1; block = ""; next }
	/^\.Ed$/ { if (inside && found) { printf "%s", block; exit } inside = found = 0; next }
	inside { block = block $0 "\n"; if (/xdotool windowmove/) found = 1 }' "$top/man/quelt.1" |
	sed 's/\\e/\\/g')
[ -n "$recipe" ] || { echo "FAIL: no centring recipe in README.md"; exit 1; }
[ "$recipe" = "$page" ] ||
	fail "quelt.1's recipe differs from README.md's:"$'\n'"$(diff <(echo "$recipe") <(echo "$page"))"

# geometry WINDOW: "X Y WIDTH HEIGHT BORDER" of WINDOW on the screen, as xwininfo reports it.
geometry() {
	DISPLAY=$desktop_display xwininfo -id "$1" | awk '
		/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
		/Width:/ { w = $2 } /Height:/ { h = $2 } /Border width:/ { b = $3 }
		END { print x, y, w, h, b }'
}

# centred LABEL TITLE: runs the recipe on the window TITLE of the running desktop, then waits up
# to 5 s for its frame (the window itself on a bare server) to be centred on the 1920x1080
# screen within a pixel: the gaps on the left and right, and above and below, differ by at most 1.
centred() {
	local label=$1 wid frame x y w h b left right above below _
	read -r wid frame <<<"$(desktop_window "$2")"
	if ! (export DISPLAY=$desktop_display PATH=$quelt_dir:$PATH wid && sh -c "$recipe") \
		>"$scratch/recipe.out" 2>&1; then
		fail "$label: the recipe failed: $(cat "$scratch/recipe.out")"
		return
	fi
	for _ in $(seq 50); do
		read -r x y w h b <<<"$(geometry "$frame")"
		left=$((x)) right=$((1920 - x - w - 2 * b)) above=$((y)) below=$((1080 - y - h - 2 * b))
		((left - right <= 1 && right - left <= 1 && above - below <= 1 && below - above <= 1)) &&
			return
		sleep 0.1
	done
	fail "$label: $frame (${w}x$h, border $b) at $x,$y: gaps left $left right $right," \
		"above $above below $below"
}

# Under openbox: the frame is wider and taller than the window (2 and 25 pixels with its default
# theme), so centring the window's own size would leave the frame 12 pixels low. Run twice on the
# first window: a centred window stays centred.
desktop_start "$desktop" "$scratch/openbox" term 484 316 0 small 301 200 0 || exit 1
for title in term term small; do
	read -r wid frame <<<"$(desktop_window "$title")"
	[ "$wid" != "$frame" ] || fail "openbox did not frame $title"
	centred "openbox, $title" "$title"
done
desktop_stop

# On a bare server the window itself is centred, border included.
desktop_start "$desktop" "$scratch/bare" --bare plain 484 316 0 bordered 301 201 3 || exit 1
for title in plain bordered; do
	centred "bare server, $title" "$title"
done
desktop_stop

((failures)) && exit 1
echo "the README's recipe centres what the user sees, with openbox and without"
