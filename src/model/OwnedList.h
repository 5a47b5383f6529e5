#pragma once
// An owning list of records: freeing the list frees every record in it.
#include <memory>
#include <vector>

template <class T>
using TOwnedList = std::vector<std::unique_ptr<T>>;
