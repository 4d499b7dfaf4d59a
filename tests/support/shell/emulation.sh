# Sourced by the shell tests and scripts/check. emulator prints the program that the kernel runs
# for this shell when that is not the shell's own file: a user-mode emulator (qemu-user, which
# binfmt_misc starts for another architecture's programs), read by another process (the emulator
# rewrites a process's own /proc/self/exe); nothing when the shell runs natively.
# time_scale prints how much longer than on a machine of its own a time limit may need to be, by
# the rule of emulation.h: TEST_TIME_SCALE when set (a whole number), else 10 under an emulator,
# else 1.
emulator() {
	local exe
	exe=$(readlink "/proc/$$/exe")
	if [ -n "$exe" ] && [ "$exe" != "$(readlink -f "$BASH")" ]; then echo "$exe"; fi
}
time_scale() {
	if [[ ${TEST_TIME_SCALE:-} =~ ^[1-9][0-9]*$ ]]; then
		echo "$TEST_TIME_SCALE"
		return
	fi
	if [ -n "$(emulator)" ]; then echo 10; else echo 1; fi
}
