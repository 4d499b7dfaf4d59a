#!/usr/bin/env bash
# CI's own logic, without debootstrap, a mirror or minutes of building: .ci/in-fresh-root and
# .ci/fresh-root run on a small repository whose scripts/demo and scripts/check are stand-ins
# that log how they were run and end with the status a case asks for.
# in-fresh-root (any user): apt-get and localedef are stand-ins on PATH; it must run the demo and
# then the check from a clone in the home, in the locale and TMPDIR asked for, and end with the
# status of the first that fails. fresh-root (root only, on a / that is a mount point: it needs
# namespaces and mounts): the stand-in debootstrap makes an empty root and the stand-in chroot
# plays the root's steps, with the real unshare and mounts around it. Each run must end with the
# status of the first release that failed, after the other release ran, and a signal must stop
# it at once; on success, failure and signal alike, no root, mount or process of the run may be
# left; and the mirror it builds from is the one apt's sources name. .ci/run (any user) runs the
# fresh roots only as root under CI=true, the test command anywhere else.
# as-contributor (any user), with stand-ins for the user's tools, must run the tests as that user
# from a clone in its private home, in this run's language, with a TMPDIR of the user's alone in
# a folder the user can reach, and leave neither behind.
# Usage: ci_test.sh
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"

# The repository the runs test: CI's two scripts as they are here, stand-ins for the rest.
repo=$scratch/repo
mkdir -p "$repo/.ci" "$repo/scripts"
cp "$top/.ci/fresh-root" "$top/.ci/in-fresh-root" "$repo/.ci/"
for name in demo check; do
	cat >"$repo/scripts/$name" <<'EOF'
