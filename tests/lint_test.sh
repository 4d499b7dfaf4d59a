#!/usr/bin/env bash
# scripts/lint fails on each kind of finding: a file that clang-format would change, one with a
# clang-tidy finding, one with a cppcheck finding (C++ and C), and passes on clean ones. Each
# case runs the lint on a copy of the tracked tree with, in place of its C and C++ sources, a
# clean C++ and a clean C file (so: this tree's lint and its configuration, over both languages
# and headers)
# and the one file of the case, with an empty compile database, so that each run takes a second.
# The faulty files differ from a clean one by their fault alone. And two trees as a user may hand
# them over: a build tree without a compile database, which the lint configures first (a project
# of the clean file alone), and a tree that is no git checkout (an unpacked release), whose build
# trees the lint leaves alone (a misformatted file in one).
# Usage: lint_test.sh
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"

base=$scratch/base
mkdir -p "$base"
# (safe.directory: the tree may belong to another user, as a checkout root made does.)
git -c safe.directory="$top" -C "$top" ls-files -z | grep -z -v -E '\.(c|h|cpp|hpp|cc)$' |
	(cd "$top" && xargs -0 cp --parents -t "$base") || exit 1

clean='#include <cstdio>

int main() {
  std::puts("clean");
  return 0;
}'
clean_c='#include <stdio.h>

int main(void) {
  puts("clean");
  return 0;
}'
misformatted='#include <cstdio>

int main() { std::puts("clean"); return 0; }'
tidy='#include <cstring>

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], argv[2])) return 1;
  return 0;
}'
tidy_c='#include <string.h>

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], argv[2])) return 1;
  return 0;
}'
leak_cpp='#include <cstdlib>

int main() {
  char* p = static_cast<char*>(malloc(16));
  if (p == nullptr) return 1;
  p[0] = 0;
  return 0;
}'
leak_c='#include <stdlib.h>

int main(void) {
  char* p = malloc(16);
  if (p == NULL) return 1;
  p[0] = 0;
  return 0;
}'
project='cmake_minimum_required(VERSION 3.20)
project(lint_case CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_executable(program src/clean.cpp)'

# case | file | its text | status | a line the lint must print (an extended regular expression)
cases="clean|src/clean2.cpp|clean|0|^lint: clean \(3 files\)$
misformatted|src/format.cpp|misformatted|1|^src/format.cpp:3:[0-9]+: error: code should be clang-formatted
misformatted header|src/format.h|misformatted|1|^src/format.h:3:[0-9]+: error: code should be clang-formatted
clang-tidy finding|src/tidy.cpp|tidy|1|/src/tidy.cpp:4:19: error: .*\[bugprone-suspicious-string-compare
clang-tidy finding, C|src/tidy.c|tidy_c|1|/src/tidy.c:4:19: error: .*\[bugprone-suspicious-string-compare
cppcheck finding, C++|src/leak.cpp|leak_cpp|1|^src/leak.cpp:7:3: error: Memory leak: p \[memleak\]
cppcheck finding, C|src/leak.c|leak_c|1|^src/leak.c:7:3: error: Memory leak: p \[memleak\]
no compile database|./CMakeLists.txt|project|0|^lint: clean \(2 files\)$
unpacked, a build tree's file|build-old/format.cpp|misformatted|0|^lint: clean \(2 files\)$"
mkdir -p "$base/src"
printf '%s\n' "$clean" >"$base/src/clean.cpp"
printf '%s\n' "$clean_c" >"$base/src/clean.c"
n=0
while IFS='|' read -r name file text want line; do
	n=$((n + 1))
	tree=$scratch/tree$n
	cp -a "$base" "$tree"
	mkdir -p "$tree/${file%/*}" "$tree/build"
	printf '%s\n' "${!text}" >"$tree/$file"
	[ "$name" = "no compile database" ] || echo '[]' >"$tree/build/compile_commands.json"
	if [ "$name" != "unpacked, a build tree's file" ]; then
		git -C "$tree" init -q && git -C "$tree" add . || exit 1
	fi
	status=0
	LC_ALL=C bash "$tree/scripts/lint" "$tree/build" >"$scratch/out" 2>&1 </dev/null || status=$?
	if [ "$status" != "$want" ]; then
		fail "$name: lint exited with $status, not $want:"$'\n'"$(cat "$scratch/out")"
	elif ! grep -q -E "$line" "$scratch/out"; then
		fail "$name: no line matching $line in:"$'\n'"$(cat "$scratch/out")"
	elif [ "$name" = "no compile database" ] && [ ! -s "$tree/build/compile_commands.json" ]; then
		fail "$name: the build tree was not configured (no compile database)"
	fi
done <<<"$cases"

# A cppcheck that offers --check-level is given it, however long its help is: read through a
# pipe that the reader leaves at the first match, a long help ends with SIGPIPE, which under
# pipefail once hid the option and let the notes of a cppcheck on two cores fail the lint.
mkdir -p "$scratch/fake"
{
	echo "    --check-level=<level>  How thorough the analysis is."
	yes "    (the rest of a long help)" | head -c 2097152
} >"$scratch/fake/help"
cat >"$scratch/fake/cppcheck" <<'EOF'
#!/usr/bin/env bash
if [ "$1" = --help ]; then
	exec cat "${0%/*}/help"  # 2 MB: a reader that stops at the first line ends it with SIGPIPE
fi
echo "$*" >>"${0%/*}/calls"
EOF
chmod 755 "$scratch/fake/cppcheck"
tree=$scratch/tree1
PATH=$scratch/fake:$PATH LC_ALL=C bash "$tree/scripts/lint" "$tree/build" >"$scratch/out" 2>&1 </dev/null
if ! grep -q -- '--check-level=exhaustive' "$scratch/fake/calls" 2>/dev/null; then
	fail "a long help: cppcheck ran without --check-level=exhaustive: $(cat "$scratch/fake/calls" 2>/dev/null)"
fi

finish "lint fails on every kind of finding and passes a clean file"
