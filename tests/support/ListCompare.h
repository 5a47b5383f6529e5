#pragma once
// Qt 6.4 compares two empty QList<int> through memcmp with null pointers,
// which is undefined (and stops a sanitizer run): tests compare such lists
// as vectors.
#include <QList>

#include <vector>

template <typename T>
std::vector<T> AsVector(const QList<T> &list)
{
    return std::vector<T>(list.begin(), list.end());
}