#!/bin/sh
echo "${0##*/} $(pwd) LANG=${LANG-} TMPDIR=${TMPDIR-} CI=${CI-}" >>"$STEPS/steps.log"
exit "$(cat "$STEPS/${0##*/}.status" 2>/dev/null || echo 0)"
EOF
	chmod +x "$repo/scripts/$name"
done
for name in as-contributor cross-build; do
	cat >"$repo/.ci/$name" <<'EOF'
#!/bin/sh
echo "${0##*/}${*:+ $*} $(pwd) LANG=${LANG-} TMPDIR=${TMPDIR-} CI=${CI-}" >>"$STEPS/steps.log"
exit "$(cat "$STEPS/${0##*/}${1:+-$1}.status" 2>/dev/null || echo 0)"
EOF
	chmod +x "$repo/.ci/$name"
done
git -C "$repo" init -q &&
	git -C "$repo" add . &&
	git -C "$repo" -c user.name=ci -c user.email=ci@localhost commit -q -m fixture || exit 1
commit=$(git -C "$repo" rev-parse HEAD)
git -C "$repo" bundle create -q "$scratch/commit.bundle" HEAD 2>/dev/null || exit 1
# The steps that go into a root are the commit's, not the working tree's, which differs from it.
cp "$repo/.ci/in-fresh-root" "$scratch/in-fresh-root.committed"
echo '# a change not committed' >>"$repo/.ci/in-fresh-root"

fakes=$scratch/fakes
mkdir -p "$fakes"
cat >"$fakes/apt-get" <<'EOF'
#!/bin/sh
echo "$*" >>"$STEPS/apt.log"
exit "$(cat "$STEPS/apt.status" 2>/dev/null || echo 0)"
EOF
cat >"$fakes/localedef" <<'EOF'
#!/bin/sh
echo "$*" >>"$STEPS/localedef.log"
EOF
# debootstrap --variant=minbase RELEASE ROOT MIRROR: an empty root with the folders mounted on;
# for the release named in debootstrap.fail, half a root and a failure, and for the one in
# debootstrap.hang, half a root and a process marked with the token that only a kill ends.
cat >"$fakes/debootstrap" <<'EOF'
#!/bin/bash
echo "$2" >>"$STEPS/debootstrap.log"
mkdir -p "$3/debootstrap"
if grep -qx "$2" "$STEPS/debootstrap.fail" 2>/dev/null; then
	echo "E: no $2 here"
	exit 1
fi
if grep -qx "$2" "$STEPS/debootstrap.hang" 2>/dev/null; then
	touch "$STEPS/$2.started"
	exec -a "$TOKEN" sleep 600
fi
mkdir -p "$3/proc" "$3/sys" "$3/dev" "$3/etc"
EOF
# chroot ROOT env -i ... /bin/bash /in-fresh-root ARGS...: the root's steps. Logs the release, the
# steps' arguments and environment, which of the root itself, /proc, /sys and /dev are mount
# points, which roots exist beside it and whether the commit's files were put into it; then does what RELEASE.action
# says: "exit N", or "hang", a process marked with the token that only a kill ends.
cat >"$fakes/chroot" <<'EOF'
#!/bin/bash
root=$1
release=${root##*/}
echo "${*:2}" | sed 's| /bin/bash /in-fresh-root .*||' >"$STEPS/$release.env"
while [ "$1" != /in-fresh-root ]; do shift; done
shift
mounts=$(W=${root// /\\040} awk '$5 == ENVIRON["W"] { print "/" }
	index($5, ENVIRON["W"] "/") == 1 { print substr($5, length(ENVIRON["W"]) + 1) }' /proc/self/mountinfo |
	grep -x -e / -e /proc -e /sys -e /dev | sort | tr '\n' ' ')
given=$(cmp -s "$root/in-fresh-root" "$COMMITTED" && [ -f "$root/commit.bundle" ] && echo given)
ls "${root%/*}" | grep -v -e commit.bundle -e in-fresh-root -e debootstrap.log | tr '\n' ' ' >"$STEPS/$release.roots"
printf '%s|' "$@" >"$STEPS/$release.args"
echo "$mounts" >"$STEPS/$release.mounts"
echo "$given" >"$STEPS/$release.given"
read -r action status <"$STEPS/$release.action"
[ "$action" = hang ] || exit "$status"
touch "$STEPS/$release.started"
exec -a "$TOKEN" sleep 600
EOF
chmod +x "$fakes"/*

# The processes still running whose command line begins with the token.
token=ci-test-standin-$$-$RANDOM
alive() {
	local f
	for f in /proc/[0-9]*/cmdline; do
		tr '\0' ' ' 2>/dev/null <"$f" | grep -q "^$token" && echo "${f//[^0-9]/}"
	done
}
# The mount points under DIR, as mountinfo has them (a blank written as \040).
mounts_under() {
	W=${1// /\\040}/ awk 'index($5, ENVIRON["W"]) == 1 { print $5 }' /proc/self/mountinfo
}

# --- in-fresh-root with the cross builds, as Debian 13's run (any user): .ci/cross-build for
# arm64 and then i386 after the check, each a step of its own, and the first failure's status
# the run's
# case | check status | arm64's status | i386's status | status | steps run | last line
cross_in_cases="the cross builds pass|0|0|0|0|demo check as-contributor arm64 i386|ci: .ci/cross-build i386 took
the arm64 build fails|0|9|0|9|demo check as-contributor arm64|ci: .ci/cross-build arm64 FAILED (status 9) after
the i386 build fails|0|0|1|1|demo check as-contributor arm64 i386|ci: .ci/cross-build i386 FAILED (status 1) after
the check fails before them|6|0|0|6|demo check|ci: scripts/check FAILED (status 6) after"
k=0
while IFS='|' read -r name check arm64 i386 want steps last; do
	k=$((k + 1))
	home="$scratch/cross-in$k/home dir" STEPS=$scratch/cross-in$k/steps tmp="$scratch/cross-in$k/tmp é dir"
	mkdir -p "$home" "$STEPS"
	echo "$check" >"$STEPS/check.status"
	echo "$arm64" >"$STEPS/cross-build-arm64.status"
	echo "$i386" >"$STEPS/cross-build-i386.status"
	status=0
	env -i HOME="$home" PATH="$fakes:/usr/bin:/bin" CI=true STEPS="$STEPS" \
		bash "$top/.ci/in-fresh-root" "$commit" "$scratch/commit.bundle" fr_FR.UTF-8 "$tmp" "arm64 i386" \
		</dev/null >"$STEPS/out" 2>&1 || status=$?
	[ "$status" = "$want" ] || fail "in-fresh-root, $name: status $status, not $want: $(tail -n 3 "$STEPS/out")"
	grep -q "^$last" <(tail -n 1 "$STEPS/out") ||
		fail "in-fresh-root, $name: last line $(tail -n 1 "$STEPS/out"), not $last..."
	want_log=
	for step in $steps; do
		case $step in arm64 | i386) step="cross-build $step" ;; esac
		want_log+="$step $home/ci é/morvane quelt LANG=fr_FR.UTF-8 TMPDIR=$tmp CI=true"$'\n'
	done
	got_log=$(cat "$STEPS/steps.log" 2>/dev/null)
	[ "$got_log" = "${want_log%$'\n'}" ] ||
		fail "in-fresh-root, $name: the steps ran as:"$'\n'"$got_log"$'\n'"not as:"$'\n'"$want_log"
done <<<"$cross_in_cases"

# --- cross-build itself (any user), in a tree with the real script, packages list and toolchain
# files; dpkg, apt-get, cmake, ctest, the i386 compiler and both architectures' binutils are
# stand-ins. It must install the cross compiler and the architecture's -dev packages, build with
# the toolchain file and warnings as errors, read the hardening of every program it installs
# with the architecture's tools, run the hardening test's own test with the cross compiler, for
# i386 build the tests and run them where the kernel runs what the compiler makes (the
# stand-in's probe.status says if it does), and fail when any step fails, when the hardening
# test ends with any status but 0, or 77 for a feature note that the start files lack.
tree=$scratch/cross/tree
mkdir -p "$tree/.ci" "$tree/scripts" "$tree/cmake" "$tree/tests"
cp "$top/.ci/cross-build" "$tree/.ci/"
cp "$top/scripts/packages.sh" "$tree/scripts/"
cp "$top/cmake/aarch64-linux-gnu.cmake" "$top/cmake/i686-linux-gnu.cmake" "$tree/cmake/"
# The hardening test notes its arguments (the programs by their path in the installed tree) and
# which objdump, nm and readelf it would run, prints hardening.skips and ends with
# hardening.status; its own test notes its arguments and ends with fixtures.status.
cat >"$tree/tests/hardening_test.sh" <<'EOF'
tools=$(for t in objdump nm readelf; do basename "$(readlink "$(command -v $t)")"; done)
args=$(for a in "$@"; do echo "${a#*/installed/}"; done)
echo "hardening $(echo $args) $(echo $tools)" >>"$STEPS/calls"
cat "$STEPS/hardening.skips" 2>/dev/null
exit "$(cat "$STEPS/hardening.status" 2>/dev/null || echo 0)"
EOF
cat >"$tree/tests/hardening_fixtures_test.sh" <<'EOF'
echo "fixtures $*" >>"$STEPS/calls"
exit "$(cat "$STEPS/fixtures.status" 2>/dev/null || echo 0)"
EOF
crossfakes=$scratch/cross/fakes
mkdir -p "$crossfakes"
# dpkg, apt-get, cmake, ctest: each notes its arguments; STEP.status (dpkg, apt-get, configure,
# build, install, ctest) makes it fail, and a failing build prints a compiler's error first. The
# installation puts the package's four programs (ELF files) and the example (a script) under the
# prefix.
for tool in dpkg apt-get cmake ctest; do
	cat >"$crossfakes/$tool" <<'EOF'
#!/bin/bash
echo "${0##*/} ${*//$TMPDIR\/tmp.*\/installed/WORK/installed}" >>"$STEPS/calls"
step=${0##*/}
[ "$step" = cmake ] && case $1 in --build) step=build ;; --install) step=install ;; *) step=configure ;; esac
[ "$step" = build ] && [ -f "$STEPS/build.status" ] && echo "wallpaper.cpp:12: error: conversion from 'long' changes value"
[ "$step" = ctest ] && [ -f "$STEPS/ctest.status" ] && echo "The following tests FAILED: 12 - place"
[ "$step" = ctest ] && echo "100% tests passed, 0 tests failed out of 81"
if [ "$step" = install ] && [ ! -f "$STEPS/install.status" ]; then
	mkdir -p "$4/bin" "$4/libexec/morvane-quelt" "$4/share/doc/morvane-quelt/examples"
	for p in bin/morvane bin/quelt libexec/morvane-quelt/quelt-place libexec/morvane-quelt/quelt-windows; do
		printf '\177ELF\002\001' >"$4/$p"
	done
	printf '#!/bin/sh\n' >"$4/share/doc/morvane-quelt/examples/centre-window"
	chmod +x "$4"/bin/* "$4"/libexec/morvane-quelt/* "$4"/share/doc/morvane-quelt/examples/*
fi
exit "$(cat "$STEPS/$step.status" 2>/dev/null || echo 0)"
EOF
done
# The i386 compiler makes of its source a program that ends with probe.status.
cat >"$crossfakes/i686-linux-gnu-gcc" <<'EOF'
#!/bin/bash
echo "${0##*/}" >>"$STEPS/calls"
printf '#!/bin/sh\nexit %s\n' "$(cat "$STEPS/probe.status" 2>/dev/null || echo 0)" >"$2" && chmod +x "$2"
EOF
for tool in objdump nm readelf; do
	printf '#!/bin/sh\n' >"$crossfakes/aarch64-linux-gnu-$tool"
	printf '#!/bin/sh\n' >"$crossfakes/i686-linux-gnu-$tool"
