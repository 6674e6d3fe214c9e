/* Records every 32-byte read of kernel entropy, as the library makes for each
 * stream key (nothing else in the child reads that size): getrandom is passed
 * through, and the bytes are appended to the file named by OSTREL_KEY_LOG. Loaded
 * with LD_PRELOAD by test_key_wiping.py (after the sanitizers' runtimes, whose own
 * getrandom then calls this one). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

ssize_t getrandom(void *buf, size_t len, unsigned int flags) {
    ssize_t got = syscall(SYS_getrandom, buf, len, flags);
    const char *log = getenv("OSTREL_KEY_LOG");
    if (got == 32 && log != NULL) {
        int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0600);
        if (fd >= 0) {
            ssize_t written = write(fd, buf, 32);
            (void)written;
            close(fd);
        }
    }
    return got;
}
