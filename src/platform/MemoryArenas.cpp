/*
 * Caps malloc at two arenas where the C library allows it.
 */
#include "platform/MemoryArenas.h"

#include <malloc.h>

void LimitMemoryArenas()
{
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 2);
#endif
}
