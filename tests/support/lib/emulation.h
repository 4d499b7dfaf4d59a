// What a user-mode emulator (qemu-user, started by binfmt_misc for another architecture's
// binaries) does not give the programs it runs, each found by trying it, for the cases that
// cannot hold there and the time limits that must stretch there.
#pragma once

#include <chrono>
#include <string>

namespace support {

// The program that the kernel runs for this process when that is not this binary: the
// emulator, as the kernel names the executable of a forked copy of this process (the emulator
// rewrites the process's own /proc/self/exe, not other processes' links). Empty when native.
const std::string& emulator();

// What the cases below need and an emulator does not give: each returns "" where it is given,
// else why not, for GTEST_SKIP. Each is tried once, in a child process.
// A limit on the address space (RLIMIT_AS) that stops an allocation past it.
const std::string& addressSpaceLimitMissing();
// posix_spawn's failure when the kernel cannot execute the file (shown with ENOEXEC; an
// emulator that loses it loses the others, ENOENT for a missing interpreter among them).
const std::string& spawnExecFailureMissing();
// /proc/PID/syscall in this architecture's system call numbers.
const std::string& procSyscallMissing();
// /proc/PID/exe of a started program naming the program (not the emulator).
const std::string& procOfProgramMissing();

// How much longer than on a machine of its own a time limit may need to be: TEST_TIME_SCALE
// from the environment when set (a whole number), else 10 under an emulator, else 1.
double timeScale();
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);

}  // namespace support
