#pragma once
// The rows of a job list by key, for look-ups only: a flat key table
// (core/FlatKeyTable.h), so that finding a row reads one cache line of the
// table in the common case (a node-based map reads a bucket, the node before
// and the node). Keys are the job list's packed (book, bday), never 0.
//
//   TJobRowIndex where;
//   where.Insert(key, row);   // a key not yet held
//   where.Find(key);          // the row, or null
//   where.Erase(key);
#include "core/FlatKeyTable.h"

class TListJob;

class TJobRowIndex
{
public:
    TListJob *Find(quint64 key) const
    {
        TListJob *const *row = m_rows.Find(key);
        return row ? *row : nullptr;
    }
    // Adds a key not held yet (key != 0).
    void Insert(quint64 key, TListJob *row) { m_rows.Insert(key, row); }
    // Removes the key's pair (nothing when not held).
    void Erase(quint64 key) { m_rows.Erase(key); }
    // Holds nothing; the table keeps its room.
    void Clear() { m_rows.Clear(); }
    size_t size() const { return m_rows.size(); }

private:
    TFlatKeyTable<TListJob *> m_rows;
};
