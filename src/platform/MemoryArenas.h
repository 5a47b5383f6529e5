#pragma once
// The C library's allocator gives each thread that allocates an arena of its
// own (up to eight per core). The list-push link parses frames on threads of
// its own and the main thread frees the documents: each of those arenas then
// keeps what its thread allocated, and a big day's log-in leaves the program
// a few hundred megabytes larger than the memory it uses. Two arenas shared
// by every thread keep the resident size to what is in use, at no measurable
// cost to the link. Called once at the start, before other threads run.
void LimitMemoryArenas();
