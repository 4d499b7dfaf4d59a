#!/usr/bin/env bash
# The hardening test on fixtures: a two-unit program built as the project's are (every hardening
# flag, debug information, the units named "./..."), which it must pass, and the same program
# with one flag missing or undone by a later one, which it must reject with the line that names
# the fault, and no other: a unit without stack clash probes, a unit built -fPIC instead of
# -fPIE, no stack protector at all, a stack protector or control-flow protection (x86's
# -fcf-protection, arm64's -mbranch-protection) undone in one unit. Each is built with the
# compiler and flags given, for their target; the hardening test reads it with the objdump, nm
# and readelf on PATH, or with TRIPLET-objdump, TRIPLET-nm and TRIPLET-readelf (another
# architecture's binutils) for --binutils TRIPLET.
# Usage: hardening_fixtures_test.sh [--binutils TRIPLET] CXX [FLAG...]
#   CXX: GCC, which keeps the flags in the debug information.
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"
triplet=
if [ "${1:-}" = --binutils ]; then
	triplet=$2
	shift 2
fi
cxx=("$@")

if [ -n "$triplet" ]; then
	mkdir "$scratch/bin"
	for tool in objdump nm readelf; do
		ln -s "$(command -v "$triplet-$tool")" "$scratch/bin/$tool" || die "no $triplet-$tool"
	done
	PATH=$scratch/bin:$PATH
fi

if ! "${cxx[@]}" --version 2>/dev/null | grep -q 'Free Software Foundation'; then
	echo "SKIP: ${cxx[0]} is not GCC, which alone keeps its flags in the debug information"
	exit 77
fi
# The target's control-flow protection: the flag the build gives, and the one that undoes it.
macros=$("${cxx[@]}" -dM -E -x c++ - </dev/null)
case $macros in
*"#define __x86_64__ "* | *"#define __i386__ "*) cf=-fcf-protection=full undo=-fcf-protection=none ;;
*"#define __aarch64__ "*) cf=-mbranch-protection=standard undo=-mbranch-protection=none ;;
*) cf='' undo='' ;;
esac

# The fixture: morvane to the hardening test (it must call __printf_chk and guard a function
# with the stack protector); main in one unit, other in the other, each with an array that the
# protector guards, so that one unit without it leaves only its flags to show.
cat >"$scratch/main.cpp" <<'EOF'
#include <cstdio>
int other(const char *);
int main(int argc, char **argv) {
  char name[32];
  std::snprintf(name, sizeof name, "%s:%d", argv[argc - 1], argc);
  return other(name);
}
EOF
cat >"$scratch/other.cpp" <<'EOF'
#include <cstdio>
int other(const char *s) {
  char line[64];
  std::snprintf(line, sizeof line, "%s-%d", s, 3);
  std::printf("%s %d\n", line, 2);
  return 0;
}
EOF
hardened=(-O2 -g -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fPIE ${cf:+"$cf"})

# edited EDIT...: the hardened flags with each EDIT made: -FLAG takes FLAG out, +FLAG adds it last.
edited() {
	local flags=("${hardened[@]}") edit kept=() f
	for edit in "$@"; do
		case $edit in
		-*)
			for f in "${flags[@]}"; do [ "$f" = "${edit#-}" ] || kept+=("$f"); done
			flags=("${kept[@]}") kept=()
			;;
		+*) flags+=("${edit#+}") ;;
		esac
	done
	printf '%s\n' "${flags[@]}"
}

# case | edits of both units' flags | edits of other.cpp's | status | the lines it must print
# (FAIL lines: those and no others), \n between them. CF and UNDO are the target's.
cases="hardened|||0|morvane: hardened (2 compilation units checked)
a unit without stack clash probes||--fstack-clash-protection|1|FAIL: morvane: ./other.cpp was compiled without -fstack-clash-protection
a unit whose stack clash probes are undone||+-fno-stack-clash-protection|1|FAIL: morvane: ./other.cpp was compiled with -fno-stack-clash-protection, not -fstack-clash-protection
a unit built -fPIC instead of -fPIE||--fPIE +-fPIC|1|FAIL: morvane: ./other.cpp was compiled with -fPIC, not -fPIE
a unit built -fPIC after -fPIE||+-fPIC|1|FAIL: morvane: ./other.cpp was compiled with -fPIC, not -fPIE
no stack protector at all|--fstack-protector-strong||1|FAIL: morvane: no stack protector (__stack_chk_fail not called)\nFAIL: morvane: ./main.cpp was compiled without -fstack-protector-strong\nFAIL: morvane: ./other.cpp was compiled without -fstack-protector-strong
a unit whose stack protector is undone||+-fno-stack-protector|1|FAIL: morvane: ./other.cpp was compiled with -fno-stack-protector, not -fstack-protector-strong
a unit whose control-flow protection is undone||+UNDO|1|FAIL: morvane: ./other.cpp was compiled with UNDO, not CF"
n=0
while IFS='|' read -r name both unit want lines; do
	n=$((n + 1))
	label="hardening of a fixture, $name"
	if [[ "$unit" == *UNDO* ]] && [ -z "$undo" ]; then
		echo "SKIP: $label: the target has no control-flow protection to undo"
		continue
	fi
	unit=${unit//UNDO/$undo} lines=${lines//UNDO/$undo}
	lines=${lines//CF/$cf}
	dir=$scratch/$n
	mkdir -p "$dir"
	# shellcheck disable=SC2086
	mapfile -t main_flags < <(edited $both)
	# shellcheck disable=SC2086
	mapfile -t other_flags < <(edited $both $unit)
	# The units named as the project's build names its own, from the top of the tree.
	if ! "${cxx[@]}" "${main_flags[@]}" "-ffile-prefix-map=$scratch=." -c "$scratch/main.cpp" \
		-o "$dir/main.o" || ! "${cxx[@]}" "${other_flags[@]}" "-ffile-prefix-map=$scratch=." \
		-c "$scratch/other.cpp" -o "$dir/other.o" ||
		! "${cxx[@]}" -pie -Wl,-z,relro,-z,now "$dir/main.o" "$dir/other.o" -o "$dir/morvane"; then
		fail "$label: the fixture could not be built"
		continue
	fi
	status=0
	out=$(bash "$top/tests/hardening_test.sh" fortify "$dir/morvane" 2>&1) || status=$?
	# 77 where the hardened fixture's feature note lacks what the start files lack (arm64).
	[ "$status" = "$want" ] || { [ "$want" = 0 ] && [ "$status" = 77 ]; } ||
		fail "$label: status $status, not $want:"$'\n'"$out"
	want_fails=$(printf '%b\n' "$lines" | grep '^FAIL' | sort)
	got_fails=$(grep '^FAIL' <<<"$out" | sort)
	[ "$got_fails" = "$want_fails" ] ||
		fail "$label: the hardening test said"$'\n'"$out"$'\n'"not"$'\n'"$(printf '%b' "$lines")"
	[ "$want" != 0 ] || grep -qxF "$lines" <<<"$out" || fail "$label: not '$lines':"$'\n'"$out"
done <<<"$cases"

finish "the hardening test rejects each fault of the fixtures"
