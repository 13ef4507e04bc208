/* The engine inside a host it does not know: the OpenMP runtime stays mapped
   once the engine has loaded it, and one call runs at a time per process, even
   across copies of the library loaded side by side. */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <omp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>

#include "host_guard.h"

namespace {

/* The runtime's pool threads outlive calcpi and spin a while before they
   sleep; unmapped with the engine by the host's dlclose, they would run
   code that is gone.  The runtime is found by one of its own symbols, so
   its file name does not matter. */
__attribute__((constructor)) void keep_openmp_runtime_mapped()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&omp_get_max_threads), &info) == 0 || !info.dli_fname) return;
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

/* The call this copy of the library runs, and the socket that holds the
   process's name while it does. */
struct call_guard {
    std::atomic<int> in_this_copy{0};
    int process_lock = -1;
};
call_guard guard;

/* A socket bound to a name in the abstract namespace that holds the process
   id: a second bind of the name fails while the first socket is open, in any
   copy of the library, and the name goes with the socket, even when the
   process dies.  Returns 0 when another call holds it. */
int take_process_lock()
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 1; /* no sockets here: this copy's own flag has to do */
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "korvex2-engine-%ld",
                                     static_cast<long>(getpid()));
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0) {
        const int error = errno;
        close(fd);
        return error == EADDRINUSE ? 0 : 1;
    }
    guard.process_lock = fd;
    return 1;
}

}  // namespace

int engine_call_begin()
{
    int idle = 0;
    if (!guard.in_this_copy.compare_exchange_strong(idle, 1)) return 0;
    if (!take_process_lock()) {
        guard.in_this_copy.store(0);
        return 0;
    }
    return 1;
}

void engine_call_end()
{
    if (guard.process_lock >= 0) close(guard.process_lock);
    guard.process_lock = -1;
    guard.in_this_copy.store(0);
}
