# bash completion for morvane: a directory, then a rotation duration in seconds.

_morvane() {
	local cur=${COMP_WORDS[COMP_CWORD]}
	COMPREPLY=()
	case $COMP_CWORD in
	1)
		if declare -F _filedir >/dev/null; then
			_filedir -d # bash-completion's, which also handles quoted words
		else
			compopt -o filenames 2>/dev/null
			mapfile -t COMPREPLY < <(compgen -d -- "$cur")
		fi
		;;
	2)
		# a few common intervals; any integer is accepted
		mapfile -t COMPREPLY < <(compgen -W '60 300 600 900 1800 3600' -- "$cur")
		;;
	esac
}
complete -F _morvane morvane
