#pragma once
// Spreads independent rows (or any range of independent items) over the
// machine's cores. The calling thread takes the first share itself, so a
// single-threaded setting runs everything inline with no thread created.

#include <functional>

namespace pixmira {

// Number of threads image operations use; 0 (the default) means one per core.
void setImagingThreadCount(int threads);
int imagingThreadCount();

// Runs chunks [0, chunks) of independent work on up to imagingThreadCount()
// threads, the calling thread among them. Chunks are handed out on demand:
// a thread first claims a chunk and only then calls makeWorker() (once, so a
// worker can own scratch buffers) and the worker it returns for each chunk it
// claims. A helper thread that starts so late that no chunk is left touches
// nothing of the caller, and the caller does not wait for it; on a machine
// whose other core is busy the calling thread simply does more of the work.
// Returns when every chunk is done; the first exception thrown by a worker
// is rethrown here.
void forEachChunk(int chunks, const std::function<std::function<void(int chunk)>()>& makeWorker);

// forEachChunk over rows: body(begin, end) on consecutive chunks of `chunk`
// rows that together cover [0, count).
void forEachRowChunk(int count, int chunk, const std::function<void(int begin, int end)>& body);

// Calls body(begin, end) on disjoint sub-ranges that together cover
// [0, count), handed out on demand as forEachChunk does. Ranges hold at least
// `grain` items, so small pictures stay on one thread, and there are a few per
// thread so a busy core does not hold up the rest. Returns when every range
// is done; the first exception thrown by a body is rethrown in the caller.
void parallelRows(int count, int grain, const std::function<void(int begin, int end)>& body);

} // namespace pixmira
