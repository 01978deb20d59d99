#pragma once
// The processors this process may run on.

namespace platform {

// The processors the process's affinity allows (at least 1): fewer than the machine has when it
// runs pinned (taskset, a container's CPU set).
int UsableCores();

} // namespace platform
