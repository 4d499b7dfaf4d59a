#!/usr/bin/env bash
# The Debian package is reproducible: the source tree copied to two folders of different names and
# depths, each built with the README's package commands and the same SOURCE_DATE_EPOCH, one after
# the other and in different time zones, gives the same .deb byte for byte. On a difference it
# shows where: the archive's members, the files in them, the binaries' build ids. The programs
# in the package must carry the hardening too.
# Usage: reproducible_test.sh SOURCE_DIR VERSION
set -u
src=$1 version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
jobs=$(nproc)

# The time the package claims: the caller's, else the last commit's, as the README says.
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

# package DIR TZ: the README's commands, with BUILD_TESTING=OFF and all cores.
package() {
	(
		cd "$1" && export TZ=$2 &&
			cmake -S . -B build -DBUILD_TESTING=OFF &&
			cmake --build build -j "$jobs" &&
			(cd build && umask 022 && cpack -G DEB)
	) >"$1.log" 2>&1 || { tail -n 30 "$1.log"; echo "FAIL: the package did not build in $1"; exit 1; }
}

first=$scratch/a/src
second=$scratch/a-much-longer-name/at/another/depth/morvane-quelt
copy "$first"
copy "$second"
package "$first" UTC
package "$second" Pacific/Kiritimati

deb=morvane-quelt_${version}_$(dpkg --print-architecture).deb
if cmp "$first/build/$deb" "$second/build/$deb"; then
	echo "$deb: the same from $first and $second ($(stat -c %s "$first/build/$deb") bytes)"
	# and the programs it ships carry the hardening (what stripping leaves of it)
	dpkg-deb -x "$first/build/$deb" "$scratch/installed"
	bash "$(dirname "${BASH_SOURCE[0]}")/hardening_test.sh" fortify \
		"$scratch/installed/usr/bin/morvane" "$scratch/installed/usr/bin/quelt"
	status=$?
	[ "$status" = 0 ] || [ "$status" = 77 ] || { echo "FAIL: the packaged programs are not hardened"; exit 1; }
	exit 0
fi

echo "FAIL: $deb differs between the two builds"
for side in first second; do
	dir=$scratch/$side
	mkdir -p "$dir/data" "$dir/control"
	(cd "$dir" && ar x "${!side}/build/$deb" && ar tv "${!side}/build/$deb" >members &&
		tar -xf data.tar.* -C data && tar -xf control.tar.* -C control &&
		tar -tvf data.tar.* --full-time >data-list)
done
diff "$scratch/first/members" "$scratch/second/members"
diff "$scratch/first/data-list" "$scratch/second/data-list"
diff -r "$scratch/first/control" "$scratch/second/control"
diff -rq "$scratch/first/data" "$scratch/second/data"
for program in morvane quelt; do
	for side in first second; do
		readelf -n "$scratch/$side/data/usr/bin/$program" | sed -n "s/^ *Build ID: /$program $side: /p"
	done
done
exit 1
