#!/usr/bin/env zsh
# Times one Tab in an interactive bash or zsh on a pseudo-terminal: types "quelt wh ", asks for
# the list of completions once (bash: M-=, zsh: ^D, as a Tab that lists does), then clears the
# line and runs "echo END" (typed at once; the shell reads it once the list is drawn) and waits
# for END. Prints, for each of RUNS tries, the seconds from the key to END and the number of
# window ids listed.
# Usage: tab.zsh bash|zsh COMPLETIONS_DIR RUNS
zmodload zsh/zpty zsh/datetime || exit 1
setopt extendedglob
shell=$1 dir=$2 runs=$3
case $shell in
(bash)
	zpty s "TERM=dumb INPUTRC=/dev/null bash --norc --noprofile -i" || exit 1
	zpty -w s "source ${(q)dir}/quelt.bash; bind 'set completion-query-items 0'; \
bind 'set page-completions off'; PS1='PROMPT> '"
	key=$'\e='
	;;
(zsh)
	zpty s "TERM=dumb ${commands[zsh]} -f -i" || exit 1
	zpty -w s "fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D; \
unset zle_bracketed_paste; setopt nobeep; LISTMAX=1000000; PS1='PROMPT> '"
	key=$'\C-d'
	;;
(*)
	print -u2 "usage: tab.zsh bash|zsh COMPLETIONS_DIR RUNS"
	exit 2
	;;
esac
zpty -w s 'echo RE""ADY'
zpty -r s _ '*READY*PROMPT> ' || exit 1
for (( n = 1; n <= runs; n++ )); do
	start=$EPOCHREALTIME
	zpty -n -w s "quelt wh $key"$'\C-u'"echo EN''D$n"$'\n'
	# line by line: matching a pattern against the whole growing list would cost more than the Tab
	ids=()
	while zpty -r s line; do
		line=${${line//$'\r'}%$'\n'}
		[[ $line == END$n ]] && break
		ids+=(${(M)${=line}:#0x[0-9a-f]##})
	done
	end=$EPOCHREALTIME
	print -r -- $(( end - start )) ${#${(u)ids}}
	# the next Tab only once the shell reads again: typed into the drawing of this list, its
	# keys were sometimes lost
	zpty -r s _ '*PROMPT> ' || exit 1
done
zpty -d s
