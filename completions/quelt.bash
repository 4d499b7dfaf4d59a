# bash completion for quelt: a string of letters, then window ids.

# The ids of the user's windows, one a line, as the package's quelt-windows lists them (the
# window manager's clients, or the top-level windows of a bare server); nothing without it or
# without a display.
_quelt_windows() {
	local helper=@QUELT_WINDOWS@
	[[ -x $helper ]] && "$helper" 2>/dev/null
}

_quelt() {
	local cur=${COMP_WORDS[COMP_CWORD]} id ids=()
	COMPREPLY=()
	if ((COMP_CWORD == 1)) && [[ $cur == -* ]]; then
		COMPREPLY=(-h)
	elif ((COMP_CWORD == 1)) && [[ $cur != 0* ]]; then
		# The letter string grows by one letter per Tab; the space after it is the user's.
		[[ $cur == *[!bhimowxy]* ]] && return 0
		if [[ $cur == *[mo] ]]; then
			COMPREPLY=("$cur") # m and o end the run: later letters are never read
			return 0
		fi
		compopt -o nospace 2>/dev/null
		local l
		for l in b h i m o w x y; do
			COMPREPLY+=("$cur$l")
		done
		# an empty first word may also be a window id: the existence question
		[[ -z $cur ]] && mapfile -t -O ${#COMPREPLY[@]} COMPREPLY < <(_quelt_windows)
	else
		mapfile -t ids < <(_quelt_windows)
		for id in "${ids[@]}"; do
			[[ $id == "$cur"* ]] && COMPREPLY+=("$id")
		done
	fi
}
complete -F _quelt quelt
