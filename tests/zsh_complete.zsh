#!/usr/bin/env zsh
# Types each command line given into an interactive zsh that loads the completions of FPATH_DIR,
# asks for the list of completions at its end (as ^D does), and prints what zsh offers: one line
# per command line, the matches joined by "|", empty for none. With ZSH_COMPLETE_DESCRIPTIONS set,
# a match that zsh shows with a description is printed as "MATCH -- DESCRIPTION". With
# ZSH_COMPLETE_RAW set to a file, everything zsh writes to its terminal after each line is typed
# is added to that file as it came.
# Usage: zsh_complete.zsh FPATH_DIR LINE...
zmodload zsh/zpty || exit 1
fpath_dir=$1
shift
zpty -b z "TERM=dumb ${commands[zsh]:-/bin/zsh} -f -i" || exit 1
# Every listed match between <M> and </M>, one per line, so that the list can be read back.
zpty -w z "fpath=(${(q)fpath_dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "unset zle_bracketed_paste; setopt nobeep nolisttypes; PS1='PROMPT> '"
zpty -w z "zstyle ':completion:*:default' list-colors no='<M>' fi='<M>' di='<M>' ln='<M>' \
ex='<M>' lc='' rc='' ec=\$'</M>\\n'"
zpty -w z 'print -r -- RE""ADY'
# Each read waits for the prompt as well: only then is the line editor reading again, with the
# terminal raw. Typed earlier, ^D and ^U would reach the terminal's own line editing instead.
zpty -r z _ '*READY*PROMPT> *' || exit 1
n=0
for line in "$@"; do
	((n++))
	zpty -n -w z "$line"$'\C-d\C-u'
	zpty -w z "print -r -- EN''D$n"
	zpty -r z out "*END$n*PROMPT> *" || exit 1
	[[ -n ${ZSH_COMPLETE_RAW-} ]] && print -rn -- "$out" >>$ZSH_COMPLETE_RAW
	matches=()
	for m in ${(f)out//$'\r'/}; do
		[[ $m == '<M>'*'</M>' ]] || continue
		m=${${m#<M>}%</M>}
		d=
		[[ $m == *'  -- '* ]] && d=${m#*  -- } # a description
		m=${m%%  -- *}
		m=${(Q)m} # zsh lists names quoted as they would be typed
		[[ -n ${ZSH_COMPLETE_DESCRIPTIONS-} && -n $d ]] && m="$m -- $d"
		matches+=("$m")
	done
	print -r -- ${(j:|:)${(o)matches}}
done
zpty -d z
