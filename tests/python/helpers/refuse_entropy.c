/* Refuses kernel entropy as a seccomp filter in a container may: getrandom fails
 * with ENOSYS; once refuse_urandom() has been called, opening /dev/urandom fails
 * too, until allow_urandom() is called (entropy that comes back); refuse_next(n)
 * refuses only the next n opens (a stream key each: the interpreter keeps its own
 * descriptor open). Loaded with LD_PRELOAD into a child interpreter by the tests. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/types.h>

static int urandom_refused = 0;
static int refusals_left = 0;

void refuse_urandom(void) { urandom_refused = 1; }

void allow_urandom(void) { urandom_refused = 0; }

void refuse_next(int n) { __atomic_store_n(&refusals_left, n, __ATOMIC_SEQ_CST); }

static int refused_now(void) {
    if (urandom_refused) return 1;
    int left = __atomic_load_n(&refusals_left, __ATOMIC_SEQ_CST);
    while (left > 0) {
        if (__atomic_compare_exchange_n(&refusals_left, &left, left - 1, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return 1;
    }
    return 0;
}

ssize_t getrandom(void *buf, size_t len, unsigned int flags) {
    (void)buf;
    (void)len;
    (void)flags;
    errno = ENOSYS;
    return -1;
}

typedef int (*open_fn)(const char *, int, ...);

static int open_next(const char *name, const char *path, int flags, va_list ap) {
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    if (strcmp(path, "/dev/urandom") == 0 && refused_now()) {
        errno = EACCES;
        return -1;
    }
    open_fn next = (open_fn)dlsym(RTLD_NEXT, name);
    return next(path, flags, mode);
}

int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int fd = open_next("open", path, flags, ap);
    va_end(ap);
    return fd;
}

int open64(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int fd = open_next("open64", path, flags, ap);
    va_end(ap);
    return fd;
}
