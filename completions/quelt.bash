# bash completion for quelt: a string of letters, then window ids.

# The ids of the top-level windows of the display, when xwininfo is there to list them.
_quelt_windows() {
	type -P xwininfo >/dev/null || return 0
	local id rest IFS=$' \t\n'
	while read -r id rest; do
		[[ $id == 0x* ]] && printf '%s\n' "$id"
	done < <(xwininfo -root -children 2>/dev/null)
}

_quelt() {
	local cur=${COMP_WORDS[COMP_CWORD]}
	COMPREPLY=()
	if ((COMP_CWORD == 1)) && [[ $cur == -* ]]; then
		COMPREPLY=(-h)
	elif ((COMP_CWORD == 1)) && [[ $cur != 0[xX]* ]]; then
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
	else
		mapfile -t COMPREPLY < <(compgen -W "$(_quelt_windows)" -- "$cur")
	fi
}
complete -F _quelt quelt
