#pragma once
// How much memory the engine may hold for the program's operations before it
// spills to its temporary folder.
#include <cstdint>

namespace tally::engine {

// The machine's physical memory.
uint64_t machine_memory();

// `full` on a machine of 8 GiB or more, and on a smaller machine the same
// share of its memory that `full` is of 8 GiB.
uint64_t machine_share(uint64_t full, uint64_t machine_bytes);

// The limit of a connection whose options name none: 1 GiB, less on a
// machine of less than 8 GiB, unless set_operation_memory_limit set another.
uint64_t operation_memory_limit();
// Sets that limit for connections opened from now on; 0 goes back to the
// machine's share.
void set_operation_memory_limit(uint64_t bytes);

// The engine's threads under a memory limit of `limit_bytes`: all cores, but
// at most one per 128 MiB of the limit, and no more than a cap set below.
int threads_within(uint64_t limit_bytes);
// Caps the threads of databases opened from now on, as on a machine of that
// many cores; 0 lifts the cap. A step then takes as long on any machine.
void set_engine_thread_cap(int threads);

} // namespace tally::engine
