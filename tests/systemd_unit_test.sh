#!/usr/bin/env bash
# The systemd user unit as installed, and the example session target: what a user relies on.
# - ExecStart names the morvane that the install put in place, for a CMAKE_INSTALL_BINDIR
#   relative to the prefix and for an absolute one.
# - morvane starts only with the graphical session and stops when it ends. No systemd user
#   manager can run in the suite (it refuses to start where systemd is not the init, as in a
#   container or CI's chroot), so this is shown from the dependency lines instead, as one table
#   over the unit, the example target and systemd's own graphical-session.target: enabling the
#   unit hooks it to graphical-session.target alone (never to default.target, which a login
#   without a display reaches), PartOf= stops it with that target, the example target binds to
#   that target, which stops when no unit needs it any more and cannot be started by hand.
#   systemd-analyze verifies the unit where its morvane exists.
# - The example ~/.xinitrc, the other way a session starts the rotation: run as xinit runs it,
#   it starts morvane in the background with the directory and interval it names, and then the
#   window manager in its own place (exec).
# Usage: systemd_unit_test.sh
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"

build=$scratch/build
if ! { cmake -S "$top" -B "$build" -DBUILD_TESTING=OFF &&
	cmake --build "$build" -j 4; } >"$scratch/log" 2>&1; then
	die "the build"$'\n'"$(cat "$scratch/log")"
fi

# bindir | DESTDIR | prefix | ExecStart's program (and where, under DESTDIR, it must be)
own="$scratch/own bin"
quoted=$own/morvane
[[ $quoted == *[[:blank:]]* ]] && quoted="\"$quoted\""
cases="tools/bin|$scratch/d1|/usr/local|/usr/local/tools/bin/morvane
/opt/tools/bin|$scratch/d2|/usr/local|/opt/tools/bin/morvane
$own||$scratch/prefix|$quoted"
while IFS='|' read -r bindir destdir prefix exec; do
	if ! {
		cmake -S "$top" -B "$build" -DCMAKE_INSTALL_BINDIR="$bindir" &&
			if [ -n "$destdir" ]; then export DESTDIR=$destdir; else unset DESTDIR; fi &&
			cmake --install "$build" --prefix "$prefix"
	} >"$scratch/log" 2>&1; then
		fail "bindir $bindir: cmake --install:"$'\n'"$(cat "$scratch/log")"
		continue
	fi
	unset DESTDIR
	unit=$destdir$prefix/lib/systemd/user/morvane.service
	line=$(grep '^ExecStart=' "$unit")
	[ "$line" = "ExecStart=$exec %h/Pictures/walls 600" ] ||
		fail "bindir $bindir, prefix $prefix: the unit has $line, not ExecStart=$exec ..."
	program=${exec#\"}
	[ -x "$destdir${program%\"}" ] || fail "bindir $bindir: no morvane at $destdir${program%\"}"
done <<<"$cases"

# file | section | key=value: every line that orders or ties a unit to another, in each file.
installed=$scratch/prefix/lib/systemd/user/morvane.service
target=$scratch/prefix/share/doc/morvane-quelt/examples/xsession.target
session=/usr/lib/systemd/user/graphical-session.target
want="morvane.service [Unit] PartOf=graphical-session.target
morvane.service [Unit] After=graphical-session.target
morvane.service [Install] WantedBy=graphical-session.target
xsession.target [Unit] BindsTo=graphical-session.target"
keys='Wants|Requires|Requisite|BindsTo|PartOf|Upholds|Conflicts|Before|After|WantedBy|RequiredBy|UpheldBy|Also|DefaultDependencies'
# dependencies FILE KEYS: the lines of FILE that set one of KEYS, with the file's name and section.
dependencies() {
	awk -v name="${1##*/}" -v keys="^($2)=" '/^\[/ { section = $0 } $0 ~ keys { print name, section, $0 }' "$1"
}
got=$(dependencies "$installed" "$keys" && dependencies "$target" "$keys")
# systemd's own target: it stops once nothing binds to it, and only a session's target starts it.
if [ -f "$session" ]; then
	want+="
graphical-session.target [Unit] RefuseManualStart=yes
graphical-session.target [Unit] StopWhenUnneeded=yes"
	got+=$'\n'$(dependencies "$session" 'RefuseManualStart|StopWhenUnneeded')
fi
if [ "$(sort <<<"$got")" != "$(sort <<<"$want")" ]; then
	fail "the units' dependency lines (< wanted, > found):"$'\n'"$(diff <(sort <<<"$want") <(sort <<<"$got"))"
fi

# --user needs a runtime directory even when no user manager runs.
runtime=${XDG_RUNTIME_DIR:-$scratch/runtime}
mkdir -p -m 700 "$runtime"
if ! out=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user verify "$installed" "$target" 2>&1) ||
	[ -n "$out" ]; then
	fail "systemd-analyze --user verify:"$'\n'"$out"
fi

# The example xinitrc with stand-ins that say how they were run: morvane, a rotation that goes on
# (until it is stopped here), and the window manager, which ends the session at once.
bin=$scratch/xinit-bin
mkdir -p "$bin" "$scratch/home"
printf '#!/bin/sh\necho $$ >"$0.pid"\necho "$@" >"$0.args"\nexec sleep 30\n' >"$bin/morvane"
printf '#!/bin/sh\necho $$ >"$0.pid"\n' >"$bin/x-window-manager"
chmod +x "$bin/morvane" "$bin/x-window-manager"
(HOME=$scratch/home PATH=$bin:$PATH exec sh "$top/contrib/xinitrc") </dev/null &
shell=$!
at_exit 'kill "$shell" 2>/dev/null; [ ! -s "$bin/morvane.pid" ] || kill "$(cat "$bin/morvane.pid")" 2>/dev/null'
for _ in $(seq 100); do
	[ -s "$bin/x-window-manager.pid" ] && break
	sleep 0.1
done
if [ ! -s "$bin/x-window-manager.pid" ]; then
	fail "xinitrc: no window manager within 10 s (the rotation not in the background?)"
elif [ "$(cat "$bin/x-window-manager.pid")" != "$shell" ]; then
	fail "xinitrc: the window manager runs beside the file's shell, not in its place (exec)"
fi
args=$(cat "$bin/morvane.args" 2>/dev/null)
[ "$args" = "$scratch/home/Pictures/walls 600" ] || fail "xinitrc: morvane runs with '$args'"

finish "the unit, the session target and the xinitrc lines as a user relies on them"
