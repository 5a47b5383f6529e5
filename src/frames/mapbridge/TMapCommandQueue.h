#pragma once
// The commands a map window has queued for its page, in order, as the UTF-8
// the page gets. Their texts lie back to back in blocks of a fixed size:
// queueing writes a command's text once (the caller's string is freed where
// it was made), a whole queue handed to another moves its blocks rather than
// copying them, and a block goes back to the allocator as soon as its last
// command is taken, so a big day's pass neither copies its growing text
// again nor asks for fresh pages the size of the whole pass. A poll copies
// its batch out in one sweep and answers from there, with no string per
// command to look up or free. Not locked: the map page server guards it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>

class TMapCommandQueue
{
public:
    void Push(QStringView command);
    // Moves every command of `from` to the end, in order; `from` is left
    // empty.
    void Append(TMapCommandQueue &from);
    int Size() const { return int(m_lengths.size()); }
    void Clear();
    // The queued commands, in order.
    QStringList Commands() const;
    // Moves the first `count` commands (at most all) to `batch`, whose own
    // commands are dropped first.
    void TakeFront(int count, TMapCommandQueue &batch);
    // The poll reply carrying every command: `var C = new Array("c1","c2");`,
    // UTF-8, each command escaped (EscapeMapCommand) when asked.
    QByteArray Reply(bool escape) const;

    // The bytes of a block; a longer command has a block of its own.
    static constexpr qsizetype BlockBytes = 32 * 1024;

private:
    // Writes a command's UTF-8 at the end of the last block.
    void Write(QStringView command, qsizetype bytes);
    void Write(const char *bytes, qsizetype length);
    // Calls `f` with each command's bytes, in order. A command never spans
    // two blocks: one that does not lie wholly within the used part of its
    // reader's block begins the next block.
    template <typename F>
    void Each(F &&f) const;

    std::deque<QByteArray> m_blocks;     // the commands' texts, from m_head on
    qsizetype m_head = 0;                // the first command's start in the front block
    std::deque<qsizetype> m_lengths;     // each command's length in bytes
};
