/* Pins what a stream key is made from, so that a child's words can be compared with a
 * reference implementation: every 32-byte read of kernel entropy (the size of a stream
 * key; nothing else in the child reads it) returns the bytes 0x40, 0x41, ... 0x5f, and
 * the monotonic clock (the stream's clock reading) reads 0x0123456789abcdef ns. Other
 * reads go through. Loaded with LD_PRELOAD by test_stream_reference.py. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

ssize_t getrandom(void *buf, size_t len, unsigned int flags) {
    if (len == 32) {
        for (size_t i = 0; i < len; ++i) ((unsigned char *)buf)[i] = (unsigned char)(0x40 + i);
        return (ssize_t)len;
    }
    return syscall(SYS_getrandom, buf, len, flags);
}

typedef int (*clock_gettime_fn)(clockid_t, struct timespec *);

int clock_gettime(clockid_t clock, struct timespec *ts) {
    if (clock == CLOCK_MONOTONIC) {
        const unsigned long long tau = 0x0123456789abcdefULL;
        ts->tv_sec = (time_t)(tau / 1000000000ULL);
        ts->tv_nsec = (long)(tau % 1000000000ULL);
        return 0;
    }
    clock_gettime_fn next = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
    return next(clock, ts);
}
