/* A preloadable counter of glXSwapBuffers (and eglSwapBuffers) calls, for
 * measuring a program we do not change:  LD_PRELOAD=libswap_counter.so VELOMIRE_SWAP_LOG=file prog
 *
 * Every swap bumps the shared page in the log file (see swap_counter.h), so a
 * reader sees the figures live and nothing is lost when the program is
 * killed. Without VELOMIRE_SWAP_LOG, or when the file cannot be mapped, the
 * swaps pass through uncounted.
 *
 * A program linked against libGL reaches glXSwapBuffers through the global
 * symbol scope, where this library comes first. Wine's X11 driver instead
 * opens libGL itself and looks the function up with dlsym(handle, ...),
 * which searches only libGL and its dependencies, and Wine 8 then asks the
 * glXGetProcAddressARB it found that way for the swap. So dlsym and
 * glXGetProcAddress(ARB) are wrapped as well: asked for the swap (or for
 * glXGetProcAddress) they remember the real function and hand out ours.
 * Limitation: dlsym(RTLD_NEXT, ...) made by another library through the
 * wrapper resolves relative to this library, i.e. searches everything loaded
 * after it. None of the programs measured (ours, Wine, Mesa, libglvnd) relies
 * on RTLD_NEXT.
 *
 * With VELOMIRE_SWAP_EXIT_AFTER_FIRST=1 (and no log needed) the program ends
 * with 0 as soon as its first swap has returned: a run from start to first
 * frame and no further, for profiling the start (bench/start-profile.sh). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "swap_counter.h"

#define EXPORT __attribute__((visibility("default")))

/* The 32-bit build (for the 32-bit Wine) shares the page with the 64-bit
 * bench: the layout must not depend on the word size. */
_Static_assert(offsetof(struct SwapLog, foreignSwaps) == 40 && offsetof(struct SwapLog, intervals) == 48,
               "struct SwapLog differs between 32 and 64 bits");

typedef void (*SwapFn)(void* display, unsigned long drawable);
typedef unsigned (*EglSwapFn)(void* display, void* surface);
typedef void* (*DlsymFn)(void* handle, const char* name);
typedef void* (*GetProcFn)(const unsigned char* name);

static struct SwapLog* g_log;  /* NULL: not counting */
static int g_exitAfterFirst;   /* end the program after its first swap */
static SwapFn g_realSwap;      /* the real glXSwapBuffers, once known */
static EglSwapFn g_realEglSwap; /* the real eglSwapBuffers, once known */
static DlsymFn g_realDlsym;

EXPORT void glXSwapBuffers(void* display, unsigned long drawable);

