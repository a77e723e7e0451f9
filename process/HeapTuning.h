#pragma once

namespace recall::process {

// For programs that own their process (command-line tools, benchmarks), not
// for a library inside someone else's: the PDF writer builds each page in a
// buffer of a few hundred kilobytes and frees it when the page is written.
// glibc hands such memory back to the system at once and faults it in again
// for the next page, which costs about a fifth of the writing time. Keeping
// up to 32 MB of freed heap avoids that; peak memory does not change.
void keepFreedHeapForStreaming();

// Hands the heap's free pages back to the system. After a large structure
// made of many small blocks is freed (a long report's sums, its pages),
// glibc keeps them resident; what the process holds should fall back when a
// report is done with.
void returnFreedHeap();

} // namespace recall::process
