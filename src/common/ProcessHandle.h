// A process's pidfd: a handle that names that process and no other that may
// take its pid later. Made with the system calls themselves, not the C
// library's wrappers: the <sys/pidfd.h> of some point releases of the C
// library declares them without C linkage, and a program built against
// those headers does not link.
#pragma once
#include <sys/types.h>

namespace common {

// A pidfd of `pid` (close-on-exec, as the kernel makes it), or -1 with errno
// set (ENOSYS on a kernel older than 5.3, ESRCH once the process is gone).
int OpenProcessHandle(pid_t pid);
// Sends `signal` to the process behind `handle`; 0, or -1 with errno set
// (ESRCH once it has ended, even if its pid was taken again).
int SignalProcessHandle(int handle, int signal);

}  // namespace common
