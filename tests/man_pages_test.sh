#!/usr/bin/env bash
# mandoc's lint of the manual pages, where any message about a page fails; then the pages as
# man-db (groff) and mandoc render them; then the messages they quote, as the programs print them.
# Usage: man_pages_test.sh MORVANE QUELT (the programs' paths)
# Without a mandoc.db (Debian keeps none), mandoc also notes for every page it finds through a
# cross-reference that the database lacks it; that note is about this machine, not the page.
# shellcheck source=SCRIPTDIR/support/shell/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/shell/common.sh"
# shellcheck disable=SC2034 # the rows' commands use them
morvane=$1 quelt=$2
# Columns are counted in characters: without a UTF-8 locale (env -i, a bare login) wc -L counts
# the bytes of mandoc's UTF-8 output instead.
export LC_ALL=C.UTF-8
out=$(mandoc -T lint "$top"/man/*.1 2>&1)
status=$?
report=$(grep -v '^mandoc: outdated mandoc.db lacks ' <<<"$out")
if [ "$status" -ne 0 ] || [ -n "$report" ]; then
	die "mandoc -T lint (status $status):"$'\n'"$report"
fi

# How the pages read: through man-db (groff), the man most Debian systems have, and mandoc. Each
# rendering must say nothing on stderr, fit 80 columns, name no "BSD" in its header or footer,
# and in EXIT STATUS continue a wrapped meaning under its first line, not deeper in the page.
errors=$scratch/errors
for page in "$top"/man/*.1; do
	for renderer in man-db mandoc; do
		if [ $renderer = man-db ]; then
			out=$(MANWIDTH=80 MANPAGER=cat man -l "$page" 2>"$errors" | col -bx)
		else
			out=$(mandoc -T utf8 -O width=80 "$page" 2>"$errors" | col -bx)
		fi
		err=$(cat "$errors")
		problems=$(
			[ -z "$err" ] || echo "stderr: $err"
			width=$(wc -L <<<"$out")
			((width <= 80)) || echo "a line of $width columns"
			head=$(grep -m1 . <<<"$out") foot=$(grep . <<<"$out" | tail -n1)
			[[ "$head$foot" != *BSD* ]] || printf 'header/footer: %s / %s\n' "$head" "$foot"
			awk '/^[^ ]/ { inside = ($0 == "EXIT STATUS"); next }
				!inside { next }
				/^ +[0-9]+ +[^ ]/ { match($0, /^ +[0-9]+ +/); column = RLENGTH; next }
				/^$/ { column = 0; next }
				column { match($0, /^ +/)
					if (RLENGTH != column) printf "EXIT STATUS: \"%s\" at column %d, not %d\n", $0, RLENGTH, column }' <<<"$out"
		)
		if [ -n "$problems" ]; then
			fail "$(basename "$page") under $renderer:"$'\n'"$problems"
		fi
	done
done

# The messages that the pages quote are the ones the programs print, where no X server is needed
# to see them. A row: the page, the start of the message as its source quotes it (a literal line,
# or an .It Li item), and the command that prints that message.
mkdir "$scratch/run"
while IFS='|' read -r page start command; do
	quoted=$(sed -n 's/^\.It Li "\(.*\)"$/\1/p; /^[^.]/p' "$top/man/$page" | grep -m1 -F -- "$start")
	printed=$(cd "$scratch/run" && eval "$command" 2>&1)
	if [ -z "$quoted" ] || [ "$printed" != "$quoted" ]; then
		fail "$page quotes \"$quoted\"; $command prints \"$printed\""
	fi
done <<'EOF'
quelt.1|usage: quelt |(exec -a quelt "$quelt")
quelt.1|quelt: unable |env -u DISPLAY "$quelt" 0
morvane.1|Usage: morvane |"$morvane"
morvane.1|Warning: |env PATH="$scratch/run" "$morvane" "$scratch/run"
EOF
finish "the pages pass mandoc's lint, read well under man-db and mandoc, and quote the programs' messages"
