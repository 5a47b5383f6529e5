#include "frames/mapbridge/TMapCommandQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

template <typename F>
void TMapCommandQueue::Each(F &&f) const
{
    size_t block = 0;
    qsizetype at = m_head;
    for (const qsizetype length : m_lengths) {
        while (at + length > m_blocks[block].size()) {
            ++block;
            at = 0;
        }
        f(m_blocks[block].constData() + at, length);
        at += length;
    }
}

void TMapCommandQueue::Write(const char *bytes, qsizetype length)
{
    // (An empty command goes where the last one ended: no block is left
    // empty behind a full one.)
    if (m_blocks.empty() ||
        (length > 0 && m_blocks.back().size() > 0 && m_blocks.back().size() + length > BlockBytes)) {
        QByteArray block;
        block.reserve(std::max(BlockBytes, length));
        m_blocks.push_back(std::move(block));
    }
    m_blocks.back().append(bytes, length);
    m_lengths.push_back(length);
}

void TMapCommandQueue::Push(QStringView command)
{
    // Commands of plain ASCII (the usual ones) are narrowed straight into
    // their block; any other is written as UTF-8.
    const qsizetype length = command.size();
    if (length <= 512) {
        char narrow[512];
        char16_t all = 0;
        const QChar *text = command.data();
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t u = text[i].unicode();
            all |= u;
            narrow[i] = char(u);
        }
        if (all < 0x80) {
            Write(narrow, length);
            return;
        }
    }
    const QByteArray utf8 = command.toUtf8();
    Write(utf8.constData(), utf8.size());
}

void TMapCommandQueue::Append(TMapCommandQueue &from)
{
    if (from.Size() == 0)
        return;
    if (Size() == 0) {
        // The blocks change hands: nothing is copied.
        Clear();
        std::swap(m_blocks, from.m_blocks);
        std::swap(m_head, from.m_head);
        std::swap(m_lengths, from.m_lengths);
        return;
    }
    // The blocks move behind this queue's own: the first command of `from`
    // begins a block, as the reader expects of a command beyond the used
    // part of the block before.
    if (from.m_head > 0)
        from.m_blocks.front().remove(0, from.m_head);
    for (QByteArray &block : from.m_blocks)
        m_blocks.push_back(std::move(block));
    m_lengths.insert(m_lengths.end(), from.m_lengths.begin(), from.m_lengths.end());
    from.m_blocks.clear();
    from.m_head = 0;
    from.m_lengths.clear();
}

void TMapCommandQueue::Clear()
{
    // One block of the usual size is kept for the next commands; the rest
    // go back to the allocator.
    QByteArray kept;
    if (!m_blocks.empty() && m_blocks.front().capacity() < 2 * BlockBytes) {
        kept = std::move(m_blocks.front());
        kept.resize(0);
    }
    m_blocks.clear();
    if (kept.capacity() > 0)
        m_blocks.push_back(std::move(kept));
    m_head = 0;
    m_lengths.clear();
}

QStringList TMapCommandQueue::Commands() const
{
    QStringList out;
    out.reserve(Size());
    Each([&](const char *bytes, qsizetype length) { out << QString::fromUtf8(bytes, length); });
    return out;
}

void TMapCommandQueue::TakeFront(int count, TMapCommandQueue &batch)
{
    batch.Clear();
    const size_t n = size_t(std::clamp(count, 0, Size()));
    if (n == size_t(Size())) {
        std::swap(m_blocks, batch.m_blocks);
        std::swap(m_head, batch.m_head);
        std::swap(m_lengths, batch.m_lengths);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const qsizetype length = m_lengths.front();
        while (m_head + length > m_blocks.front().size()) {
            m_blocks.pop_front();
            m_head = 0;
        }
        batch.Write(m_blocks.front().constData() + m_head, length);
        m_head += length;
        m_lengths.pop_front();
    }
    // A block read to its end goes (the last one stays for the next commands).
    while (m_blocks.size() > 1 && m_head >= m_blocks.front().size()) {
        m_blocks.pop_front();
        m_head = 0;
    }
}

QByteArray TMapCommandQueue::Reply(bool escape) const
{
    // The reply's length is known before: one buffer, written once. The
    // characters escaping blanks are ASCII, never part of a longer UTF-8
    // sequence: they are blanked byte by byte.
    qsizetype bytes = 0;
    for (const qsizetype length : m_lengths)
        bytes += length;
    QByteArray out;
    out.reserve(20 + bytes + 3 * qsizetype(Size()));
    out += "var C = new Array(";
    bool first = true;
    Each([&](const char *text, qsizetype length) {
        if (!first)
            out += ',';
        first = false;
        out += '"';
        const qsizetype at = out.size();
        out.resize(at + length);
        char *dst = out.data() + at;
        std::memcpy(dst, text, size_t(length));
        if (escape)
            for (qsizetype i = 0; i < length; ++i)
                if (dst[i] == '"' || dst[i] == '[' || dst[i] == ']' || dst[i] == '\\')
                    dst[i] = ' ';
        out += '"';
    });
    out += ");";
    return out;
}
