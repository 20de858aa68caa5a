#pragma once
// Spreads independent rows (or any range of independent items) over the
// machine's cores. The calling thread takes the first share itself, so a
// single-threaded setting runs everything inline with no thread created.

#include <functional>

namespace pixmira {

// Number of threads image operations use; 0 (the default) means one per core.
void setImagingThreadCount(int threads);
int imagingThreadCount();

// Calls body(begin, end) on disjoint sub-ranges that together cover
// [0, count). Ranges hold at least `grain` items, so small pictures stay on
// one thread. Returns when every range is done; the first exception thrown by
// a body is rethrown in the caller.
void parallelRows(int count, int grain, const std::function<void(int begin, int end)>& body);

} // namespace pixmira
