#!/usr/bin/env bash
# Both programs and the package's helpers carry the hardening of a distribution's build, read from
# the binaries themselves:
# a position-independent executable, RELRO with BIND_NOW, fortified libc calls, the stack
# protector, and the control-flow protection that Debian gives the binary's architecture (x86's
# endbr landing pads, arm64's branch protection, none elsewhere); with debug information, also
# the compile flags that leave no other mark (stack clash probes) on every one of the program's
# own compilation units, each flag as the compiler went by it: the last of its kind, since a
# later one (-fno-stack-protector, -fPIC, -mbranch-protection=none) undoes an earlier.
# Usage: hardening_test.sh fortify|nofortify PROGRAM...
#   nofortify: the build has no fortification to show (Debug at -O0, the sanitizer build).
# Exits 77 (skipped) when nothing failed but a binary without symbols or debug information (a
# Release build, a packaged binary) left something unchecked.
set -u
# readelf, objdump and nm speak the user's language; what is read here is their English.
export LC_ALL=C
fortify=$1
shift
failures=0
unchecked=0
fail() {
	printf 'FAIL: %s\n' "$*"
	failures=$((failures + 1))
}

# What each program's own code calls that glibc fortifies, and whether it has a function that
# the strong stack protector guards. Every printf-family call becomes its __*_chk form whatever
# the sizes, so the plain names must be gone; memcpy and the like are rewritten only where the
# object's size is known, so their plain names prove nothing and are not looked at.
# morvane's linked-in C++ runtime (libstdc++.a, built without fortification) brings a plain
# sprintf of its own, from the demangler; that one is not ours. quelt has no local array or
# address-taken local, so the protector puts no check into it: its compile flags show it instead.
printf_family='printf fprintf sprintf snprintf vprintf vfprintf vsprintf vsnprintf dprintf asprintf'
# The package's two helpers link the C++ runtime statically too, as morvane does.
declare -A checked=([morvane]='__printf_chk' [quelt]='__printf_chk __fprintf_chk'
	[quelt-windows]='__printf_chk __fprintf_chk' [quelt-place]='__printf_chk __fprintf_chk')
declare -A plain_allowed=([morvane]='sprintf' [quelt]='' [quelt-windows]='sprintf'
	[quelt-place]='sprintf')
declare -A guarded=([morvane]=yes [quelt]=no [quelt-windows]=yes [quelt-place]=yes)

