#!/usr/bin/env bash
# cpack -G DEB on a built tree: the package's control fields and files, then the package
# installed with dpkg into a scratch root, both programs started from there, and removed again.
# dpkg installs only as root; anyone else unpacks it there with dpkg-deb -x instead.
# Usage: package_test.sh BUILD_DIR VERSION [plain | sanitized]
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"
build=$1 version=$2 kind=${3:-plain}

# Under the strictest umask, which the install's folders would otherwise keep.
if ! (umask 077 && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out") \
	>"$scratch/log" 2>&1; then
	cat "$scratch/log"
	die "cpack -G DEB"
fi
arch=$(dpkg --print-architecture)
deb=$scratch/out/morvane-quelt_${version}_$arch.deb
[ -f "$deb" ] || die "no $deb; cpack made: $(ls "$scratch/out")"

# Control fields: each must match its pattern (extended regex, the whole value). The programs need
# libc6 and libxcb1 only, the centring helper also libxcb's RandR and Xinerama bindings; the
# sanitizers' runtime, in the sanitizer build, adds its own libraries.
lib='( \([^)]*\))?'
depends="libc6 \\(>= [0-9.]+\\), libxcb-randr0$lib, libxcb-xinerama0$lib, libxcb1$lib"
[ "$kind" = sanitized ] && depends="(.+, )?libc6 \\(>= [0-9.]+\\)(, .+)?, libxcb-randr0$lib(, .+)?, libxcb-xinerama0$lib(, .+)?, libxcb1$lib(, .+)?"
while IFS='|' read -r field pattern; do
	value=$(dpkg-deb -f "$deb" "$field")
	[[ $value =~ ^($pattern)$ ]] || fail "$field is '$value', want /$pattern/"
done <<FIELDS
Package|morvane-quelt
Version|$version
Architecture|$arch
Recommends|feh, bash-completion
Suggests|xdotool
Section|x11
Maintainer|[^<]+ <[^>]+@[^>]+>
Depends|$depends
FIELDS
# A synopsis and a long description that says what both programs do.
description=$(dpkg-deb -f "$deb" Description)
[[ $(head -n1 <<<"$description") =~ ^[a-z].{10,79}$ ]] || fail "synopsis: $(head -n1 <<<"$description")"
grep -q '^ morvane ' <<<"$description" || fail "the description does not describe morvane"
grep -q '^ quelt ' <<<"$description" || fail "the description does not describe quelt"

# The folders and files, their modes and owners: exactly these, nothing else.
got=$(LC_ALL=C dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort)
want=$(LC_ALL=C sort <<'FILES'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/systemd/
drwxr-xr-x root/root ./usr/lib/systemd/user/
drwxr-xr-x root/root ./usr/libexec/
drwxr-xr-x root/root ./usr/libexec/morvane-quelt/
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/morvane-quelt/
drwxr-xr-x root/root ./usr/share/doc/morvane-quelt/examples/
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
drwxr-xr-x root/root ./usr/share/zsh/
drwxr-xr-x root/root ./usr/share/zsh/vendor-completions/
-rwxr-xr-x root/root ./usr/bin/morvane
-rwxr-xr-x root/root ./usr/bin/quelt
-rwxr-xr-x root/root ./usr/libexec/morvane-quelt/quelt-windows
-rwxr-xr-x root/root ./usr/libexec/morvane-quelt/quelt-place
-rw-r--r-- root/root ./usr/lib/systemd/user/morvane.service
-rw-r--r-- root/root ./usr/share/doc/morvane-quelt/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/morvane-quelt/copyright
-rw-r--r-- root/root ./usr/share/doc/morvane-quelt/examples/centre-window
-rw-r--r-- root/root ./usr/share/doc/morvane-quelt/examples/xinitrc
-rw-r--r-- root/root ./usr/share/doc/morvane-quelt/examples/xsession.target
-rw-r--r-- root/root ./usr/share/man/man1/morvane.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/quelt.1.gz
-rw-r--r-- root/root ./usr/share/bash-completion/completions/morvane
-rw-r--r-- root/root ./usr/share/bash-completion/completions/quelt
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_morvane
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_quelt
FILES
)
[ "$got" = "$want" ] || fail "file list:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"

# lintian, as Debian's own profile and in the C locale (its tags are read here), has nothing to
# say: no error, no warning. Nothing of the user's lintian configuration counts. lintian cannot
# read its own unpacked copy under a path that is not ASCII (it encodes the path twice, and
# makes a folder of that name beside TMPDIR), so under such a TMPDIR it works in a folder of /tmp
# with a copy of the package.
if command -v lintian >/dev/null; then
	lab=$scratch/lintian lintian_deb=$deb
	if LC_ALL=C grep -q '[^ -~]' <<<"$scratch"; then
		lab=$(TMPDIR=/tmp mktemp -d) || exit 1
		at_exit 'rm -rf "$lab"'
		lintian_deb=$lab/${deb##*/}
		cp "$deb" "$lintian_deb"
	fi
	mkdir -p "$lab/tmp"
	TMPDIR=$lab/tmp LC_ALL=C lintian --no-cfg --no-user-dirs --profile debian \
		--fail-on error,warning "$lintian_deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err"
	status=$?
	[ "$status" -eq 0 ] && [ ! -s "$scratch/lintian.txt" ] ||
		fail "lintian (status $status):"$'\n'"$(cat "$scratch/lintian.txt" "$scratch/lintian.err")"
else
	fail "lintian not found (scripts/packages.sh installs it)"
fi
# The changelog is the release's: its latest entry is this version.
changelog_version=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/morvane-quelt/changelog.gz |
	gzip -dc | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] || fail "changelog.gz's latest entry is '$changelog_version', want $version"

# Installed into a scratch root (its dependencies are the host's, hence --force-depends).
root=$scratch/root
installed=false
[ "$(id -u)" -eq 0 ] && installed=true
if $installed; then
	mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
	touch "$root/var/lib/dpkg/status"
	dpkg=(dpkg --root="$root" --log=/dev/null --force-not-root)
	if ! "${dpkg[@]}" --force-depends -i "$deb" >"$scratch/log" 2>&1; then
		cat "$scratch/log"
		die "dpkg -i"
	fi
	[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' morvane-quelt)" = \
		'install ok installed' ] || fail "dpkg does not list the package as installed"
else
	# dpkg runs ldconfig and start-stop-daemon from root's PATH, so it needs root.
	echo "not root: the package is unpacked with dpkg-deb -x, not installed with dpkg -i"
	dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x"
fi

# Both programs and the completions' helper stripped of their symbols and debugging information.
for program in bin/morvane bin/quelt libexec/morvane-quelt/quelt-windows \
	libexec/morvane-quelt/quelt-place; do
	kind=$(LC_ALL=C file -b "$root/usr/$program")
	[[ $kind == *', stripped' ]] || fail "$program is not stripped: $kind"
done

# The user unit runs the package's own morvane.
unit_exec=$(grep '^ExecStart=' "$root/usr/lib/systemd/user/morvane.service")
[ "$unit_exec" = 'ExecStart=/usr/bin/morvane %h/Pictures/walls 600' ] || fail "the unit has $unit_exec"

# run WANT_STATUS WANT_STDOUT WANT_STDERR PROGRAM ARGS...
run() {
	local status=$1 out=$2 err=$3
	shift 3
	"$@" >"$scratch/out.txt" 2>"$scratch/err.txt" </dev/null
	local got=$?
	[ "$got" = "$status" ] || fail "$*: status $got, want $status"
	[ "$(cat "$scratch/out.txt")" = "$out" ] || fail "$*: stdout '$(cat "$scratch/out.txt")'"
	[ "$(cat "$scratch/err.txt")" = "$err" ] || fail "$*: stderr '$(cat "$scratch/err.txt")'"
}
run 1 'Usage: morvane <directory> [rotation_duration]' '' "$root/usr/bin/morvane"
run 1 '' "usage: $root/usr/bin/quelt [-h] [bmiowhxy] <wid>" "$root/usr/bin/quelt" -h
# bash-completion finds the installed completions by the command's name, as on first Tab
(
	source /usr/share/bash-completion/bash_completion
	export XDG_DATA_DIRS=$root/usr/share HOME=/nonexistent
	__load_completion morvane && __load_completion quelt &&
		[ "$(complete -p morvane quelt)" = $'complete -F _morvane morvane\ncomplete -F _quelt quelt' ]
) || fail "bash-completion does not load the installed completions of morvane and quelt"
# and zsh finds the installed ones in the folder for packages' completions, which Debian's zsh
# searches (site-functions under /usr it does not)
zsh -fc 'print -l $fpath' | grep -qx /usr/share/zsh/vendor-completions ||
	fail "zsh does not search /usr/share/zsh/vendor-completions: $(zsh -fc 'print $fpath')"
zsh_offers=$(zsh "$(dirname "${BASH_SOURCE[0]}")/zsh_complete.zsh" \
	"$root/usr/share/zsh/vendor-completions" 'quelt -' 'morvane dir 36')
[ "$zsh_offers" = $'-h\n3600' ] || fail "zsh with the installed completions offers: $zsh_offers"
# both run the helper of the package, by its installed path
for file in bash-completion/completions/quelt zsh/vendor-completions/_quelt; do
	grep -qF "local helper='/usr/libexec/morvane-quelt/quelt-windows'" "$root/usr/share/$file" ||
		fail "$file runs $(grep -o 'local helper=.*' "$root/usr/share/$file")"
done

# and the centring example the package's helper
grep -qx "helper='/usr/libexec/morvane-quelt/quelt-place'" \
	"$root/usr/share/doc/morvane-quelt/examples/centre-window" ||
	fail "centre-window runs $(grep '^helper=' "$root/usr/share/doc/morvane-quelt/examples/centre-window")"

# Removal takes every file and folder of the package away.
if $installed; then
	"${dpkg[@]}" -r morvane-quelt >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "dpkg -r"; }
	left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/*')
	[ -z "$left" ] || fail "left after dpkg -r: $left"
fi

finish "package $(basename "$deb") as expected"
