# bash completion for quelt: a string of letters, then window ids.

# The ids of the user's windows: the window manager's client list (_NET_CLIENT_LIST on the root
# window) while one runs, else the viewable children of the root window. Nothing when x11-utils
# (xprop, xwininfo) is missing or there is no display.
_quelt_windows() {
	type -P xprop >/dev/null && type -P xwininfo >/dev/null || return 0
	local props line check= list= listed= id rest IFS=$' \t\n'
	props=$(xprop -root -notype -f _NET_SUPPORTING_WM_CHECK 32x ' $0\n' \
		-f _NET_CLIENT_LIST 32x ' $0+\n' _NET_SUPPORTING_WM_CHECK _NET_CLIENT_LIST 2>/dev/null) ||
		return 0
	while IFS= read -r line; do
		case $line in
		'_NET_SUPPORTING_WM_CHECK '0x*) check=${line#* } ;;
		'_NET_CLIENT_LIST' | '_NET_CLIENT_LIST '*) list=${line#_NET_CLIENT_LIST} listed=1 ;;
		esac
	done <<<"$props"
	# A window manager that has quit leaves its list behind. One runs while the check window it
	# names on the root exists and names itself.
	if [[ -n $listed && -n $check && $(xprop -id "$check" -notype \
		-f _NET_SUPPORTING_WM_CHECK 32x ' $0' _NET_SUPPORTING_WM_CHECK 2>/dev/null) == \
		"_NET_SUPPORTING_WM_CHECK $check" ]]; then
		for id in ${list//,/}; do
			printf '%s\n' "$id"
		done
		return 0
	fi
	while read -r id rest; do
		[[ $id == 0x* ]] || continue
		[[ $(xwininfo -id "$id" 2>/dev/null) == *'Map State: IsViewable'* ]] &&
			printf '%s\n' "$id"
	done < <(xwininfo -root -children 2>/dev/null)
}

_quelt() {
	local cur=${COMP_WORDS[COMP_CWORD]}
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
		mapfile -t COMPREPLY < <(compgen -W "$(_quelt_windows)" -- "$cur")
	fi
}
complete -F _quelt quelt
