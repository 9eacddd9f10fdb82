#pragma once

// The bound on the process-wide pool of worker threads, set once at start.

namespace BackgroundThreads {

// Qt converts larger pictures into textures, and its painter draws pictures and fills larger
// areas, on the process-wide pool, split across as many threads as the machine has cores; the
// allocator gives every thread that allocates an arena of its own, which keeps what was freed in
// it: scrolling a long chat started a thread per core and kept about 0.1 to 1 MB for each. Three
// threads still split that work and leave one free while a dictation is recognised or a login
// password is checked on another.
constexpr int poolThreads = 3;

// Bounds the process-wide pool; called by the app before its first window.
void limit();

} // namespace BackgroundThreads
