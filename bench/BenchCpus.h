#pragma once

// The processors of a two-sided benchmark: the first two of those the program may run on (scripts/bench.sh
// starts it under taskset with two). Side 0 goes on the first, side 1 on the second, so that neither
// side's work runs on the other's processor; with one processor both share it.

#include <pthread.h>
#include <sched.h>

#include <vector>

class BenchCpus {
public:
    BenchCpus()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        for (int c = 0; c < CPU_SETSIZE && m_cpus.size() < 2; ++c) {
            if (CPU_ISSET(c, &allowed))
                m_cpus.push_back(c);
        }
    }

    // The processor of a side, or -1 when none is known.
    int Of(int side) const
    {
        if (m_cpus.empty())
            return -1;
        return m_cpus[static_cast<std::size_t>(side) < m_cpus.size() ? static_cast<std::size_t>(side) : 0];
    }

    // Pins the calling thread (and the threads it starts afterwards) to the side's processor.
    void PinThread(int side) const { PinThreadTo(Of(side)); }

    static void PinThreadTo(int cpu)
    {
        if (cpu < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }

private:
    std::vector<int> m_cpus;
};

// Pins the calling thread to a side while it stands, and gives the thread its processors back after.
class PinnedSide {
public:
    PinnedSide(const BenchCpus& cpus, int side)
    {
        pthread_getaffinity_np(pthread_self(), sizeof m_original, &m_original);
        cpus.PinThread(side);
    }
    ~PinnedSide() { pthread_setaffinity_np(pthread_self(), sizeof m_original, &m_original); }
    PinnedSide(const PinnedSide&) = delete;
    PinnedSide& operator=(const PinnedSide&) = delete;

private:
    cpu_set_t m_original{};
};