static int64_t MonotonicNs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static DlsymFn RealDlsym(void) {
    DlsymFn fn = __atomic_load_n(&g_realDlsym, __ATOMIC_ACQUIRE);
    if (fn == NULL) {
        /* dlsym itself moved into libc with glibc 2.34; older ones have its
         * first version: 2.2.5 on x86-64, 2.0 on i386 (the 32-bit build). */
        fn = (DlsymFn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
        if (fn == NULL) fn = (DlsymFn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
        if (fn == NULL) fn = (DlsymFn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.0");
        __atomic_store_n(&g_realDlsym, fn, __ATOMIC_RELEASE);
    }
    return fn;
}

static void Count(uint32_t* histogram, int64_t ns) {
    int64_t bucket = ns / 1000 / VELOMIRE_SWAP_BUCKET_US;
    if (bucket >= VELOMIRE_SWAP_BUCKETS) bucket = VELOMIRE_SWAP_BUCKETS - 1;
    if (bucket >= 0) __atomic_add_fetch(&histogram[bucket], 1, __ATOMIC_RELAXED);
}

/* Keeps the first real glXSwapBuffers a lookup produced (never our own). */
static void RememberRealSwap(void* fn) {
    SwapFn expected = NULL;
    if (fn != NULL && fn != (void*)glXSwapBuffers)
        __atomic_compare_exchange_n(&g_realSwap, &expected, (SwapFn)fn, 0, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE);
}

__attribute__((constructor)) static void OpenLog(void) {
    const char* exitAfterFirst = getenv("VELOMIRE_SWAP_EXIT_AFTER_FIRST");
    g_exitAfterFirst = exitAfterFirst != NULL && strcmp(exitAfterFirst, "1") == 0;
    const char* path = getenv("VELOMIRE_SWAP_LOG");
    if (path == NULL || *path == '\0') return;
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    void* page = mmap(NULL, VELOMIRE_SWAP_LOG_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (page == MAP_FAILED) return;
    g_log = (struct SwapLog*)page;
    __atomic_add_fetch(&g_log->loadedPids, 1, __ATOMIC_RELAXED);
}

/* One swap of either kind, as the counter calls it. */
struct SwapCall {
    SwapFn glx;
    EglSwapFn egl;
    void* display;
    unsigned long drawable; /* GLX */
    void* surface;          /* EGL */
    unsigned result;        /* EGL's answer */
};

static void CallSwap(struct SwapCall* c) {
    if (c->glx != NULL) c->glx(c->display, c->drawable);
    else c->result = c->egl(c->display, c->surface);
}

static void CountSwap(struct SwapCall* c) {
    struct SwapLog* log = g_log;
    if (log == NULL) {
        CallSwap(c);
        if (g_exitAfterFirst) _exit(0);
        return;
    }
    const int64_t now = MonotonicNs();
    int32_t noPid = 0;
    const int32_t me = (int32_t)getpid();
    __atomic_compare_exchange_n(&log->swapPid, &noPid, me, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    if (__atomic_load_n(&log->swapPid, __ATOMIC_ACQUIRE) != me) {
        __atomic_add_fetch(&log->foreignSwaps, 1, __ATOMIC_RELAXED);
        CallSwap(c);
        return;
    }
    int64_t never = 0;
    const int first =
        __atomic_compare_exchange_n(&log->firstSwapNs, &never, now, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    CallSwap(c);
    const int64_t done = MonotonicNs();
    if (first) {
        __atomic_store_n(&log->firstSwapDoneNs, done, __ATOMIC_RELEASE);
    } else {
        Count(log->intervals, now - __atomic_load_n(&log->lastSwapNs, __ATOMIC_ACQUIRE));
        Count(log->swapDurations, done - now);
    }
    __atomic_store_n(&log->lastSwapNs, now, __ATOMIC_RELEASE);
    __atomic_add_fetch(&log->swaps, 1, __ATOMIC_RELEASE);
}

EXPORT void glXSwapBuffers(void* display, unsigned long drawable) {
    SwapFn real = __atomic_load_n(&g_realSwap, __ATOMIC_ACQUIRE);
    if (real == NULL) {
        DlsymFn dl = RealDlsym();
        if (dl != NULL) RememberRealSwap(dl(RTLD_NEXT, "glXSwapBuffers"));
        real = __atomic_load_n(&g_realSwap, __ATOMIC_ACQUIRE);
        if (real == NULL) return; /* no libGL behind us: nothing to swap */
    }
    struct SwapCall c = {real, NULL, display, drawable, NULL, 0};
    CountSwap(&c);
}

/* The same for EGL (the Wayland programs). A program that links libEGL
 * itself has it in the global scope, behind us (RTLD_NEXT); one whose EGL
 * came with a module it loaded with RTLD_LOCAL (Velomire's Wayland driver)
 * has it only in that module's scope, so the loaded library is asked. */
EXPORT unsigned eglSwapBuffers(void* display, void* surface) {
    EglSwapFn real = __atomic_load_n(&g_realEglSwap, __ATOMIC_ACQUIRE);
    if (real == NULL) {
        DlsymFn dl = RealDlsym();
        if (dl != NULL) real = (EglSwapFn)dl(RTLD_NEXT, "eglSwapBuffers");
        if (real == NULL && dl != NULL) {
            void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
            if (egl != NULL) real = (EglSwapFn)dl(egl, "eglSwapBuffers");
        }
        if (real == NULL) return 0; /* no libEGL loaded */
        __atomic_store_n(&g_realEglSwap, real, __ATOMIC_RELEASE);
    }
    struct SwapCall c = {NULL, real, display, 0, surface, 0};
    CountSwap(&c);
    return c.result;
}

/* The real glXGetProcAddress and glXGetProcAddressARB, once known. */
static GetProcFn g_realGetProc[2];
static const char* const kGetProcNames[2] = {"glXGetProcAddress", "glXGetProcAddressARB"};

static void* GetProc(int which, const unsigned char* name);
EXPORT void* glXGetProcAddress(const unsigned char* name) { return GetProc(0, name); }
EXPORT void* glXGetProcAddressARB(const unsigned char* name) { return GetProc(1, name); }
static void* const kOurGetProc[2] = {(void*)glXGetProcAddress, (void*)glXGetProcAddressARB};

static void RememberRealGetProc(int which, void* fn) {
    GetProcFn expected = NULL;
    if (fn != NULL && fn != kOurGetProc[which])
        __atomic_compare_exchange_n(&g_realGetProc[which], &expected, (GetProcFn)fn, 0, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE);
}

static void* GetProc(int which, const unsigned char* name) {
    GetProcFn real = __atomic_load_n(&g_realGetProc[which], __ATOMIC_ACQUIRE);
    if (real == NULL) {
        DlsymFn dl = RealDlsym();
        if (dl != NULL) RememberRealGetProc(which, dl(RTLD_NEXT, kGetProcNames[which]));
        real = __atomic_load_n(&g_realGetProc[which], __ATOMIC_ACQUIRE);
        if (real == NULL) return NULL;
    }
    void* found = real(name);
    if (found != NULL && strcmp((const char*)name, "glXSwapBuffers") == 0) {
        RememberRealSwap(found);
        return (void*)glXSwapBuffers;
    }
    return found;
}

EXPORT void* dlsym(void* handle, const char* name) {
    DlsymFn dl = RealDlsym();
    if (dl == NULL) return NULL;
    void* found = dl(handle, name);
    if (found == NULL) return NULL;
    if (strcmp(name, "glXSwapBuffers") == 0) {
        RememberRealSwap(found);
        return (void*)glXSwapBuffers;
    }
    for (int which = 0; which < 2; ++which) {
        if (strcmp(name, kGetProcNames[which]) == 0) {
            RememberRealGetProc(which, found);
            return kOurGetProc[which];
        }
    }
    return found;
}
