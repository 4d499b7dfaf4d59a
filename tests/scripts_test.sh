#!/usr/bin/env bash
# Runs the README's two commands, scripts/check and scripts/demo, and the package check they
# share (scripts/packages.sh), from a copy of them in a scratch tree, with stand-ins on a PATH of
# their own for everything that would install packages, build or take minutes: apt-get,
# dpkg-query, id, sudo, cmake, ctest, the lint, the soak, Xvfb, morvane. What is tested is the
# scripts' own logic: the exit status and the closing lines on
# success, on a failed stage, on a failed soak, on Ctrl-C and on a signal; that nothing is left
# behind (the scratch folder, the soak's whole process group, the stage's, the demo's Xvfb); the
# package check against each dpkg status; the line an ordinary user is given to run; what apt's
# failures are said to mean. Every run of a script starts under a shell as a user's would (its
# own process group, SIGINT not ignored) and has a time limit.
# Usage: scripts_test.sh
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"
chmod 755 "$scratch"  # the unwritable-clone cases run as nobody when this runs as root
running=
# ours PID: the process PID is one of this run's (it carries a FAKE_STATE of its): a pid noted
# minutes ago may be another program's by now, and a zombie, which waits for the reaper that
# adopted it, has ended.
ours() { tr '\0' '\n' 2>/dev/null <"/proc/$1/environ" | grep -q -F "FAKE_STATE=$scratch/"; }
cleanup() {
	[ -z "$running" ] || { kill -KILL -- -"$running" && wait "$running"; } 2>/dev/null
	# whatever a stand-in started and a failed case left running
	local pid
	for pid in $(cat "$scratch"/*/state/*.pids 2>/dev/null); do
		ours "$pid" && kill -KILL "$pid" 2>/dev/null
	done
}
at_exit cleanup  # (the unwritable clones go with the scratch folder, made writable first)
case_extra=()

# The real tools the scripts use besides the stand-ins; nothing else is on their PATH (no sudo,
# no apt-get, no compiler).
bin=$scratch/bin
mkdir -p "$bin"
for tool in bash sh env mktemp chmod rm cat grep tail tee sleep dirname mkdir nproc setsid seq \
	head cut sed awk tr wc date cp ls touch xargs readlink; do
	ln -s "$(command -v "$tool")" "$bin/$tool" || fail "no $tool here"
done

# The stand-ins. Each notes its arguments in $FAKE_STATE/calls; FAKE_* variables say how they
# behave. Processes they leave running on purpose are noted in $FAKE_STATE/*.pids.
fakes=$scratch/fakes
mkdir -p "$fakes" "$scratch/sudo"
fake() {  # NAME: the script on stdin becomes the stand-in NAME
	{
		echo '#!/usr/bin/env bash'
		echo 'echo "${0##*/} $*" >>"$FAKE_STATE/calls"'
		cat
	} >"$fakes/$1"
	chmod 755 "$fakes/$1"
}
fake id <<'EOF'
if [ "$1" = -u ]; then echo "${FAKE_UID:-1000}"; fi
EOF
printf '#!/bin/sh\nexit 0\n' >"$scratch/sudo/sudo"
chmod 755 "$scratch/sudo/sudo"
# dpkg-query -W -f=FORMAT PACKAGE: the status in $FAKE_STATE/status/PACKAGE, else FAKE_DPKG's
# (default: installed); "none" for a package dpkg does not know.
fake dpkg-query <<'EOF'
package=${!#}
status=${FAKE_DPKG:-install ok installed}
[ -f "$FAKE_STATE/status/$package" ] && status=$(cat "$FAKE_STATE/status/$package")
if [ "$status" = none ]; then
	echo "dpkg-query: no packages found matching $package" >&2
	exit 1
fi
echo "$status"
EOF
# apt-get update | install ...: prints $FAKE_STATE/apt-STEP and ends with the status in
# $FAKE_STATE/apt-STEP.status when they exist (in French, apt-STEP.fr); an install otherwise
# prints what apt prints.
fake apt-get <<'EOF'
step=$1
file=$FAKE_STATE/apt-$step
# A package whose configuration asks a question waits for an answer, unless debconf is told that
# nobody is there to give one.
if [ "$step" = install ] && [ "${DEBIAN_FRONTEND:-}" != noninteractive ]; then
	echo "debconf: a question waits for an answer (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})"
	exit 100
fi
# apt speaks the user's language: in French, the lines of apt-STEP.fr where there are some
[ "${LC_ALL:-${LANG:-}}" = fr_FR.UTF-8 ] && [ -f "$file.fr" ] && file=$file.fr
if [ -f "$file" ]; then
	cat "$file"
	exit "$(cat "$FAKE_STATE/apt-$step.status" 2>/dev/null || echo 0)"
fi
[ "$step" = install ] || exit 0
shift
packages=()
for a in "$@"; do [[ $a == -* || $a == APT::* || $a == Dpkg::* ]] || packages+=("$a"); done
if [ "${LC_ALL:-${LANG:-}}" = fr_FR.UTF-8 ]; then  # apt speaks the user's language
	echo "0 mis à jour, ${#packages[@]} nouvellement installés, 0 à enlever et 0 non mis à jour."
	echo "Il est nécessaire de prendre 1 Mo dans les archives."
	for p in "${packages[@]}"; do echo "Réception de :1 http://mirror/debian $p"; done
	for p in "${packages[@]}"; do echo "Dépaquetage de $p"; done
	for p in "${packages[@]}"; do echo "Paramétrage de $p"; done
	exit 0
fi
echo "0 upgraded, ${#packages[@]} newly installed, 0 to remove and 0 not upgraded."
echo "Need to get 1 MB of archives."
for p in "${packages[@]}"; do echo "Get:1 http://mirror/debian $p"; done
for p in "${packages[@]}"; do echo "Unpacking $p"; done
for p in "${packages[@]}"; do echo "Setting up $p"; done
EOF
# apt-cache policy PACKAGE: a candidate for every package but those in $FAKE_STATE/unavailable.
fake apt-cache <<'EOF'
candidate=1.0
grep -qx "$2" "$FAKE_STATE/unavailable" 2>/dev/null && candidate='(none)'
printf '%s:\n  Installed: (none)\n  Candidate: %s\n' "$2" "$candidate"
EOF
# cmake -S SRC -B DIR: makes DIR. cmake --build DIR: puts the soak, morvane and rootshot into
# it; fails for FAKE_FAIL=build.
fake cmake <<'EOF'
if [ "$1" = --build ]; then
	if [ "${FAKE_FAIL:-}" = build ]; then  # as make fails: after some progress
		echo "[ 50%] Building CXX object morvane/CMakeFiles/morvane.dir/wallpaper.cpp.o"
		echo "make: *** [all] Error 2"
		exit 2
	fi
	mkdir -p "$2/tests/soak" "$2/morvane" "$2/demo"
	cp "$FAKE_BIN/soak" "$2/tests/soak/soak_test"
	cp "$FAKE_BIN/morvane" "$2/morvane/morvane"
	cp "$FAKE_BIN/rootshot" "$2/demo/rootshot"
	echo "[100%] Built target morvane"
	exit 0
fi
while [ $# -gt 0 ]; do
	[ "$1" = -B ] && mkdir -p "$2"
	shift
done
EOF
# ctest --test-dir DIR ...: passes; FAKE_CTEST=fail fails, =hang runs (with a child) until
# killed, =deaf too with a child that ignores SIGTERM, =skip skips two cases (a GoogleTest one
# and a shell test) and keeps their output in DIR's Testing/Temporary/LastTest.log as ctest
# does. It leaves a file in TMPDIR.
fake ctest <<'EOF'
dir=$2
mktemp >/dev/null  # a temporary file, as a test killed in mid-run leaves one in TMPDIR
echo "Test project $dir"
case ${FAKE_CTEST:-pass} in
fail)
	echo "1/1 Test #1: morvane.PathCleaning ....***Failed    0.01 sec"
	exit 8
	;;
hang)
	sleep 300 &
	echo "$$ $!" >>"$FAKE_STATE/ctest.pids"
	wait
	;;
