#include "core/Trace.h"

void Trace(const char *, int, const QString &, int) {}
