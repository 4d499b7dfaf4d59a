# bash completion for quelt: a string of letters, then window ids.

# Runs FUNCTION on the words given, in eight concurrent shares when there are more, and prints
# what the shares print, one after the other. Each window costs a run of xwininfo or xprop, and
# those runs, not the shell, are where a Tab spends its time.
_quelt_spread() {
	local func=$1 i IFS=$' \t\n'
	shift
	if (($# <= 8)); then
		"$func" "$@"
		return
	fi
	local share=('' '' '' '' '' '' '' '') words=("$@")
	for ((i = 0; i < $#; i++)); do
		share[i % 8]+=" ${words[i]}"
	done
	cat <("$func" ${share[0]}) <("$func" ${share[1]}) <("$func" ${share[2]}) \
		<("$func" ${share[3]}) <("$func" ${share[4]}) <("$func" ${share[5]}) \
		<("$func" ${share[6]}) <("$func" ${share[7]})
}

# The children of the root window, one a line as "ID,DEPTH:ID,...": the id, then the windows
# inside it with their depth below it. The tree is listed twice, in hexadecimal and in decimal: a
# line that reads the same in both comes from inside a window's name, never from xwininfo itself.
_quelt_tops() {
	local hex dec i indent tops=()
	mapfile -t hex < <(LC_ALL=C xwininfo -root -tree 2>/dev/null)
	mapfile -t dec < <(LC_ALL=C xwininfo -root -tree -int 2>/dev/null)
	for ((i = 0; i < ${#hex[@]}; i++)); do
		[[ ${hex[i]} =~ ^(\ {5,})0x([0-9a-f]+)\  &&
			${dec[i]} == "${BASH_REMATCH[1]}$((16#${BASH_REMATCH[2]})) "* ]] || continue
		indent=${BASH_REMATCH[1]}
		if ((${#indent} == 5)); then
			tops+=("0x${BASH_REMATCH[2]}")
		elif ((${#tops[@]})); then
			tops[-1]+=",$(((${#indent} - 5) / 3)):0x${BASH_REMATCH[2]}"
		fi
	done
	((${#tops[@]})) && printf '%s\n' "${tops[@]}"
}

# For each child of the root given (as _quelt_tops prints them) that is viewable: the window in
# it that carries WM_STATE, itself or the nearest below, or the child itself when none does.
_quelt_clients() {
	local top id w depth found below deeper IFS=$' \t\n'
	for top; do
		id=${top%%,*}
		# the last "Map State" is xwininfo's own: the window's name comes before it
		w=$(xwininfo -id "$id" 2>/dev/null)
		[[ ${w##*Map State: } == IsViewable* ]] || continue
		found= below=()
		[[ $top == *,* ]] && below=("0:$id" ${top#*,})
		below=(${below[@]//,/ })
		for ((depth = 0; ! ${#found} && ${#below[@]}; depth++)); do
			deeper=()
			for w in "${below[@]}"; do
				if [[ ${w%%:*} != "$depth" ]]; then
					deeper+=("$w")
				elif [[ $(xprop -id "${w#*:}" -notype -f WM_STATE 32c ' $0' WM_STATE 2>/dev/null) == \
					'WM_STATE '[0-9]* ]]; then
					found=${w#*:}
					break
				fi
			done
			below=("${deeper[@]}")
		done
		printf '%s\n' "${found:-$id}"
	done
}

# The ids of the user's windows: the window manager's client list (_NET_CLIENT_LIST on the root
# window) while one runs, else the clients found the ICCCM way. Nothing when x11-utils (xprop,
# xwininfo) is missing or there is no display.
_quelt_windows() {
	type -P xprop >/dev/null && type -P xwininfo >/dev/null || return 0
	local props line check= list= listed= id IFS=$' \t\n'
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
	local tops
	mapfile -t tops < <(_quelt_tops)
	_quelt_spread _quelt_clients "${tops[@]}" | sort -u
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
