/*
 * Prints a label with a monotonic millisecond timestamp, flushed at once.
 */
#pragma once
#include <cstdio>
#include <ctime>
inline void tmark(const char *what)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    /* 2 s and 500000000 ns print as 2500.0. */
    std::fprintf(stdout, "TMARK %.1f %s\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6, what);
    std::fflush(stdout);
}