for program in "$@"; do
	name=$(basename "$program")
	before=$failures
	[ -n "${checked[$name]+set}" ] || { fail "$name: not a program this test knows"; continue; }
	header=$(readelf -hW "$program")
	machine=$(sed -n 's/^ *Machine: *//p' <<<"$header")
	# What the architecture's hardening gives: the instruction main begins with (an indirect
	# branch may land only on one), and the flags every compilation unit is built with, one line
	# per kind: "WANTED [AS GOOD...]|ALL FLAGS OF THE KIND" (globs). An executable's code is
	# built -fPIE: -fPIC code is a shared library's, -fno-pie code no PIE at all.
	unit_flags=(
		'-fstack-protector-strong -fstack-protector-all|-fstack-protector -fstack-protector-* -fno-stack-protector'
		'-fstack-clash-protection|-fstack-clash-protection -fno-stack-clash-protection'
		'-fPIE -fpie|-fPIE -fpie -fPIC -fpic -fno-PIE -fno-pie -fno-PIC -fno-pic')
	cf='-fcf-protection=full -fcf-protection|-fcf-protection -fcf-protection=*'
	case $machine in
	*X86-64*) landing='endbr64' unit_flags+=("$cf") ;;
	*80386*) landing='endbr32' unit_flags+=("$cf") ;;
	AArch64) landing='paciasp bti' unit_flags+=('-mbranch-protection=standard|-mbranch-protection=*') ;;
	*)
		landing=
		echo "SKIP: $name is built for $machine, where Debian gives no control-flow protection to check"
		unchecked=1
		;;
	esac
	dynamic=$(readelf -dW "$program")
	segments=$(readelf -lW "$program")
	imports=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
	imported() { grep -qx -- "$1" <<<"$imports"; }

	grep -Eq '^ *Type: +DYN ' <<<"$header" || fail "$name: not ET_DYN: $(grep Type: <<<"$header")"
	grep -Eq '\(FLAGS_1\) +Flags:.* PIE' <<<"$dynamic" || fail "$name: no DF_1_PIE in FLAGS_1"
	grep -Eq '\(FLAGS\) +.*BIND_NOW' <<<"$dynamic" || fail "$name: no BIND_NOW in FLAGS"
	grep -Eq '\(FLAGS_1\) +Flags:.* NOW' <<<"$dynamic" || fail "$name: no NOW in FLAGS_1"
	grep -q '^ *GNU_RELRO ' <<<"$segments" || fail "$name: no GNU_RELRO segment"

	if [ "$fortify" = fortify ]; then
		for f in ${checked[$name]}; do
			imported "$f" || fail "$name: does not call $f"
		done
		for f in $printf_family; do
			[[ " ${plain_allowed[$name]} " == *" $f "* ]] && continue
			imported "$f" && fail "$name: calls $f, not its fortified form"
		done
	fi
	if [ "${guarded[$name]}" = yes ]; then
		imported __stack_chk_fail || fail "$name: no stack protector (__stack_chk_fail not called)"
	fi

	# x86's endbr64 or endbr32; on arm64 paciasp (which is a landing pad too) where main saves
	# its return address, else bti. objdump is the binary's own (its cross form for another
	# architecture) or one that reads every architecture.
	if [ -n "$landing" ]; then
		first=$(objdump -d --no-show-raw-insn --disassemble=main "$program" 2>/dev/null |
			awk '/<main>:$/ { getline; print $2; exit }')
		if [ -z "$first" ] && [ -z "$(nm "$program" 2>/dev/null)" ]; then
			echo "SKIP: $name is stripped: where main begins is not known"
			unchecked=1
		elif [ -z "$first" ]; then
			echo "SKIP: this objdump cannot disassemble $machine: where main begins is not read"
			unchecked=1
		else
			[[ " $landing " == *" $first "* ]] ||
				fail "$name: main begins with '$first', not ${landing// / or }"
		fi
	fi
	# arm64: the GNU property note that lets the loader turn branch protection on. The linker
	# gives a feature only where every object linked in has it, the C runtime's start files too,
	# which some releases build without; the program's own units show their flags below.
	if [ "$machine" = AArch64 ]; then
		feature=$(readelf -nW "$program" | sed -n 's/.*Properties: *AArch64 feature: *//p')
		for f in BTI PAC; do
			[[ "$feature" == *"$f"* ]] && continue
			echo "SKIP: $name's AArch64 feature note has no $f: some object linked in has none"
			unchecked=1
		done
	fi

	# The compile flags, from the producer of each of the program's own compilation units (those
	# under the source tree, which the build names "./..."; the C++ runtime's are not ours).
	units=$(readelf --debug-dump=info "$program" 2>/dev/null | awk '
		/DW_TAG_compile_unit/ { if (name != "") print name "\t" producer; name = producer = "" }
		/DW_AT_producer/ { sub(/.*\): /, ""); producer = $0 }
		/DW_AT_name/ && name == "" { sub(/.*\): /, ""); name = $0 }
		END { if (name != "") print name "\t" producer }' | grep '^\./')
	if [ -z "$units" ]; then
		echo "SKIP: $name has no debug information: its compile flags are not checked"
		[ "${guarded[$name]}" = yes ] || echo "SKIP: so nothing shows $name's stack protector"
		unchecked=1
		continue
	fi
	while IFS=$'\t' read -r unit producer; do
		read -ra words <<<"$producer"
		for kind in "${unit_flags[@]}"; do
			read -ra wanted <<<"${kind%%|*}"
			read -ra all <<<"${kind#*|}"
			last=
			for word in "${words[@]}"; do
				for flag in "${all[@]}"; do
					# shellcheck disable=SC2053
					[[ $word == $flag ]] && last=$word
				done
			done
			if [ -z "$last" ]; then
				fail "$name: $unit was compiled without ${wanted[0]}"
			elif [[ " ${wanted[*]} " != *" $last "* ]]; then
				fail "$name: $unit was compiled with $last, not ${wanted[0]}"
			fi
		done
	done <<<"$units"
	((failures == before)) && echo "$name: hardened ($(wc -l <<<"$units") compilation units checked)"
done

((failures)) && exit 1
((unchecked)) && exit 77
exit 0
