#!/usr/bin/env bash
# The test support's emulation probes against what the kernel itself says of each program: a
# program that no enabled binfmt_misc entry claims runs natively (the kernel loads it itself),
# and one that an entry claims runs under that entry's emulator. Where binfmt_misc cannot be read
# (a chroot without it mounted), a program built for the kernel's own architecture
# (/proc/sys/kernel/arch) runs natively; otherwise nothing tells, and the cases are skipped.
# Natively, every probe must say so: no emulator, a time scale of 1 (without TEST_TIME_SCALE),
# every program's /proc/PID/exe readable; under an emulator, the emulator and 10. Probed: the C++
# support (PROBE prints what it says), the shell tests' time_scale (support/shell/emulation.sh),
# under a bash started by another name too (a link with a blank in its path), and the scale that
# CMake gave the time limits (CMAKE_SCALE, with the TEST_TIME_SCALE it was configured under).
# Usage: support_emulation_test.sh PROBE CMAKE_SCALE [CONFIGURED_TEST_TIME_SCALE]
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"
probe=$1 cmake_scale=$2 configured=${3:-}

# bytes FILE OFFSET COUNT: COUNT bytes of FILE from OFFSET, in hex, no blanks.
bytes() { od -An -v -tx1 -j "$2" -N "$3" "$1" 2>/dev/null | tr -d ' \n'; }

# how_run FILE: "native", "emulated" or "unknown", as the kernel runs FILE.
how_run() {
	local file=$1 entry magic mask offset head i claimed=
	if [ -r /proc/sys/fs/binfmt_misc/status ]; then
		if [ "$(cat /proc/sys/fs/binfmt_misc/status)" = enabled ]; then
			for entry in /proc/sys/fs/binfmt_misc/*; do
				case ${entry##*/} in register | status) continue ;; esac
				[ "$(head -n 1 "$entry" 2>/dev/null)" = enabled ] || continue
				magic=$(sed -n 's/^magic //p' "$entry") mask=$(sed -n 's/^mask //p' "$entry")
				offset=$(sed -n 's/^offset //p' "$entry")
				[ -n "$magic" ] || continue  # by file name extension: not an ELF program's
				head=$(bytes "$file" "${offset:-0}" $((${#magic} / 2)))
				[ ${#head} = ${#magic} ] || continue
				[ -n "$mask" ] || mask=$(printf 'f%.0s' $(seq ${#magic}))
				claimed=$entry
				for ((i = 0; i < ${#magic}; i += 2)); do
					if (((0x${head:i:2} & 0x${mask:i:2}) != (0x${magic:i:2} & 0x${mask:i:2}))); then
						claimed=
						break
					fi
				done
				[ -z "$claimed" ] || break
			done
		fi
		if [ -n "$claimed" ]; then echo emulated; else echo native; fi
		return
	fi
	# The ELF machine (e_machine, little- or big-endian) against the kernel's architecture.
	local arch machine
	arch=$(cat /proc/sys/kernel/arch 2>/dev/null) || { echo unknown; return; }
	case $(bytes "$file" 5 1) in
	01) machine=$(bytes "$file" 18 2) machine=${machine:2:2}${machine:0:2} ;;
	*) machine=$(bytes "$file" 18 2) ;;
	esac
	case $arch:$machine in
	x86_64:003e | x86_64:0003 | i?86:0003 | aarch64:00b7 | s390x:0016 | ppc64le:0015 | riscv64:00f3)
		echo native
		;;
	*) echo unknown ;;
	esac
}

# expect WHAT HOW SCALE EMULATOR PROGRAMS: what a probe said (its time scale, its emulator, why
# programs' exe cannot be read) for a program that runs HOW.
expect() {
	case $2 in
	native)
		[ "$3" = 1 ] || fail "$1: a time scale of $3 on a native run (limits stretched for nothing)"
		[ -z "$4" ] || fail "$1: a native run taken for one under the emulator $4"
		[ -z "$5" ] || fail "$1: a native run said to hide programs' exe (cases skipped): $5"
		;;
	emulated)
		[ "$3" = 10 ] || fail "$1: a time scale of $3 under an emulator, not 10"
		[ -n "$4" ] || fail "$1: a run under an emulator taken for a native one"
		;;
	esac
}

ran=0
bash_file=$(readlink -f "$BASH")
for file in "$probe" "$bash_file" /bin/sh; do
	how=$(how_run "$(readlink -f "$file")")
	if [ "$how" = unknown ]; then
		echo "SKIP: how $file runs: no binfmt_misc here, and /proc/sys/kernel/arch does not say"
		continue
	fi
	ran=$((ran + 1))
	case $file in
	"$probe")
		out=$(env -u TEST_TIME_SCALE "$probe") || fail "the probe failed: $out"
		expect "the C++ support ($how)" "$how" "$(sed -n 's/^scale: //p' <<<"$out")" \
			"$(sed -n 's/^emulator: //p' <<<"$out")" "$(sed -n "s/^programs' exe: //p" <<<"$out")"
		;;
	"$bash_file")
		# The bash that runs the shell tests, by its own path and by a link to it.
		mkdir -p "$scratch/a dir"
		ln -s "$bash_file" "$scratch/a dir/bash"
		for shell in "$bash_file" "$scratch/a dir/bash"; do
			# shellcheck disable=SC2016
			scale=$(env -u TEST_TIME_SCALE "$shell" -c 'source "$1"; time_scale' probe \
				"$top/tests/support/shell/emulation.sh")
			emulated=
			[ "$scale" = 1 ] || emulated="(by the scale)"
			expect "the shell tests' time_scale under $shell ($how)" "$how" "$scale" "$emulated" ""
		done
		;;
	/bin/sh)
		# CMake's rule reads the shell that it runs; a TEST_TIME_SCALE then set is kept as given.
		if [[ $configured =~ ^[1-9][0-9]*$ ]]; then
			[ "$cmake_scale" = "$configured" ] ||
				fail "CMake's time scale: $cmake_scale, not the TEST_TIME_SCALE=$configured it was configured with"
		else
			emulated=
			[ "$cmake_scale" = 1 ] || emulated="(by the scale)"
			expect "CMake's time scale ($how)" "$how" "$cmake_scale" "$emulated" ""
		fi
		;;
	esac
done

((failures)) && exit 1
((ran)) || exit 77
finish "the emulation probes agree with the kernel on $ran programs"
