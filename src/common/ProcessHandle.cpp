/*
 * Opens and signals processes by raw system calls, whose -1 and errno reach the caller unchanged.
 */
#include "ProcessHandle.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace common {

int OpenProcessHandle(pid_t pid) {
    return (int)syscall(SYS_pidfd_open, pid, 0u);
}

int SignalProcessHandle(int handle, int signal) {
    return (int)syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0u);
}

}  // namespace common