deaf)  # a case that runs a program which ignores SIGTERM, as launchers leave it
	(trap '' TERM && exec sleep 300) &
	echo "$$ $!" >>"$FAKE_STATE/ctest.pids"
	wait
	;;
skip)
	mkdir -p "$dir/Testing/Temporary"
	cat >"$dir/Testing/Temporary/LastTest.log" <<'LOG'
Start testing: Dec 21 10:44 UTC
----------------------------------------------------------
2/4 Testing: hardening
2/4 Test: hardening
Output:
----------------------------------------------------------
quelt: hardened (1 compilation units checked)
SKIP: no debug information, so nothing shows morvane's stack protector
<end of output>
Test time =   0.00 sec
----------------------------------------------------------
Test Passed.
----------------------------------------------------------

1/4 Testing: morvane.CoreDumps
1/4 Test: morvane.CoreDumps
Output:
----------------------------------------------------------
[ RUN      ] morvane.CoreDumps
/src/tests/morvane_test.cpp:465: Skipped
a core dump cannot be written here
(see /proc/sys/kernel/core_pattern)

[  SKIPPED ] morvane.CoreDumps (0 ms)
<end of output>
----------------------------------------------------------

3/4 Testing: centre_window
3/4 Test: centre_window
Output:
----------------------------------------------------------
SKIP: the cases under sawfish: sawfish is not installed
<end of output>
----------------------------------------------------------
Test Passed.
----------------------------------------------------------

4/4 Testing: ci
4/4 Test: ci
Output:
----------------------------------------------------------
ci: the roots' steps run as root only

<end of output>
----------------------------------------------------------
LOG
	# what a program under test printed, control characters and all (ESC c resets a terminal)
	sed -i -e 's/written here/written \x1bchere/' -e 's/sawfish is not installed/sawfish is not\x07 installed/' \
		"$dir/Testing/Temporary/LastTest.log"
	printf '%s\n' "1/4 Test #1: morvane.CoreDumps ....***Skipped   0.01 sec" \
		"2/4 Test #2: hardening ....***Skipped   0.00 sec" "3/4 Test #3: centre_window ....   Passed" \
		"4/4 Test #4: ci ....***Skipped   0.00 sec" \
		"" "100% tests passed, 0 tests failed out of 4" "" "The following tests did not run:" \
		$'\t  1 - morvane.CoreDumps (Skipped)' $'\t  2 - hardening (Skipped)' $'\t  4 - ci (Skipped)'
	;;
*) echo "100% tests passed, 0 tests failed out of 60" ;;
esac
# FAKE_LITTER=tests: a test leaves a folder in TMPDIR that its owner cannot empty.
if [ "${FAKE_LITTER:-}" = tests ]; then
	mkdir -p "$TMPDIR/leftover/locked" && chmod a-w "$TMPDIR/leftover"
