/* The floor programs' frame cadence: absolute deadlines on a 10 ms grid, as
 * the saver's periodic timer gives. Start with next = now (CLOCK_MONOTONIC);
 * after each frame FloorWaitForNextTick sleeps until the next deadline. */
#ifndef VELOMIRE_BENCH_FLOOR_PACING_H
#define VELOMIRE_BENCH_FLOOR_PACING_H

#include <time.h>

#define FLOOR_TICK_NS 10000000L

static void FloorAddNs(struct timespec* t, long ns) {
    t->tv_nsec += ns;
    while (t->tv_nsec >= 1000000000L) {
        t->tv_nsec -= 1000000000L;
        ++t->tv_sec;
    }
}

static int FloorBefore(const struct timespec* a, const struct timespec* b) {
    return a->tv_sec < b->tv_sec || (a->tv_sec == b->tv_sec && a->tv_nsec < b->tv_nsec);
}

/* A frame that ends after the next deadline is followed at once by the next
 * frame; ticks missed entirely are dropped (one late tick, never a burst),
 * as a periodic timer does. */
static void FloorWaitForNextTick(struct timespec* next) {
    FloorAddNs(next, FLOOR_TICK_NS);
    struct timespec now, after = *next;
    clock_gettime(CLOCK_MONOTONIC, &now);
    FloorAddNs(&after, FLOOR_TICK_NS);
    while (!FloorBefore(&now, &after)) {
        *next = after;
        FloorAddNs(&after, FLOOR_TICK_NS);
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, next, NULL) != 0) {
    }
}

#endif
