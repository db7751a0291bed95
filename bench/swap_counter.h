/* The figures the swap counter keeps in the file named by VELOMIRE_SWAP_LOG:
 * one page, shared between the processes that swap and the bench that reads
 * it. The bench creates the file (zero-filled, kSwapLogSize bytes) before it
 * starts the program; every glXSwapBuffers of a process that has the counter
 * preloaded updates it in place. */
#ifndef VELOMIRE_BENCH_SWAP_COUNTER_H
#define VELOMIRE_BENCH_SWAP_COUNTER_H

#include <stdint.h>

#define VELOMIRE_SWAP_LOG_SIZE 4096
#define VELOMIRE_SWAP_BUCKET_US 250 /* width of one bucket of the interval histogram */
#define VELOMIRE_SWAP_BUCKETS 128   /* the last bucket takes every longer interval */

struct SwapLog {
    uint64_t swaps;          /* calls of glXSwapBuffers so far */
    int64_t firstSwapNs;     /* CLOCK_MONOTONIC at the first call's entry, 0 before it */
    int64_t firstSwapDoneNs; /* CLOCK_MONOTONIC when the first call returned: the first
                                frame has been handed to the X server */
    int64_t lastSwapNs;      /* CLOCK_MONOTONIC at the latest call's entry */
    int32_t swapPid;         /* the process that swapped first */
    int32_t loadedPids;      /* processes that loaded the counter (Wine starts several) */
    uint64_t foreignSwaps;   /* swaps of any other process than swapPid */
    /* Intervals between the entries of consecutive swaps of swapPid. */
    uint32_t intervals[VELOMIRE_SWAP_BUCKETS];
    /* Time spent inside each swap call of swapPid (with a software renderer:
     * finishing the frame's rasterisation and copying it to the X server). */
    uint32_t swapDurations[VELOMIRE_SWAP_BUCKETS];
};

#endif