fi
EOF
# Xvfb -displayfd 3 ...: says display 42 is ready, then stays until killed; FAKE_XVFB=silent
# stays without a word, =blank says an empty line, =exit ends at once.
fake Xvfb <<'EOF'
echo $$ >>"$FAKE_STATE/xvfb.pids"
case ${FAKE_XVFB:-} in
silent) ;;
blank) echo >&3 ;;
exit) echo "Fatal server error: no screens found"; exit 1 ;;
*) echo 42 >&3 ;;
esac
exec sleep 300
EOF
# What the fake cmake --build puts into a tree. The soak starts a child in its group and then
# passes (FAKE_SOAK=pass, the default), fails (=fail), passes saying nothing (=silent) or runs
# until killed (=hang).
fakebin=$scratch/fakebin
mkdir -p "$fakebin"
cat >"$fakebin/soak" <<'EOF'
#!/usr/bin/env bash
sleep 300 &
echo "$$ $!" >>"$FAKE_STATE/soak.pids"
case ${FAKE_SOAK:-pass} in
pass) kill $!; wait $!; echo "morvane soak: 100 passes"; echo "quelt soak: 100 runs" ;;
fail) kill $!; wait $!; echo "morvane soak: pass 7 failed"; exit 1 ;;
silent) kill $!; wait $!; exit 0 ;;
hang) wait ;;
esac
EOF
cat >"$fakebin/morvane" <<'EOF'
#!/usr/bin/env bash
echo "morvane $*" >>"$FAKE_STATE/calls"
[ "$DISPLAY" = :42 ] || exit 2
case ${FAKE_MORVANE:-pass} in
fail) echo "Error:  exit status 2"; exit 1 ;;
hang) echo $$ >>"$FAKE_STATE/morvane.started"; exec sleep 300 ;;
esac
echo "feh --no-fehbg --bg-scale '$1/rust.png'" >"$HOME/.fehbg"
EOF
cat >"$fakebin/rootshot" <<'EOF'
#!/usr/bin/env bash
[ "${FAKE_ROOTSHOT:-}" = fail ] && { echo "rootshot: no root window" >&2; exit 1; }
: >"$1"
echo '#b84a26'
EOF
chmod 755 "$fakebin"/*

# newcase NAME: a folder for one run: a copy of the scripts in tree/ (with a lint stand-in),
# the stand-ins' state/ and the TMPDIR tmp/.
newcase() {
	case_dir=$scratch/$1
	tree=$case_dir/tree
	state=$case_dir/state
	mkdir -p "$tree/scripts" "$tree/samples" "$state/status" "$state/home" "$case_dir/tmp"
	cp "$top/scripts/check" "$top/scripts/demo" "$top/scripts/packages.sh" "$top/scripts/skipped.sh" \
		"$tree/scripts/"
	mkdir -p "$tree/tests/support/shell"
	cp "$top/tests/support/shell/emulation.sh" "$tree/tests/support/shell/"
	cat >"$tree/scripts/lint" <<'EOF'
#!/usr/bin/env bash
echo "lint $*" >>"$FAKE_STATE/calls"
[ "${FAKE_FAIL:-}" = lint ] && { echo "lint: findings above"; exit 1; }
if [ "${FAKE_LINT:-}" = leave ]; then  # a process it leaves running
	sleep 300 &
	echo $! >>"$FAKE_STATE/lint.pids"
fi
echo "lint: clean (1 files)"
EOF
	chmod 755 "$tree/scripts/lint"
}

# run [-s SIGNAL-ON-MARK] [-u] COMMAND...: runs COMMAND in the case's tree with the stand-ins'
# PATH, in a process group of its own as a shell's job is, output (both streams) in $case_dir/out
# and its status in $status. -s INT:group:FILE sends SIGINT to its whole group (as Ctrl-C does)
# once FILE exists; -s TERM:pid:FILE SIGTERM to the script alone. -u: as user nobody when root.
# More than 30 s is a failure.
run() {
	local signal= as=()
	while [ $# -gt 0 ]; do
		case $1 in
		-s) signal=$2 && shift 2 ;;
		-u)
			shift
			[ "$(id -u)" -eq 0 ] && as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
			;;
		*) break ;;
		esac
	done
	set -m
	(cd "$tree" && exec "${as[@]}" env -i HOME="$state/home" TMPDIR="$case_dir/tmp" \
		PATH="$fakes:${extra_path:-}$bin" FAKE_STATE="$state" FAKE_BIN="$fakebin" \
		"${case_env[@]}" "$@") >"$case_dir/out" 2>&1 &
	running=$!
	set +m
	local waited=0
	if [ -n "$signal" ]; then
		local name=${signal%%:*} whom=${signal#*:} mark=${signal##*:}
		whom=${whom%%:*}
		while [ ! -e "$mark" ] && ((waited < 150)) && kill -0 "$running" 2>/dev/null; do
			sleep 0.2
			waited=$((waited + 1))
		done
		if [ "$whom" = group ]; then kill -"$name" -- -"$running"; else kill -"$name" "$running"; fi
	fi
	while kill -0 "$running" 2>/dev/null && ((waited < 150)); do
		sleep 0.2
		waited=$((waited + 1))
	done
	if kill -0 "$running" 2>/dev/null; then
		kill -KILL -- -"$running" 2>/dev/null
		fail "$label: still running after 30 s"
	fi
	status=0
	wait "$running" || status=$?
	running=
}

# alive PIDFILE: prints those of the processes noted in PIDFILE that still run.
alive() {
	local pid
	for pid in $(cat "$1" 2>/dev/null); do
		ours "$pid" && echo "$pid"
	done
}

# expect WANT_STATUS WANT_LAST_LINES: the case's status and the last lines of its output (as
# many as WANT_LAST_LINES has; a glob), and nothing left in its TMPDIR nor running.
expect() {
	local n got
	n=$(wc -l <<<"$2")
	got=$(tail -n "$n" "$case_dir/out")
	[ "$status" = "$1" ] || fail "$label: exit status $status, not $1"
	# shellcheck disable=SC2053
	[[ $got == $2 ]] || fail "$label: the last lines are
$got
	not
$2"
	[ -z "$(ls -A "$case_dir/tmp")" ] || fail "$label: left in TMPDIR: $(ls -A "$case_dir/tmp")"
	local f
	for f in "$state"/*.pids; do
		[ -e "$f" ] || continue
		[ -z "$(alive "$f")" ] || fail "$label: left running from $(basename "$f" .pids): $(alive "$f")"
	done
	if ((failures > before)); then
		echo "--- output of $label:"
		cat "$case_dir/out"
	fi
}

# setup LABEL: what a case needs beyond its environment.
setup() {
	case $1 in
	"a test leaves a locked folder")  # run as nobody when root, whom the lock stops
		chmod -R a+rwX "$case_dir"
		;;
	"apt-get fails")  # cmake is missing and its download fails
		echo 'unknown ok not-installed' >"$state/status/cmake"
		printf 'E: Failed to fetch http://mirror.example/debian/pool/main/c/cmake.deb\n' >"$state/apt-install"
		echo 100 >"$state/apt-install.status"
		;;
	"the clone cannot be written")
		chmod -R a+rwX "$case_dir"
		chmod a-w "$tree"
		;;
	"the sanitizer tree cannot be written")  # all but / (as root, the case runs as nobody)
		chmod -R a+rwX "$case_dir"
		;;
	esac
}

# An emulator's stand-in: the dynamic loader, run as the program, with bash to load. The kernel
# then names the loader as the shell's executable, as it names qemu-user for a program of
# another architecture that binfmt_misc hands to it.
loader=$(ldd "$(command -v bash)" | awk '$1 ~ /^\/.*ld-linux/ { print $1; exit }')
[ -n "$loader" ] || fail "no dynamic loader named by ldd for bash"
# Under a real emulator (qemu-user), every run of the check is emulated, under that emulator: the
# cases of a run on a machine of its own are skipped there, and the emulated ones name it.
# shellcheck source=support/shell/emulation.sh
source "$top/tests/support/shell/emulation.sh"
ours_emulated=$(emulator)
named_emulator=${ours_emulated:-$(readlink -f "$loader")}
[ -z "$ours_emulated" ] || echo "SKIP: the check's cases on a machine of its own: this test runs under the emulator $ours_emulated, as every check it starts does"

# The check: name | how it is started (EMULATED: under the emulator's stand-in) | environment |
# signal | status | last line (after "scripts/check: ").
emulated_skips="== lint skipped: clang-tidy takes minutes a file under the emulator*
== sanitizer build skipped: AddressSanitizer's memory grows past 10 GB a test under the emulator
== sanitizer tests skipped: AddressSanitizer's memory grows past 10 GB a test under the emulator
== soak skipped: its memory limits would measure the emulator's own growth, not the programs'"
while IFS='|' read -r name how env signal want line; do
	label="check: $name"
	before=$failures
	newcase "check-${name// /-}"
	read -ra case_env <<<"$env"
	setup "$name"
	signal=${signal//STATE/$state}
	[ -n "$ours_emulated" ] && [[ $how != EMULATED* ]] && continue
	# word by word, so that a blank in TMPDIR (and so in $bin) splits nothing
	read -ra words <<<"$how"
	[ "${words[0]}" != EMULATED ] || words=("$loader" "$bin/bash" "${words[@]:1}")
	run ${signal:+-s "$signal"} "${words[@]}"
	line=${line//TREE/$tree}
	expect "$want" "scripts/check: $line"
	case $name in
	"apt-get fails")
		grep -qx 'apt-get install -y -q --no-install-recommends -o APT::Color=0 -o Dpkg::Use-Pty=0 cmake' \
			"$state/calls" || fail "$label: apt-get install not run as it should be: $(grep ^apt-get "$state/calls")"
		;;
	"a stage fails" | "the tests fail")
		[ -s "$state/soak.pids" ] || fail "$label: the soak had not started"
		;;
	"the soak fails")  # and what it said
		grep -qx 'morvane soak: pass 7 failed' "$case_dir/out" || fail "$label: the soak's lines not shown"
		;;
	"Ctrl-C" | "SIGTERM" | "SIGTERM, a case deaf to it")
		[ -s "$state/soak.pids" ] || fail "$label: the soak had not started"
		[ -s "$state/ctest.pids" ] || fail "$label: the stage was not running"
		;;
	"the clone cannot be written" | "the sanitizer tree cannot be written")
		! grep -q . "$state/calls" 2>/dev/null || fail "$label: ran $(head -n 1 "$state/calls")"
		;;
	passes | "passes with BUILD_DIR")
		grep -q '^cmake -S .* -DWERROR=OFF ' "$state/calls" || fail "$label: not built with -DWERROR=OFF"
		! grep -q skipped "$case_dir/out" || fail "$label: $(grep skipped "$case_dir/out")"
		# The stages' commands in their order: the packages looked up first, then each step on
		# its tree (BUILD_DIR's, the sanitizer's beside it), with the cores this process may use.
		b=$tree/build
		[ "$name" = passes ] || b=builds/b
		ran=$(awk '$1 == "dpkg-query" { if (!p) print "dpkg-query..."; p = 1; next } { p = 0; print }' "$state/calls")
		want_ran="dpkg-query...
cmake -S $tree -B $b -DWERROR=OFF -DBUILD_TESTING=ON
cmake --build $b -j $(nproc)
ctest --test-dir $b --output-on-failure -j $(nproc)
lint $b
cmake -S $tree -B $b-sanitize -DWERROR=OFF -DBUILD_TESTING=ON -DSANITIZE=ON
cmake --build $b-sanitize -j $(nproc)
ctest --test-dir $b-sanitize --output-on-failure -j $(nproc)"
		[ "$ran" = "$want_ran" ] ||
			fail "$label: the stages ran (< as they should, > as they did):"$'\n'"$(diff <(echo "$want_ran") <(echo "$ran"))"
		;;
	"under an emulator" | "under an emulator, the tests fail")
		[[ $(cat "$case_dir/out") == "scripts/check: under the emulator $named_emulator"* ]] ||
			fail "$label: the emulator not named first: $(head -n 1 "$case_dir/out")"
		[ ! -e "$state/soak.pids" ] || fail "$label: the soak started"
		! grep -E '^lint|-DSANITIZE=ON' "$state/calls" || fail "$label: the lint or the sanitizer build ran"
		;;&
	"under an emulator")
		# shellcheck disable=SC2053
		[[ $(grep '^== .* skipped: ' "$case_dir/out") == $emulated_skips ]] ||
			fail "$label: the stages skipped are said as"$'\n'"$(grep '^== .* skipped' "$case_dir/out")"
		;;
	"root under CI")
		# warnings fail CI's builds; the pass as an ordinary user is CI's own (.ci/as-contributor)
		grep -q '^cmake -S .* -DWERROR=ON ' "$state/calls" || fail "$label: not built with -DWERROR=ON"
		# (said as its stage would be: the run's own paths may hold the user's name)
		! grep -q 'as contributor' "$case_dir/out" || fail "$label: $(grep 'as contributor' "$case_dir/out")"
		;;
	esac
done <<'EOF'
passes|scripts/check|FAKE_UID=1000||0|passed in * s: packages, build, tests, lint, sanitizer build, sanitizer tests, soak
passes with BUILD_DIR|scripts/check|FAKE_UID=1000 BUILD_DIR=builds/b||0|passed in * s: packages, build, tests, lint, sanitizer build, sanitizer tests, soak
a stage leaves a process|scripts/check|FAKE_LINT=leave||0|passed in * s: packages, build, tests, lint, sanitizer build, sanitizer tests, soak
passes under sh|sh scripts/check|FAKE_UID=1000||0|passed in * s: packages, build, tests, lint, sanitizer build, sanitizer tests, soak
a stage fails|scripts/check|FAKE_FAIL=lint FAKE_SOAK=hang||1|FAILED at stage 'lint' (passed before it: packages, build, tests)
the build fails|scripts/check|FAKE_FAIL=build||1|FAILED at stage 'build' (passed before it: packages)
the tests fail|scripts/check|FAKE_CTEST=fail FAKE_SOAK=hang||1|FAILED at stage 'tests' (passed before it: packages, build)
the soak fails|scripts/check|FAKE_SOAK=fail||1|FAILED at stage 'soak' (passed before it: packages, build, tests, lint, sanitizer build, sanitizer tests)
the soak says nothing|scripts/check|FAKE_SOAK=silent||1|FAILED at stage 'soak' (passed before it: packages, build, tests, lint, sanitizer build, sanitizer tests)
Ctrl-C|scripts/check|FAKE_CTEST=hang FAKE_SOAK=hang|INT:group:STATE/ctest.pids|130|stopped by SIGINT at stage 'tests' (passed before it: packages, build)
SIGTERM|scripts/check|FAKE_CTEST=hang FAKE_SOAK=hang|TERM:pid:STATE/ctest.pids|143|stopped by SIGTERM at stage 'tests' (passed before it: packages, build)
SIGTERM, a case deaf to it|scripts/check|FAKE_CTEST=deaf FAKE_SOAK=hang|TERM:pid:STATE/ctest.pids|143|stopped by SIGTERM at stage 'tests' (passed before it: packages, build)
root under CI|scripts/check|FAKE_UID=0 CI=true||0|passed in * s: packages, build, tests, lint, sanitizer build, sanitizer tests, soak
a test leaves a locked folder|-u scripts/check|FAKE_UID=1000 FAKE_LITTER=tests||0|passed in * s: packages, build, tests, lint, sanitizer build, sanitizer tests, soak
root not under CI|scripts/check|FAKE_UID=0||0|passed in * s: packages, build, tests, lint, sanitizer build, sanitizer tests, soak
user under CI|scripts/check|FAKE_UID=1000 CI=true||0|passed in * s: packages, build, tests, lint, sanitizer build, sanitizer tests, soak
apt-get fails|scripts/check|FAKE_UID=0||1|FAILED at stage 'packages' (passed before it: none)
the clone cannot be written|-u scripts/check|FAKE_UID=1000||1|cannot write to TREE (for the build tree TREE/build); BUILD_DIR=/some/folder scripts/check builds there instead
the sanitizer tree cannot be written|-u scripts/check|FAKE_UID=1000 SANITIZE_BUILD_DIR=/sanitize||1|cannot write to / (for the build tree /sanitize); BUILD_DIR=/some/folder scripts/check builds there instead
under an emulator|EMULATED scripts/check|FAKE_UID=1000 FAKE_SOAK=hang||0|passed in * s: packages, build, tests (skipped under the emulator: lint, sanitizer build, sanitizer tests, soak)
under an emulator, the tests fail|EMULATED scripts/check|FAKE_UID=1000 FAKE_CTEST=fail FAKE_SOAK=hang||1|FAILED at stage 'tests' (passed before it: packages, build)
EOF

# Skipped cases are named at the end, each with its stage and why, from ctest's output and log.
all="packages, build, tests, lint, sanitizer build, sanitizer tests"
label="check: skipped cases named"
before=$failures
newcase check-skips
case_env=(FAKE_UID=1000 FAKE_CTEST=skip)
run scripts/check
plain_skips="  morvane.CoreDumps (tests): a core dump cannot be written \?chere (see /proc/sys/kernel/core_pattern)
  hardening (tests): no debug information, so nothing shows morvane's stack protector
  ci (tests): ci: the roots' steps run as root only
  centre_window (tests): the cases under sawfish: sawfish is not\? installed"
if [ -z "$ours_emulated" ]; then
	expect 0 "scripts/check: 8 test cases skipped:
$plain_skips
  morvane.CoreDumps (sanitizer tests): a core dump cannot be written \?chere (see /proc/sys/kernel/core_pattern)
  hardening (sanitizer tests): no debug information, so nothing shows morvane's stack protector
  ci (sanitizer tests): ci: the roots' steps run as root only
  centre_window (sanitizer tests): the cases under sawfish: sawfish is not\? installed
scripts/check: passed in * s: $all, soak"
else  # the sanitizer tests do not run there
	expect 0 "scripts/check: 4 test cases skipped:
$plain_skips
scripts/check: passed in * s: packages, build, tests (skipped under the emulator: lint, sanitizer build, sanitizer tests, soak)"
fi

# The demo: name | how it is started | environment | signal | status | last lines (\n between).
while IFS='|' read -r name how env signal want lines; do
	label="demo: $name"
	before=$failures
	newcase "demo-${name// /-}"
	read -ra case_env <<<"$env"
	[ "$name" = "the clone cannot be written" ] && setup "$name"
	signal=${signal//STATE/$state}
	took=$SECONDS
	# shellcheck disable=SC2086
	run ${signal:+-s "$signal"} $how
	took=$((SECONDS - took))
	lines=${lines//TREE/$tree}
	expect "$want" "${lines//\\n/$'\n'}"
	case $name in
	"installs what it needs")
		grep -qx "apt-get install -y -q --no-install-recommends -o APT::Color=0 -o Dpkg::Use-Pty=0 cmake g++ make pkg-config libxcb1-dev libxcb-randr0-dev libxcb-xinerama0-dev xvfb feh" \
			"$state/calls" || fail "$label: apt-get install not run as it should be: $(grep ^apt-get "$state/calls")"
		;;
	"the clone cannot be written")
		! grep -q . "$state/calls" 2>/dev/null || fail "$label: ran $(head -n 1 "$state/calls")"
		;;
	Xvfb*)  # no display: morvane never runs (as it would with DISPLAY=:)
		! grep -q '^morvane' "$state/calls" || fail "$label: ran $(grep '^morvane' "$state/calls")"
		;;
	esac
	# An Xvfb that ended is not waited for.
	[ "$name" != "Xvfb ends at once" ] || ((took < 5)) || fail "$label: took $took s"
	case $name in
	*packages* | *written | "the build fails") ;;
	*) [ -s "$state/xvfb.pids" ] || fail "$label: Xvfb had not started" ;;
	esac
done <<'EOF'
passes|scripts/demo|FAKE_UID=1000||0|morvane set the wallpaper of a private X display (:42) from TREE/samples/\n  picture chosen: rust.png\n  the root window now shows #b84a26 at its centre\n  saved as TREE/build-demo/wallpaper/root.png
passes under sh|sh scripts/demo|FAKE_UID=1000||0|  saved as TREE/build-demo/wallpaper/root.png
installs what it needs|scripts/demo|FAKE_UID=0 FAKE_DPKG=none||0|  saved as TREE/build-demo/wallpaper/root.png
an ordinary user lacks packages|scripts/demo|FAKE_UID=1000 FAKE_DPKG=none||1|then run scripts/demo again.\nscripts/demo: FAILED while installing packages
the build fails|scripts/demo|FAKE_FAIL=build||1|scripts/demo: FAILED while building morvane and rootshot: see: cmake --build TREE/build-demo
morvane fails|scripts/demo|FAKE_MORVANE=fail||1|scripts/demo: FAILED while setting the wallpaper: morvane ended with exit status 1
rootshot fails|scripts/demo|FAKE_ROOTSHOT=fail||1|scripts/demo: FAILED while saving the root window
Xvfb gives no display|scripts/demo|FAKE_XVFB=silent||1|scripts/demo: FAILED while starting a private X display: Xvfb gave no display in 10 s; see TREE/build-demo/wallpaper/xvfb.log
Xvfb gives an empty line|scripts/demo|FAKE_XVFB=blank||1|scripts/demo: FAILED while starting a private X display: Xvfb gave no display in 10 s; see TREE/build-demo/wallpaper/xvfb.log
Xvfb ends at once|scripts/demo|FAKE_XVFB=exit||1|scripts/demo: FAILED while starting a private X display: Xvfb gave no display in 10 s; see TREE/build-demo/wallpaper/xvfb.log
Ctrl-C|scripts/demo|FAKE_MORVANE=hang|INT:group:STATE/morvane.started|130|scripts/demo: stopped by SIGINT while setting the wallpaper
the clone cannot be written|-u scripts/demo|||1|scripts/demo: cannot write to TREE (for the build tree TREE/build-demo); BUILD_DIR=/some/folder scripts/demo builds there instead
EOF

# The package check that both share, run as the scripts run it.
# packages NAME UID [sudo]: ensure_packages over the packages that $state/status names (in
# their order), as user UID, sudo on PATH or not.
packages() {
	label="packages: $1"
	before=$failures
	case_env=(FAKE_UID="$2" "${case_extra[@]}")
	extra_path=
	[ "${3:-}" = sudo ] && extra_path=$scratch/sudo:
	# shellcheck disable=SC2016
	run bash -c 'script=scripts/check; source scripts/packages.sh; ensure_packages "$@"' check \
		$(cat "$state/order")
	extra_path=
}
# statuses STATUS...: one package per status, named for it; "none" for one dpkg does not know.
statuses() {
	local status name
	: >"$state/order"
	for status in "$@"; do
		name=$(tr ' ' - <<<"$status")
		echo "$status" >"$state/status/$name"
		echo "$name" >>"$state/order"
	done
}

# Every status dpkg can give a package: only an ok "installed" one is there, whatever was asked
# for it (install, hold, deinstall).
dpkg_table=('install ok installed' 'hold ok installed' 'deinstall ok installed'
	'install ok half-installed' 'install reinstreq half-installed' 'install ok unpacked'
	'install ok half-configured' 'install ok triggers-awaited' 'install ok triggers-pending'
	'deinstall ok config-files' 'purge ok not-installed' 'unknown ok not-installed' none)
missing='install-ok-half-installed install-reinstreq-half-installed install-ok-unpacked install-ok-half-configured install-ok-triggers-awaited install-ok-triggers-pending deinstall-ok-config-files purge-ok-not-installed unknown-ok-not-installed none'
newcase packages-user
statuses "${dpkg_table[@]}"
packages "each dpkg status, an ordinary user without sudo" 1000
expect 1 "Missing packages (10). Install them, with what they need, as root (for example after su -):
  apt-get update && apt-get install -y --no-install-recommends $missing
then run scripts/check again."
[ "$(wc -l <"$case_dir/out")" = 3 ] || fail "$label: more than its three lines"
newcase packages-sudo
statuses "${dpkg_table[@]}"
packages "each dpkg status, an ordinary user with sudo" 1000 sudo
expect 1 "Missing packages (10). Install them, with what they need:
  sudo apt-get update && sudo apt-get install -y --no-install-recommends $missing
then run scripts/check again."
newcase packages-none-missing
statuses 'install ok installed' 'hold ok installed'
packages "nothing missing" 1000
expect 0 ""
[ -s "$case_dir/out" ] && fail "$label: printed $(cat "$case_dir/out")"

# As root: the installation and its phases, and what apt's failures are said to mean.
# In English and in another language (apt's lines, read here, stay in English).
for lang in C.UTF-8 fr_FR.UTF-8; do
	newcase "packages-root-$lang"
	statuses 'install ok installed' 'unknown ok not-installed' none
	case_extra=(LANG="$lang")
	packages "root installs what is missing, LANG=$lang" 0
	case_extra=()
	expect 0 "Installing 2 packages with what they need: unknown-ok-not-installed none
  reading the package lists (apt-get update)
  0 upgraded, 2 newly installed, 0 to remove and 0 not upgraded.
  Need to get 1 MB of archives.
  downloading: 1 of 2
  downloading: 2 of 2
  unpacking: 1 of 2
  unpacking: 2 of 2
  setting up: 1 of 2
  setting up: 2 of 2"
	[ "$(grep ^apt-get "$state/calls")" = "apt-get update -q
apt-get install -y -q --no-install-recommends -o APT::Color=0 -o Dpkg::Use-Pty=0 unknown-ok-not-installed none" ] ||
		fail "$label: ran $(cat "$state/calls")"
done

# A package the tests use only where the release has it (sawfish, which Debian testing lacks) is
# left out of what is installed or printed when apt's lists offer none, and said so; where they
# offer it, it is installed like any other. One that is not optional stays in, offered or not
# (apt then says what it lacks).
newcase packages-optional
statuses 'unknown ok not-installed'
echo none >"$state/status/sawfish"
printf 'sawfish\nunknown-ok-not-installed\n' >"$state/order"
printf 'sawfish\nunknown-ok-not-installed\n' >"$state/unavailable"
packages "an optional package this release lacks, root" 0
expect 0 "Installing 2 packages with what they need: sawfish unknown-ok-not-installed
  reading the package lists (apt-get update)
  sawfish is not in this release's packages: the tests that need it are skipped
  0 upgraded, 1 newly installed, 0 to remove and 0 not upgraded.
  Need to get 1 MB of archives.
  downloading: 1 of 1
  unpacking: 1 of 1
  setting up: 1 of 1"
grep -qx 'apt-get install -y -q --no-install-recommends -o APT::Color=0 -o Dpkg::Use-Pty=0 unknown-ok-not-installed' \
	"$state/calls" || fail "$label: apt-get install not run as it should be: $(grep ^apt-get "$state/calls")"
packages "an optional package this release lacks, an ordinary user" 1000
expect 1 "  sawfish is not in this release's packages: the tests that need it are skipped
Missing packages (1). Install them, with what they need, as root (for example after su -):
  apt-get update && apt-get install -y --no-install-recommends unknown-ok-not-installed
then run scripts/check again."
: >"$state/unavailable"
: >"$state/calls"
packages "an optional package this release has" 0
grep -qx 'apt-get install -y -q --no-install-recommends -o APT::Color=0 -o Dpkg::Use-Pty=0 sawfish unknown-ok-not-installed' \
	"$state/calls" || fail "$label: apt-get install not run as it should be: $(grep ^apt-get "$state/calls")"

# On a machine that never ran apt-get update, no list offers anything: nothing is dropped.
newcase packages-no-lists
statuses 'unknown ok not-installed'
echo none >"$state/status/sawfish"
printf 'sawfish\nunknown-ok-not-installed\n' >"$state/order"
printf 'sawfish\ncmake\n' >"$state/unavailable"
packages "no package lists, an ordinary user" 1000
expect 1 "Missing packages (2). Install them, with what they need, as root (for example after su -):
  apt-get update && apt-get install -y --no-install-recommends sawfish unknown-ok-not-installed
then run scripts/check again."

sources="(apt's sources: /etc/apt/sources.list, /etc/apt/sources.list.d/)"
# apt_case NAME STEP STATUS LINES...: apt-get STEP prints LINES and ends with STATUS.
apt_case() {
	newcase "packages-${1// /-}"
	statuses 'unknown ok not-installed'
	printf '%s\n' "${@:4}" >"$state/apt-$2"
	echo "$3" >"$state/apt-$2.status"
	packages "$1" 0
}
apt_case "no network: apt-get update fails" update 100 "Ign:1 http://mirror.example/debian trixie InRelease" \
	"Err:1 http://mirror.example/debian trixie InRelease" "  Temporary failure resolving 'mirror.example'" \
	"Reading package lists..." "E: Failed to fetch http://mirror.example/debian/dists/trixie/InRelease  Temporary failure resolving 'mirror.example'"
expect 1 "scripts/check: apt-get update failed (status 100): no network, or the mirror is unreachable $sources; apt's last lines:
    Err:1 http://mirror.example/debian trixie InRelease
      Temporary failure resolving 'mirror.example'
    Reading package lists...
    E: Failed to fetch http://mirror.example/debian/dists/trixie/InRelease  Temporary failure resolving 'mirror.example'"
grep -q '^apt-get install' "$state/calls" && fail "$label: apt-get install ran after the failed update"

mapfile -t fetches < <(for i in $(seq 300); do
	echo "E: Failed to fetch http://mirror.example/debian/pool/main/p$i.deb  Temporary failure resolving 'mirror.example'"
done)
apt_case "no network: 300 downloads fail" install 100 "0 upgraded, 300 newly installed, 0 to remove and 0 not upgraded." \
	"${fetches[@]}" "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?"
expect 100 "scripts/check: apt-get install failed (status 100): no network, or the mirror is unreachable $sources; apt's last lines:
    ${fetches[297]}
    ${fetches[298]}
    ${fetches[299]}
    E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?"
[ "$(wc -l <"$case_dir/out")" -le 8 ] || fail "$label: $(wc -l <"$case_dir/out") lines, not a few"

apt_case "dpkg interrupted" install 100 \
	"E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct the problem."
expect 100 "scripts/check: apt-get install failed (status 100): an earlier installation was interrupted; run 'dpkg --configure -a' as root, then this again; apt's last lines:
    E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct the problem."

apt_case "apt's lock taken" install 100 \
	"E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 812 (unattended-upgr)" \
	"E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?"
expect 100 "scripts/check: apt-get install failed (status 100): another program is installing packages (apt's lock is taken); let it end, then run this again; apt's last lines:
    E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 812 (unattended-upgr)
    E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?"

apt_case "some other failure" install 1 "E: Sub-process /usr/bin/dpkg returned an error code (1)"
expect 1 "scripts/check: apt-get install failed (status 1); apt's last lines:
    E: Sub-process /usr/bin/dpkg returned an error code (1)"

# apt-get update ends well when a source cannot be read: said, and the installation goes on.
apt_case "a source cannot be read" update 0 \
	"W: Failed to fetch http://mirror.example/debian/dists/trixie/InRelease  Temporary failure resolving 'mirror.example'" \
	"W: Some index files failed to download. They have been ignored, or old ones used instead."
expect 0 "  apt-get update could not read every source; its warnings:
    W: Failed to fetch http://mirror.example/debian/dists/trixie/InRelease  Temporary failure resolving 'mirror.example'
    W: Some index files failed to download. They have been ignored, or old ones used instead.
  0 upgraded, 1 newly installed, 0 to remove and 0 not upgraded.
  Need to get 1 MB of archives.
  downloading: 1 of 1
  unpacking: 1 of 1
  setting up: 1 of 1"

# ... also for a user of another language, whose apt would say it in French
newcase packages-update-warnings-fr
statuses 'unknown ok not-installed'
echo "W: Failed to fetch http://mirror.example/debian/dists/trixie/InRelease  Temporary failure resolving 'mirror.example'" \
	>"$state/apt-update"
echo "W: Impossible de récupérer http://mirror.example/debian/dists/trixie/InRelease  Échec temporaire de résolution de « mirror.example »" \
	>"$state/apt-update.fr"
case_extra=(LANG=fr_FR.UTF-8)
packages "a source cannot be read, LANG=fr_FR.UTF-8" 0
case_extra=()
expect 0 "  apt-get update could not read every source; its warnings:
    W: Failed to fetch http://mirror.example/debian/dists/trixie/InRelease  Temporary failure resolving 'mirror.example'
  0 upgraded, 1 newly installed, 0 to remove and 0 not upgraded.
  Need to get 1 MB of archives.
  downloading: 1 of 1
  unpacking: 1 of 1
  setting up: 1 of 1"

echo "scripts: $failures failures"
((failures == 0))
