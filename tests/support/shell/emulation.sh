# Sourced by the shell tests. time_scale prints how much longer than on a machine of its own a
# time limit may need to be, by the rule of emulation.h: TEST_TIME_SCALE when set (a whole
# number), else 10 under a user-mode emulator, else 1. The emulator shows itself as the program
# that the kernel names for this shell (read by another process: the emulator rewrites a
# process's own /proc/self/exe), in place of the shell's own file.
time_scale() {
	if [[ ${TEST_TIME_SCALE:-} =~ ^[1-9][0-9]*$ ]]; then
		echo "$TEST_TIME_SCALE"
		return
	fi
	local exe
	exe=$(readlink "/proc/$$/exe")
	if [ -n "$exe" ] && [ "$exe" != "$(readlink -f "$BASH")" ]; then echo 10; else echo 1; fi
}
