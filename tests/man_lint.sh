#!/usr/bin/env bash
# mandoc's lint of the manual pages: any message about a page fails.
# Without a mandoc.db (Debian keeps none), mandoc also notes for every page it finds through a
# cross-reference that the database lacks it; that note is about this machine, not the page.
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(mandoc -T lint "$top"/man/*.1 2>&1)
status=$?
report=$(grep -v '^mandoc: outdated mandoc.db lacks ' <<<"$out")
if [ "$status" -ne 0 ] || [ -n "$report" ]; then
	printf 'mandoc -T lint (status %d):\n%s\n' "$status" "$report"
	exit 1
fi
