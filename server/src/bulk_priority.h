// Bulk uploads (frames, file contents) run their worker at a lower CPU priority, so that
// heartbeats, command polls and results stay quick when frames fill the processors.
#pragma once

namespace kvs {

// Probes once whether this process may lower and restore a thread's priority.
bool bulkPriorityAvailable();
// Lowers (true) or restores (false) the calling thread's priority; no-op when unavailable.
void setBulkPriority(bool bulk);

}  // namespace kvs
