#pragma once
// The trace call made at the start of significant routines and steps.
// It records nothing and returns at once.
#include <QString>

void Trace(const char *sourceFile, int line, const QString &step, int level);
