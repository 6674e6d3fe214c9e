/* Starts new threads late, as a loaded machine may: once delay_threads(ms) has been
 * called, every thread pthread_create starts runs its start routine only after ms
 * milliseconds (0 turns the delay off). Loaded with LD_PRELOAD into a child
 * interpreter by the tests. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

static int delay_ms = 0;

void delay_threads(int ms) { __atomic_store_n(&delay_ms, ms, __ATOMIC_SEQ_CST); }

struct start {
    void *(*routine)(void *);
    void *arg;
    int ms;
};

static void *late_start(void *p) {
    struct start s = *(struct start *)p;
    free(p);
    struct timespec left = {s.ms / 1000, (long)(s.ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return s.routine(s.arg);
}

typedef int (*create_fn)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*routine)(void *), void *arg) {
    create_fn next = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
    const int ms = __atomic_load_n(&delay_ms, __ATOMIC_SEQ_CST);
    if (ms == 0) return next(thread, attr, routine, arg);
    struct start *s = malloc(sizeof *s);
    if (s == NULL) return EAGAIN;
    s->routine = routine;
    s->arg = arg;
    s->ms = ms;
    const int rc = next(thread, attr, late_start, s);
    if (rc != 0) free(s);
    return rc;
}
