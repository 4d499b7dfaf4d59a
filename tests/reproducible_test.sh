#!/usr/bin/env bash
# The Debian package is reproducible: the source tree copied to two folders of different names and
# depths, each built with the package commands of docs/packaging.md and the same SOURCE_DATE_EPOCH, one after
# the other and in different time zones, the second with other file times (a clone made later) and
# outside its tree, gives the same .deb byte for byte. On a difference it
# shows where: the archive's members, the files in them, the binaries' build ids. The programs
# in the package must carry the hardening too.
# Usage: reproducible_test.sh SOURCE_DIR VERSION
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"
src=$1 version=$2
jobs=$(nproc)

# The time the package claims: the caller's, else the last commit's, as docs/packaging.md says.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
	SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null) ||
		SOURCE_DATE_EPOCH=$(stat -c %Y "$src/CMakeLists.txt")
fi
export SOURCE_DATE_EPOCH

# copy DEST: the source tree as it stands (tracked and new files, not the build trees).
copy() {
	mkdir -p "$1"
	if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
		# (a file deleted but not yet committed is listed and skipped)
		(cd "$src" && git ls-files -z --cached --others --exclude-standard |
			tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$1"
	else
		tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$1"
	fi
}

# package DIR BUILD TZ: docs/packaging.md's commands in DIR, with BUILD_TESTING=OFF and all cores, in
# the build folder BUILD (in DIR when relative).
package() {
	(
		cd "$1" && export TZ=$3 &&
			cmake -S . -B "$2" -DBUILD_TESTING=OFF &&
			cmake --build "$2" -j "$jobs" &&
			(cd "$2" && umask 022 && cpack -G DEB)
	) >"$1.log" 2>&1 || die "the package did not build in $1:"$'\n'"$(tail -n 30 "$1.log")"
}

first=$scratch/a/src
second=$scratch/a-much-longer-name/at/another/depth/morvane-quelt
copy "$first"
copy "$second"
find "$second" -exec touch -h -d @1000000000 {} +
package "$first" build UTC
package "$second" "$scratch/elsewhere/build" Pacific/Kiritimati

deb=morvane-quelt_${version}_$(dpkg --print-architecture).deb
first_deb=$first/build/$deb second_deb=$scratch/elsewhere/build/$deb
if cmp "$first_deb" "$second_deb"; then
	echo "$deb: the same from $first and $second ($(stat -c %s "$first_deb") bytes)"
	# and the programs it ships carry the hardening (what stripping leaves of it: what it takes
	# away is checked by the hardening test in the build, so its SKIP lines are no skipped case)
	dpkg-deb -x "$first_deb" "$scratch/installed"
	bash "$top/tests/hardening_test.sh" fortify \
		"$scratch/installed/usr/bin/morvane" "$scratch/installed/usr/bin/quelt" \
		"$scratch/installed/usr/libexec/morvane-quelt/quelt-windows" \
		"$scratch/installed/usr/libexec/morvane-quelt/quelt-place" |
		sed 's/^SKIP: /stripped, so not checked in the package: /'
	status=${PIPESTATUS[0]}
	[ "$status" = 0 ] || [ "$status" = 77 ] || die "the packaged programs are not hardened"
	exit 0
fi

fail "$deb differs between the two builds"
for side in first second; do
	dir=$scratch/$side side_deb=${side}_deb
	mkdir -p "$dir/data" "$dir/control"
	(cd "$dir" && ar x "${!side_deb}" && ar tv "${!side_deb}" >members &&
		tar -xf data.tar.* -C data && tar -xf control.tar.* -C control &&
		tar -tvf data.tar.* --full-time >data-list)
done
diff "$scratch/first/members" "$scratch/second/members"
diff "$scratch/first/data-list" "$scratch/second/data-list"
diff -r "$scratch/first/control" "$scratch/second/control"
diff -rq "$scratch/first/data" "$scratch/second/data"
for program in morvane quelt; do
	for side in first second; do
		LC_ALL=C readelf -n "$scratch/$side/data/usr/bin/$program" | sed -n "s/^ *Build ID: /$program $side: /p"
	done
done
exit 1
