// The reproducible random workload of `zyengine run`: creates, modifies and deletes
// over all tables, transactions interleaved across processes, some cancelled, all
// journalled. The same seed on the same database gives the same data and the same
// journal bytes: the randomness is our own generator and the stamps come from the
// database's simulated clock.
#pragma once
#include <csignal>
#include <cstdint>
#include <string>

namespace zy {

struct WorkloadOptions {
    uint64_t ops = 0;            // record operations (kinds 1 to 3) to perform
    uint64_t seed = 1;
    int processes = 1;           // 1 to 32767
    int txnPercent = 0;          // chance that a process without a transaction opens one
    int cancelPercent = 0;       // chance that a closing transaction is cancelled
    uint32_t batch = 1000;       // record operations per flush
    // Told the record operations done so far, every few hundred and once at the end;
    // it only looks, and may be null.
    void (*progress)(uint64_t done, void *arg) = nullptr;
    void *progressArg = nullptr;
    // Once *stop is non-zero (a signal handler sets it; nullptr: never), the workload
    // stops after its current record operation and ends as a workload of that many
    // operations ends: the transactions still open closed by the same rule, the batch
    // flushed, the database closed.
    const volatile std::sig_atomic_t *stop = nullptr;
};

struct WorkloadCounts {
    uint64_t creates = 0, modifies = 0, deletes = 0;
    uint64_t begins = 0, commits = 0, cancels = 0;
    bool stopped = false;   // *stop ended it before all its operations were done
    int64_t counter = 0;    // the database's counter as it was closed
};

bool RunWorkload(const std::string &db, const WorkloadOptions &options, WorkloadCounts *counts,
                 std::string *error);

}  // namespace zy
