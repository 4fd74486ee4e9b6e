#pragma once
// CPU time for the benchmarks that compare the project with another program run in the same
// benchmark: the calling thread's, this process's or its finished children's (RUSAGE_SELF,
// RUSAGE_CHILDREN), in seconds.

#include <sys/resource.h>

#include <ctime>

namespace bench {

inline double ProcessCpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

inline double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace bench
