# bash completion for quelt: a string of letters, then window ids.

# Runs the sh script SCRIPT on the words given, in eight concurrent shares when there are more,
# and prints what the shares print, one after the other. Such a script runs xwininfo or xprop
# once per window: those runs are where a Tab spends its time, and a small sh starts them
# faster than an interactive shell does.
_quelt_spread() {
	local script=$1 i IFS=$' \t\n'
	shift
	(($#)) || return 0
	if (($# <= 8)); then
		sh -c "$script" sh "$@"
		return
	fi
	local share=('' '' '' '' '' '' '' '') words=("$@")
	for ((i = 0; i < $#; i++)); do
		share[i % 8]+=" ${words[i]}"
	done
	cat <(sh -c "$script" sh ${share[0]}) <(sh -c "$script" sh ${share[1]}) \
		<(sh -c "$script" sh ${share[2]}) <(sh -c "$script" sh ${share[3]}) \
		<(sh -c "$script" sh ${share[4]}) <(sh -c "$script" sh ${share[5]}) \
		<(sh -c "$script" sh ${share[6]}) <(sh -c "$script" sh ${share[7]})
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
	# For each child of the root given (as _quelt_tops prints them) that is viewable: the window in
	# it that carries WM_STATE, itself or the nearest below, or the child itself when none does.
	# An override-redirect child (a menu, a tooltip, a window manager's own) is nobody's window.
	# The last "Map State" and "Override Redirect State" are xwininfo's own: the window's name
	# comes before them.
	local tops clients='for top do
		id=${top%%,*}
		out=$(xwininfo -id "$id" 2>/dev/null)
		case ${out##*Map State: } in IsViewable*) ;; *) continue ;; esac
		case ${out##*Override Redirect State: } in yes*) continue ;; esac
		found= list= depth=0
		case $top in *,*) list=0:$id,${top#*,} ;; esac
		while [ -z "$found" ] && [ -n "$list" ]; do
			deeper= IFS=,
			for w in $list; do
				if [ "${w%%:*}" != $depth ]; then
					deeper=$deeper${deeper:+,}$w
				elif [ -z "$found" ]; then
					case $(xprop -id "${w#*:}" -notype -f WM_STATE 32c " \$0" WM_STATE 2>/dev/null) in
					"WM_STATE "[0-9]*) found=${w#*:} ;;
					esac
				fi
			done
			IFS=" " list=$deeper depth=$((depth + 1))
		done
		echo "${found:-$id}"
	done'
	mapfile -t tops < <(_quelt_tops)
	_quelt_spread "$clients" "${tops[@]}" | sort -u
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