done
chmod +x "$crossfakes"/*
# case | architecture | the step that fails, and its status | the hardening test's SKIP lines
#   (\n between) | status | last line
feature="SKIP: quelt's AArch64 feature note has no BTI: some object linked in has none"
checked="ci: the arm64 hardening checked, and the test rejects each fault of its fixtures"
cross_cases="passes|arm64|||0|$checked
the hardening test skips the feature note|arm64|hardening 77|$feature|0|$checked
the hardening test skips more|arm64|hardening 77|$feature\nSKIP: quelt has no debug information: its compile flags are not checked|1|ci: FAILED: the arm64 binaries' hardening not all read: SKIP: quelt has no debug information: its compile flags are not checked
the hardening test ends 77 skipping nothing|arm64|hardening 77||1|ci: FAILED: the arm64 binaries' hardening (the test ended with status 77, no SKIP line)
the hardening test's own error|arm64|hardening 2||1|ci: FAILED: the arm64 binaries' hardening (the test ended with status 2)
apt-get fails|arm64|apt-get 100||1|ci: FAILED: the arm64 cross compiler and libraries could not be installed
dpkg fails|arm64|dpkg 2||1|ci: FAILED: the arm64 cross compiler and libraries could not be installed
cmake fails|arm64|configure 1||1|ci: FAILED: cmake could not set up the arm64 build
the build fails|arm64|build 2||1|ci: FAILED: the arm64 build
the installation fails|arm64|install 1||1|ci: FAILED: the arm64 build could not be installed
the hardening is not there|arm64|hardening 1||1|ci: FAILED: the arm64 binaries' hardening (the test ended with status 1)
the fixtures are not rejected|arm64|fixtures 1||1|ci: FAILED: the hardening test on arm64 programs built without each flag
i386 passes, its tests run|i386|||0|ci: the i386 tests passed in * s: 100% tests passed, 0 tests failed out of 81
i386, a kernel that runs no i386 program|i386|probe 1||0|ci: the i386 tests are built, not run: this kernel does not run i386 programs
i386, a narrowing|i386|build 2||1|ci: FAILED: the i386 build
i386, the tests fail|i386|ctest 8||1|ci: FAILED: the i386 tests
another architecture|armhf|||1|ci: FAILED: no cross build for 'armhf' here (arm64, i386)"
while IFS='|' read -r name arch failing skips want last; do
	STEPS=$scratch/cross/$name tmp=$scratch/cross/$name/tmp
	mkdir -p "$tmp"
	[ -z "$failing" ] || echo "${failing#* }" >"$STEPS/${failing%% *}.status"
	[ -z "$skips" ] || printf '%b\n' "$skips" >"$STEPS/hardening.skips"
	status=0
	env -i PATH="$crossfakes:/usr/bin:/bin" STEPS="$STEPS" TMPDIR="$tmp" \
		bash "$tree/.ci/cross-build" "$arch" </dev/null >"$STEPS/out" 2>&1 || status=$?
	label="cross-build, $name"
	[ "$status" = "$want" ] || fail "$label: status $status, not $want: $(tail -n 3 "$STEPS/out")"
	# (a glob: a time in it is *)
	# shellcheck disable=SC2053
	[[ $(tail -n 1 "$STEPS/out") == $last ]] || fail "$label: last line $(tail -n 1 "$STEPS/out"), not $last"
	[ -z "$(ls -A "$tmp")" ] || fail "$label: left in TMPDIR: $(ls -A "$tmp")"
	calls=$(cat "$STEPS/calls" 2>/dev/null)
	case $name in
	passes)
		install=$(grep '^apt-get install' <<<"$calls")
		[[ " $install " == *" g++-aarch64-linux-gnu "* && " $install " == *" libxcb1-dev:arm64 "* ]] ||
			fail "$label: not the cross compiler and libxcb1-dev:arm64: $install"
		# every -dev package for arm64, nothing else for it, nothing for this machine
		for p in ${install#apt-get install -y -q --no-install-recommends g++-aarch64-linux-gnu}; do
			[[ $p == *-dev:arm64 ]] || fail "$label: installs $p"
		done
		want_calls="dpkg --add-architecture arm64
apt-get update -q
$install
cmake -S $tree -B $tree/build-arm64 --toolchain $tree/cmake/aarch64-linux-gnu.cmake -DWERROR=ON -DBUILD_TESTING=OFF
cmake --build $tree/build-arm64 -j $(nproc)
cmake --install $tree/build-arm64 --prefix WORK/installed
hardening fortify bin/morvane bin/quelt libexec/morvane-quelt/quelt-place libexec/morvane-quelt/quelt-windows aarch64-linux-gnu-objdump aarch64-linux-gnu-nm aarch64-linux-gnu-readelf
fixtures --binutils aarch64-linux-gnu aarch64-linux-gnu-g++"
		[ "$calls" = "$want_calls" ] || fail "$label: ran"$'\n'"$calls"$'\n'"not"$'\n'"$want_calls"
		;;
	"i386 passes, its tests run" | "i386, a kernel that runs no i386 program")
		install=$(grep '^apt-get install' <<<"$calls")
		[[ " $install " == *" g++-i686-linux-gnu "* && " $install " == *" libxcb1-dev:i386 "* &&
			" $install " == *" libgtest-dev:i386 "* ]] ||
			fail "$label: not the cross compiler, libxcb1-dev:i386 and libgtest-dev:i386: $install"
		for p in ${install#apt-get install -y -q --no-install-recommends g++-i686-linux-gnu}; do
			[[ $p == *-dev:i386 || $p == libstdc++6:i386 || $p == libc6-dbg:i386 ]] || fail "$label: installs $p"
		done
		ran_tests="ctest --test-dir $tree/build-i386 --output-on-failure -j $(nproc)"$'\n' discovery=
		if [ "$name" != "i386 passes, its tests run" ]; then
			ran_tests= discovery=" -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST"
		fi
		want_calls="dpkg --add-architecture i386
apt-get update -q
$install
i686-linux-gnu-gcc
cmake -S $tree -B $tree/build-i386 --toolchain $tree/cmake/i686-linux-gnu.cmake -DWERROR=ON -DBUILD_TESTING=ON$discovery
cmake --build $tree/build-i386 -j $(nproc)
cmake --install $tree/build-i386 --prefix WORK/installed
hardening fortify bin/morvane bin/quelt libexec/morvane-quelt/quelt-place libexec/morvane-quelt/quelt-windows i686-linux-gnu-objdump i686-linux-gnu-nm i686-linux-gnu-readelf
fixtures --binutils i686-linux-gnu i686-linux-gnu-g++
$ran_tests"
		[ "$calls" = "${want_calls%$'\n'}" ] || fail "$label: ran"$'\n'"$calls"$'\n'"not"$'\n'"$want_calls"
		;;
	"i386, the tests fail")
		grep -q "The following tests FAILED" "$STEPS/out" || fail "$label: ctest's output not shown"
		;;
	"apt-get fails" | "dpkg fails" | "another architecture")
		grep -q '^cmake' <<<"$calls" && fail "$label: cmake ran"
		;;
	"the build fails")
		grep -q "error: conversion from 'long'" "$STEPS/out" || fail "$label: the compiler's error not shown"
		grep -q '^hardening' <<<"$calls" && fail "$label: the hardening test ran on no binaries"
		;;
	esac
done <<<"$cross_cases"

# --- in-fresh-root, with the steps' arguments that fresh-root gives it
# case | demo status | check status | the contributor's pass's status | apt-get status | locale
#   | status | steps run | last line
in_cases="all pass|0|0|0|0||0|demo check as-contributor|ci: .ci/as-contributor took
in French|0|0|0|0|fr_FR.UTF-8|0|demo check as-contributor|ci: .ci/as-contributor took
the demo fails|4|0|0|0||4|demo|ci: scripts/demo FAILED (status 4) after
the check fails|0|6|0|0||6|demo check|ci: scripts/check FAILED (status 6) after
the contributor's pass fails|0|0|1|0||1|demo check as-contributor|ci: .ci/as-contributor FAILED (status 1) after
apt-get fails|0|0|0|100||1||ci: FAILED: apt-get install git"
n=0
while IFS='|' read -r name demo check contributor apt locale want steps last; do
	n=$((n + 1))
	home="$scratch/in$n/home dir" STEPS=$scratch/in$n/steps tmp="$scratch/in$n/tmp é dir"
	intmp=$scratch/in$n/tmpdir  # the TMPDIR it is given; its own files must not stay there
	mkdir -p "$home" "$STEPS" "$intmp"
	echo "$demo" >"$STEPS/demo.status"
	echo "$check" >"$STEPS/check.status"
	echo "$contributor" >"$STEPS/as-contributor.status"
	echo "$apt" >"$STEPS/apt.status"
	args=("$commit" "$scratch/commit.bundle")
	[ -z "$locale" ] || args+=("$locale" "$tmp")
	status=0
	env -i HOME="$home" PATH="$fakes:/usr/bin:/bin" CI=true STEPS="$STEPS" TMPDIR="$intmp" \
		bash "$top/.ci/in-fresh-root" "${args[@]}" </dev/null >"$STEPS/out" 2>&1 || status=$?
	[ -z "$(ls -A "$intmp")" ] || fail "in-fresh-root, $name: left in TMPDIR: $(ls -A "$intmp")"
	[ "$status" = "$want" ] || fail "in-fresh-root, $name: status $status, not $want: $(tail -n 3 "$STEPS/out")"
	grep -q "^$last" <(tail -n 1 "$STEPS/out") ||
		fail "in-fresh-root, $name: last line $(tail -n 1 "$STEPS/out"), not $last..."
	clone="$home/ci é/morvane quelt"
	if [ -n "$locale" ]; then
		want_env="LANG=$locale TMPDIR=$tmp CI=true" packages="git locales"
		[ -d "$tmp" ] || fail "in-fresh-root, $name: no TMPDIR $tmp made"
		[ "$(cat "$STEPS/localedef.log" 2>/dev/null)" = \
			"-i fr_FR -c -f UTF-8 -A /usr/share/locale/locale.alias fr_FR.UTF-8" ] ||
			fail "in-fresh-root, $name: localedef ran as: $(cat "$STEPS/localedef.log" 2>/dev/null)"
	else
		want_env="LANG= TMPDIR=$intmp CI=true" packages=git
		[ ! -e "$STEPS/localedef.log" ] || fail "in-fresh-root, $name: localedef ran without a locale"
	fi
	want_apt='update -q'
	((apt)) || want_apt+=$'\n'"install -y -q --no-install-recommends $packages"
	[ "$(cat "$STEPS/apt.log")" = "$want_apt" ] ||
		fail "in-fresh-root, $name: apt-get ran as: $(cat "$STEPS/apt.log")"
	want_log=
	for step in $steps; do want_log+="$step $clone $want_env"$'\n'; done
	got_log=$(cat "$STEPS/steps.log" 2>/dev/null)
	[ "$got_log" = "${want_log%$'\n'}" ] ||
		fail "in-fresh-root, $name: the steps ran as:"$'\n'"$got_log"$'\n'"not as:"$'\n'"$want_log"
done <<<"$in_cases"

# --- as-contributor (any user), from a clone of a small repository with the real script;
# useradd, getent, chown and runuser are stand-ins, and id says root. The user's run (runuser)
# notes its arguments, the modes of its TMPDIR and of the folder that holds it and whether that
# TMPDIR was given to the user before; it leaves files in its TMPDIR and in the clone's build
# tree, and, as a case asks, fails or keeps the output of a skipped case as ctest does.
ctree=$scratch/contrib/tree
mkdir -p "$ctree/.ci" "$ctree/scripts"
cp "$top/.ci/as-contributor" "$ctree/.ci/"
cp "$top/scripts/skipped.sh" "$ctree/scripts/"
git -C "$ctree" init -q && git -C "$ctree" add . &&
	git -C "$ctree" -c user.name=ci -c user.email=ci@localhost commit -q -m fixture || exit 1
cfakes=$scratch/contrib/fakes
mkdir -p "$cfakes"
cat >"$cfakes/id" <<'EOF'
#!/bin/sh
echo "id $*" >>"$STEPS/calls"
[ "$1" = -u ] && { echo "${FAKE_UID:-0}"; exit 0; }
[ ! -e "$STEPS/no-user" ]
EOF
cat >"$cfakes/getent" <<'EOF'
#!/bin/sh
echo "contributor:x:1000:1000::$STEPS/home dir:/bin/bash"
EOF
# shellcheck disable=SC2016
for tool in useradd chown; do
	printf '#!/bin/sh\necho "%s $*" >>"$STEPS/calls"\n' "$tool" >"$cfakes/$tool"
done
cat >"$cfakes/runuser" <<'EOF'
#!/bin/bash
echo "runuser $*" >>"$STEPS/calls"
for a in "$@"; do [[ $a == TMPDIR=* ]] && tmp=${a#TMPDIR=}; done
clone=${!#}
echo "$(stat -c %a "$tmp") $(stat -c %a "${tmp%/*}")" >"$STEPS/modes"
grep -qxF "chown contributor: $tmp" "$STEPS/calls" && echo given >"$STEPS/given"
: >"$tmp/leftover"
mkdir -p "$clone/build/Testing/Temporary"
if [ -e "$STEPS/skip" ]; then
	printf '%s\n' "1/1 Testing: hardening" "Output:" "----" \
		"SKIP: no debug information, so nothing shows quelt's stack protector" "<end of output>" \
		>"$clone/build/Testing/Temporary/LastTest.log"
	printf '%s\n' "The following tests did not run:" $'\t  1 - hardening (Skipped)'
fi
[ -e "$STEPS/fail" ] && { echo "1 tests failed out of 60"; exit 8; }
echo "100% tests passed, 0 tests failed out of 60"
EOF
chmod +x "$cfakes"/*
language='LANG=fr_FR.UTF-8 LANGUAGE=fr:en LC_TIME=C.UTF-8'
# case | what the stand-ins do | environment | status | last line
contributor_cases="passes||$language|0|ci: the tests as contributor passed
the user is made|no-user||0|ci: the tests as contributor passed
a case is skipped|skip||0|ci: the tests as contributor passed
the tests fail|fail||1|ci: FAILED: the tests as contributor
not root||FAKE_UID=1000|1|ci: FAILED: the tests as contributor need root (useradd, runuser)"
n=0
while IFS='|' read -r name does env want last; do
	n=$((n + 1))
	STEPS=$scratch/contrib/$n tmp="$scratch/contrib/$n/tmp é"
	home="$STEPS/home dir"
	mkdir -p "$home" "$tmp" "$STEPS/clones"
	chmod 755 "$home"
	[ -z "$does" ] || : >"$STEPS/$does"
	git clone -q "$ctree" "$STEPS/clones/tree" || exit 1
	label="as-contributor, $name"
	status=0
	# shellcheck disable=SC2086
	env -i PATH="$cfakes:/usr/bin:/bin" STEPS="$STEPS" TMPDIR="$tmp" $env \
		bash "$STEPS/clones/tree/.ci/as-contributor" </dev/null >"$STEPS/out" 2>&1 || status=$?
	[ "$status" = "$want" ] || fail "$label: status $status, not $want: $(tail -n 3 "$STEPS/out")"
	[ "$(tail -n 1 "$STEPS/out")" = "$last" ] || fail "$label: last line $(tail -n 1 "$STEPS/out"), not $last"
	# whatever the outcome: nothing left in the TMPDIR it was given, nor a clone in the home
	[ -z "$(ls -A "$tmp")" ] || fail "$label: left in TMPDIR: $(ls -A "$tmp")"
	[ -z "$(ls -A "$home")" ] || fail "$label: left in the user's home: $(ls -A "$home")"
	[ "$name" = "not root" ] && continue
	[ "$(stat -c %a "$home")" = 700 ] || fail "$label: the user's home is $(stat -c %a "$home")"
	run=$(grep '^runuser ' "$STEPS/calls")
	[[ $run == "runuser -u contributor -- env -i HOME=$home TMPDIR=$tmp/as-contributor."*"/contributor PATH="* ]] ||
		fail "$label: not run as contributor with its home and a TMPDIR of its own in the run's folder: $run"
	[[ $run == *" cmake -S . -B build -DWERROR=ON "* ]] || fail "$label: not built with -DWERROR=ON: $run"
	# the TMPDIR the user's, for it alone, in a folder the user can go through
	[ "$(cat "$STEPS/given" 2>/dev/null)" = given ] || fail "$label: its TMPDIR not given to contributor"
	read -r mode parent <"$STEPS/modes"
	[ "$mode" = 700 ] || fail "$label: its TMPDIR is $mode, not 700"
	[ "$((8#$parent & 1))" = 1 ] || fail "$label: the run's folder, $parent, closed to the user"
	case $name in
	passes)
		# the run's language, each variable of it (in the C locale cpack fails on a TMPDIR that is not ASCII)
		for v in $language; do
			[[ $run == *" $v "* ]] || fail "$label: the user's run lost $v: $run"
		done
		grep -q '^useradd' "$STEPS/calls" && fail "$label: useradd ran for a user that exists"
		;;
	"the user is made")
		grep -qx 'useradd -m contributor' "$STEPS/calls" || fail "$label: not made with useradd -m"
		;;
	"a case is skipped")
		grep -qxF "  hardening (tests as contributor): no debug information, so nothing shows quelt's stack protector" \
			"$STEPS/out" || fail "$label: the skipped case not named with its reason:"$'\n'"$(cat "$STEPS/out")"
		;;
	esac
done <<<"$contributor_cases"

# --- .ci/run: the fresh roots as root under CI=true, the test command anywhere else
runner=$scratch/runner
mkdir -p "$runner/.ci" "$runner/scripts" "$scratch/uid"
cp "$top/.ci/run" "$runner/.ci/"
printf '#!/bin/sh\necho fresh-root\n' >"$runner/.ci/fresh-root"
printf '#!/bin/sh\necho check\n' >"$runner/scripts/check"
printf '#!/bin/sh\necho "$FAKE_UID"\n' >"$scratch/uid/id"
chmod +x "$runner/.ci/fresh-root" "$runner/scripts/check" "$scratch/uid/id"
# CI | user id | what runs
while IFS='|' read -r ci uid want; do
	got=$(env -i PATH="$scratch/uid:/usr/bin:/bin" FAKE_UID="$uid" ${ci:+CI="$ci"} \
		bash "$runner/.ci/run" </dev/null 2>&1)
	[ "$got" = "$want" ] || fail ".ci/run with CI=$ci as user $uid: ran $got, not $want"
done <<<"true|0|fresh-root
true|1000|check
|0|check
false|0|check"

if [ "$(id -u)" -ne 0 ]; then
	((failures)) && exit 1
	echo "in-fresh-root as expected; fresh-root skipped: it needs root (namespaces, mounts)"
	exit 77
fi
# Its namespaces make / private, which only a / that is a mount point can be: not in a plain
# chroot (as sbuild, schroot and pbuilder build in), nor where the machine withholds namespaces.
if ! why=$(unshare --mount --propagation private true 2>&1); then
	((failures)) && exit 1
	awk '$5 == "/" { found = 1 } END { exit !found }' /proc/self/mountinfo ||
		why="/ is not a mount point (a plain chroot): $why"
	echo "in-fresh-root as expected"
	echo "SKIP: fresh-root's cases: its namespaces cannot be made here: $why"
	exit 77
fi

# --- fresh-root, with the real unshare and mounts
french='fr_FR.UTF-8|/tmp/répertoire temporaire|'
want_env="/usr/bin/env -i HOME=/root TERM=dumb CI=true PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# case | Debian 12's action | Debian 13's | debootstrap fails (or, for a signal, hangs) for
#   | signal | status | roots made | the result lines (Debian 12's, Debian 13's)
root_cases="both pass|exit 0|exit 0|||0|bookworm trixie|Debian 12: passed in|Debian 13: passed in
Debian 12 fails|exit 3|exit 0|||3|bookworm trixie|Debian 12: FAILED (status 3) in|Debian 13: passed in
Debian 13 fails|exit 0|exit 5|||5|bookworm trixie|Debian 12: passed in|Debian 13: FAILED (status 5) in
both fail|exit 7|exit 5|||7|bookworm trixie|Debian 12: FAILED (status 7) in|Debian 13: FAILED (status 5) in
debootstrap fails|exit 0|exit 0|bookworm||1|bookworm trixie|Debian 12: FAILED (status 1) in|Debian 13: passed in
SIGINT while running|hang|exit 0||INT|130|bookworm||
SIGTERM while running|hang|exit 0||TERM|143|bookworm||
SIGTERM while building a root|exit 0|exit 0|trixie|TERM|143|bookworm trixie|Debian 12: passed in|"
set -m  # each run in a process group of its own, with SIGINT not ignored as in a background job
n=0
while IFS='|' read -r name bookworm trixie broken signal want made line12 line13; do
	n=$((n + 1))
	STEPS=$scratch/root$n/steps roots="$scratch/root$n/roots dir é"
	mkdir -p "$STEPS" "$roots"
	echo "$bookworm" >"$STEPS/bookworm.action"
	echo "$trixie" >"$STEPS/trixie.action"
	[ -z "$broken" ] || echo "$broken" >"$STEPS/debootstrap.$([ -n "$signal" ] && echo hang || echo fail)"
	PATH="$fakes:$PATH" STEPS=$STEPS TOKEN=$token FRESH_ROOT_DIR=$roots \
		COMMITTED=$scratch/in-fresh-root.committed "$repo/.ci/fresh-root" </dev/null >"$STEPS/out" 2>&1 &
	pid=$!
	if [ -n "$signal" ]; then
		hung=${broken:-bookworm}
		for _ in $(seq 200); do
			[ -e "$STEPS/$hung.started" ] && break
			sleep 0.1
		done
		[ -e "$STEPS/$hung.started" ] || fail "fresh-root, $name: $hung's step did not start"
		kill -"$signal" "$pid"
		# At once: well before the stand-in's 600 s.
		for _ in $(seq 100); do
			kill -0 "$pid" 2>/dev/null || break
			sleep 0.1
		done
		if kill -0 "$pid" 2>/dev/null; then
			fail "fresh-root, $name: still running 10 s after SIG$signal"
			kill -KILL -- -"$pid" 2>/dev/null
		fi
	fi
	status=0
	wait "$pid" || status=$?
	out=$(cat "$STEPS/out")
	[ "$status" = "$want" ] || fail "fresh-root, $name: status $status, not $want:"$'\n'"$out"
	[ "$(echo $(cat "$STEPS/debootstrap.log"))" = "$made" ] ||
		fail "fresh-root, $name: roots made for $(echo $(cat "$STEPS/debootstrap.log")), not $made"
	if [ -n "$line12" ]; then
		grep -q "^ci: $line12" <<<"$out" || fail "fresh-root, $name: no line 'ci: $line12 ...'"
		[ -z "$line13" ] || grep -q "^ci: $line13" <<<"$out" ||
			fail "fresh-root, $name: no line 'ci: $line13 ...'"
	fi
	# a debootstrap that fails is said with its last error
	if [ "$name" = "debootstrap fails" ]; then
		grep -q "^ci: FAILED: debootstrap could not build a Debian 12 root from .*: E: no bookworm here$" <<<"$out" ||
			fail "fresh-root, $name: no line that says why: $(grep FAILED <<<"$out")"
	fi
	result="FAILED (status $want)"
	((want)) || result=passed
	grep -q "^ci: removed the fresh roots; $result in" <(tail -n 1 <<<"$out") ||
		fail "fresh-root, $name: last line $(tail -n 1 <<<"$out")"
	# What each root's steps saw: their arguments, the root, /proc, /sys and /dev mounted, the
	# commit's files, and no other root beside theirs.
	for release in $made; do
		[ -e "$STEPS/$release.args" ] || continue
		want_args="$commit|/commit.bundle|"
		[ "$release" = trixie ] && want_args+="${french}arm64 i386|"
		[ "$(cat "$STEPS/$release.args")" = "$want_args" ] ||
			fail "fresh-root, $name: $release's steps got $(cat "$STEPS/$release.args")"
		[ "$(cat "$STEPS/$release.mounts")" = "/ /dev /proc /sys " ] ||
			fail "fresh-root, $name: $release's steps saw mounted in the root: $(cat "$STEPS/$release.mounts")"
		[ "$(cat "$STEPS/$release.env")" = "$want_env" ] ||
			fail "fresh-root, $name: $release's steps ran in: $(cat "$STEPS/$release.env")"
		[ "$(cat "$STEPS/$release.given")" = given ] ||
			fail "fresh-root, $name: $release's root had no bundle or not the commit's in-fresh-root"
		[ "$(cat "$STEPS/$release.roots")" = "$release " ] ||
			fail "fresh-root, $name: beside $release's root: $(cat "$STEPS/$release.roots")"
	done
	[ -z "$(ls -A "$roots")" ] || fail "fresh-root, $name: left behind: $(ls -A "$roots")"
	[ -z "$(mounts_under "$roots")" ] || fail "fresh-root, $name: still mounted: $(mounts_under "$roots")"
	left=$(alive)
	if [ -n "$left" ]; then
		fail "fresh-root, $name: the root's steps still run: $left"
		kill -KILL $left 2>/dev/null
	fi
done <<<"$root_cases"

# The mirror debootstrap is given: the first Debian archive of this machine's apt sources that is
# not the security archive, bookworm's before another release's, with each format's options and
# disabled or source-only entries. Each case's sources are bind-mounted on /etc/apt in a mount
# namespace of the test's own; debootstrap fails at once, and the line that names the mirror counts.
# case | sources.list | sources.list.d/ci.list | sources.list.d/ci.sources (\n between lines) | mirror
mirror_cases="the security archive listed first|deb http://security.example/debian-security bookworm-security main||Types: deb\nURIs: http://main.example/debian\nSuites: trixie\nComponents: main|http://main.example/debian
bookworm's before another release's|deb http://other.example/debian trixie main|deb http://bookworm.example/debian bookworm main||http://bookworm.example/debian
options in brackets|deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://options.example/debian bookworm main|||http://options.example/debian
a disabled source|||Types: deb\nURIs: http://off.example/debian\nSuites: bookworm\nEnabled: no\n\nTypes: deb\nURIs: http://on.example/debian\nSuites: bookworm|http://on.example/debian
source packages only|||Types: deb-src\nURIs: http://src.example/debian\nSuites: bookworm\n\nTypes: deb\nURIs: http://bin.example/debian\nSuites: bookworm|http://bin.example/debian
no Debian archive but the security one|deb http://security.example/debian-security bookworm-security main|||none"
n=0
while IFS='|' read -r name list dotlist sources want; do
	n=$((n + 1))
	apt=$scratch/apt$n STEPS=$scratch/apt$n/steps
	mkdir -p "$apt/etc/sources.list.d" "$STEPS"
	[ -z "$list" ] || printf '%b\n' "$list" >"$apt/etc/sources.list"
	[ -z "$dotlist" ] || printf '%b\n' "$dotlist" >"$apt/etc/sources.list.d/ci.list"
	[ -z "$sources" ] || printf '%b\n' "$sources" >"$apt/etc/sources.list.d/ci.sources"
	printf 'bookworm\ntrixie\n' >"$STEPS/debootstrap.fail"
	status=0
	# shellcheck disable=SC2016
	PATH="$fakes:$PATH" STEPS=$STEPS TOKEN=$token FRESH_ROOT_DIR=$apt \
		unshare --mount bash -c 'mount --bind "$1" /etc/apt && exec "$2"' mirror "$apt/etc" \
		"$repo/.ci/fresh-root" </dev/null >"$STEPS/out" 2>&1 || status=$?
	if [ "$want" = none ]; then  # nothing to build from: a failure before any root
		[ "$status" = 1 ] && grep -q '^ci: FAILED: no Debian archive named' "$STEPS/out" && [ ! -e "$STEPS/debootstrap.log" ] ||
			fail "fresh-root, $name: status $status: $(cat "$STEPS/out")"
		continue
	fi
	grep -qF "ci: debootstrap --variant=minbase bookworm from $want into " "$STEPS/out" ||
		fail "fresh-root, $name: not debootstrap from $want: $(grep -m 1 -e debootstrap -e FAILED "$STEPS/out")"
done <<<"$mirror_cases"

((failures)) && exit 1
echo "CI's steps as expected"
