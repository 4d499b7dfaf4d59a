#!/usr/bin/env bash
# cmake --install of a built tree: every file lands under the prefix, in its place, with DESTDIR
# in front when it is set, and nothing lands anywhere else. The systemd user unit names the
# installed morvane, and systemd-analyze verifies it where that morvane exists. The same from a
# source and a build tree whose paths hold blanks, into such a prefix.
# Usage: install_test.sh BUILD_DIR CONFIGURED_PREFIX
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"
build=$1 configured_prefix=$2

files='bin/morvane
bin/quelt
lib/systemd/user/morvane.service
libexec/morvane-quelt/quelt-place
libexec/morvane-quelt/quelt-windows
share/bash-completion/completions/morvane
share/bash-completion/completions/quelt
share/doc/morvane-quelt/changelog.gz
share/doc/morvane-quelt/copyright
share/doc/morvane-quelt/examples/centre-window
share/doc/morvane-quelt/examples/xinitrc
share/doc/morvane-quelt/examples/xsession.target
share/man/man1/morvane.1.gz
share/man/man1/quelt.1.gz
share/zsh/site-functions/_morvane
share/zsh/site-functions/_quelt'

# unit_word PATH: PATH as the unit's ExecStart names it: "%" doubled, in double quotes if it
# holds a blank (as a TMPDIR may).
unit_word() {
	local word=${1//%/%%}
	[[ $word == *[[:blank:]]* ]] && word="\"$word\""
	printf '%s' "$word"
}

# check NAME TREE PREFIX [INSTALLED [EXEC]]: TREE holds exactly the files above under PREFIX, and
# the unit runs the morvane under INSTALLED (the prefix as installed, PREFIX when not given or
# empty), named in ExecStart as EXEC (when not given, its path as unit_word writes it).
check() {
	local got want
	got=$(cd "$2" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
	want=$files
	# zsh's folder for packages under /usr, site-functions elsewhere
	[ "$3" = /usr ] && [ -z "${4:-}" ] && want=${want//site-functions/vendor-completions}
	want=$(sed "s|^|${3#/}/|" <<<"$want" | LC_ALL=C sort)
	if [ "$got" != "$want" ]; then
		fail "$1:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
	fi
	for f in bin/morvane bin/quelt libexec/morvane-quelt/quelt-windows \
		libexec/morvane-quelt/quelt-place; do
		[ -x "$2/$3/$f" ] || fail "$1: $f not executable"
	done
	# both completions run the helper installed beside them (none of these paths holds a quote)
	local helper=${4:-$3}/libexec/morvane-quelt/quelt-windows file
	for file in "$2/$3"/share/bash-completion/completions/quelt "$2/$3"/share/zsh/*/_quelt; do
		if ! grep -qF "local helper='$helper'" "$file"; then
			fail "$1: ${file#"$2/$3/"} runs $(grep -o 'local helper=.*' "$file")"
		fi
	done
	# and the centring example the helper installed with it
	file="$2/$3/share/doc/morvane-quelt/examples/centre-window"
	if ! grep -qxF "helper='${4:-$3}/libexec/morvane-quelt/quelt-place'" "$file"; then
		fail "$1: centre-window runs $(grep '^helper=' "$file")"
	fi
	local exec
	exec=$(grep '^ExecStart=' "$2/$3/lib/systemd/user/morvane.service")
	if [ "$exec" != "ExecStart=${5:-$(unit_word "${4:-$3}/bin/morvane")} %h/Pictures/walls 600" ]; then
		fail "$1: the unit has $exec"
	fi
}

# install DESTDIR ARGS...: runs cmake --install quietly (no DESTDIR when it is empty), and ends
# the test if that fails.
install() {
	local destdir=$1
	shift
	if ! (
		if [ -n "$destdir" ]; then export DESTDIR=$destdir; else unset DESTDIR; fi
		cmake --install "$build" "$@"
	) >"$scratch/log" 2>&1; then
		die "cmake --install $*"$'\n'"$(cat "$scratch/log")"
	fi
}

install "$scratch/a" --prefix /opt/mq
check 'DESTDIR and --prefix' "$scratch/a" /opt/mq
install "$scratch/d" --prefix /usr
check 'DESTDIR and --prefix /usr' "$scratch/d" /usr

# verify PREFIX: where the unit's morvane exists, the unit and the session target installed
# under PREFIX must pass systemd's checks (--user needs a runtime directory even when no user
# manager runs, as in a container).
runtime=${XDG_RUNTIME_DIR:-$scratch/runtime}
mkdir -p -m 700 "$runtime"
verify() {
	local out
	if ! out=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user verify \
		"$1/lib/systemd/user/morvane.service" \
		"$1/share/doc/morvane-quelt/examples/xsession.target" 2>&1) || [ -n "$out" ]; then
		fail "systemd-analyze --user verify under $1:"$'\n'"$out"
	fi
}

install '' --prefix "$scratch/b/usr"
check '--prefix alone' "$scratch/b" /usr "$scratch/b/usr"
verify "$scratch/b/usr"

# The configured prefix (say /usr/local) holds the bash completions too, although
# bash-completion itself names a folder under /usr.
install "$scratch/c"
check 'configured prefix' "$scratch/c" "$configured_prefix"

# A source tree (a link to this one: CMake keeps the path it is given) and a build tree whose
# paths hold blanks and a non-ASCII letter, installed into such a prefix, with DESTDIR (as cpack
# installs) and without, the second with ";" (which splits a CMake list) and "%" (which systemd
# expands) as well: no path may be split or changed on the way, and the unit quotes the morvane
# it names, its "%" doubled.
odd="$scratch/with space/m q é"
mkdir -p "$odd"
ln -s "$top" "$odd/source tree"
build="$odd/build tree"
if ! { cmake -S "$odd/source tree" -B "$build" -DBUILD_TESTING=OFF &&
	cmake --build "$build" -j 4 --target morvane quelt quelt-windows quelt-place manpages changelog; } >"$scratch/log" 2>&1; then
	die "the build in $odd"$'\n'"$(cat "$scratch/log")"
fi
install "$odd/dest dir" --prefix '/opt/m q é'
check 'blanks everywhere, DESTDIR and --prefix' "$odd/dest dir" '/opt/m q é' '' \
	'"/opt/m q é/bin/morvane"'
install '' --prefix "$odd/pre;fix 100%/usr"
check 'blanks, ";" and "%" in --prefix alone' "$odd/pre;fix 100%" /usr "$odd/pre;fix 100%/usr" \
	"\"$odd/pre;fix 100%%/usr/bin/morvane\""
verify "$odd/pre;fix 100%/usr"

finish "installed trees as expected"
