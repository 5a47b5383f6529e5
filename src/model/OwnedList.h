#pragma once
// An owning list of records: freeing the list frees every record in it.
#include <memory>
#include <vector>

template <class T>
using TOwnedList = std::vector<std::unique_ptr<T>>;

// Appends to `to` a copy (made with the record's Assign) of every record of `from`.
template <class T>
void AppendCopies(TOwnedList<T> &to, const TOwnedList<T> &from)
{
    for (const auto &record : from) {
        auto copy = std::make_unique<T>();
        copy->Assign(*record);
        to.push_back(std::move(copy));
    }
}
