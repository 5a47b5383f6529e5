#pragma once
// The commands a map window has queued for its page, in order. Their texts
// lie back to back in one buffer: queueing copies a command's text once (the
// caller's string is freed where it was made), and a poll copies its batch
// out in one sweep and reads it from there, with no string per command to
// look up or free. Not locked: the map page server guards it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class TMapCommandQueue
{
public:
    void Push(QStringView command);
    // Moves every command of `from` to the end, in order; `from` is left
    // empty.
    void Append(TMapCommandQueue &from);
    int Size() const { return int(m_lengths.size() - m_first); }
    void Clear();
    // The queued commands, in order.
    QStringList Commands() const;
    // Moves the first `count` commands (at most all) to `batch`, whose own
    // commands are dropped first.
    void TakeFront(int count, TMapCommandQueue &batch);
    // The poll reply carrying every command: `var C = new Array("c1","c2");`,
    // UTF-8, each command escaped (EscapeMapCommand) when asked.
    QByteArray Reply(bool escape) const;

private:
    QString m_text;                // the commands' texts from m_head on
    qsizetype m_head = 0;
    std::vector<qsizetype> m_lengths;   // each command's length, from m_first on
    size_t m_first = 0;
};
