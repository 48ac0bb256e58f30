#pragma once

namespace lum::corrow {

// Raises the own process to the above-normal class (nice -5, or keeps a higher
// priority it already has) for every thread it has; logs the outcome, never fails.
void raise_process_priority();

}  // namespace lum::corrow
