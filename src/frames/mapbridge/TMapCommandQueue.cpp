#include "frames/mapbridge/TMapCommandQueue.h"

#include "frames/mapbridge/MapText.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// A buffer this large is given back when the queue empties; a smaller one
// is kept for the next commands.
constexpr qsizetype KeptCapacity = 256 * 1024;

} // namespace

void TMapCommandQueue::Push(QStringView command)
{
    // What has been taken is dropped once it is most of the buffer.
    if (m_head > 4096 && m_head * 2 > m_text.size()) {
        m_text.remove(0, m_head);
        m_head = 0;
        m_lengths.erase(m_lengths.begin(), m_lengths.begin() + std::ptrdiff_t(m_first));
        m_first = 0;
    }
    m_text.append(command);
    m_lengths.push_back(command.size());
}

void TMapCommandQueue::Append(TMapCommandQueue &from)
{
    if (from.Size() == 0)
        return;
    if (Size() == 0) {
        // The buffers change hands: nothing is copied.
        Clear();
        std::swap(m_text, from.m_text);
        std::swap(m_head, from.m_head);
        std::swap(m_lengths, from.m_lengths);
        std::swap(m_first, from.m_first);
        return;
    }
    m_text.append(QStringView(from.m_text).mid(from.m_head));
    m_lengths.insert(m_lengths.end(), from.m_lengths.begin() + std::ptrdiff_t(from.m_first), from.m_lengths.end());
    from.Clear();
}

void TMapCommandQueue::Clear()
{
    if (m_text.capacity() > KeptCapacity)
        m_text = QString();
    else
        m_text.resize(0);
    m_head = 0;
    m_lengths.clear();
    m_first = 0;
}

QStringList TMapCommandQueue::Commands() const
{
    QStringList out;
    out.reserve(Size());
    qsizetype at = m_head;
    for (size_t n = m_first; n < m_lengths.size(); ++n) {
        out << m_text.mid(at, m_lengths[n]);
        at += m_lengths[n];
    }
    return out;
}

void TMapCommandQueue::TakeFront(int count, TMapCommandQueue &batch)
{
    batch.Clear();
    const size_t n = size_t(std::clamp(count, 0, Size()));
    if (n == size_t(Size())) {
        std::swap(m_text, batch.m_text);
        std::swap(m_head, batch.m_head);
        std::swap(m_lengths, batch.m_lengths);
        std::swap(m_first, batch.m_first);
        return;
    }
    const auto from = m_lengths.begin() + std::ptrdiff_t(m_first);
    const qsizetype length = std::accumulate(from, from + std::ptrdiff_t(n), qsizetype(0));
    batch.m_text.append(QStringView(m_text).mid(m_head, length));
    batch.m_lengths.assign(from, from + std::ptrdiff_t(n));
    m_head += length;
    m_first += n;
}

QByteArray TMapCommandQueue::Reply(bool escape) const
{
    // Commands of plain ASCII (the usual ones) are narrowed straight into
    // the reply and blanked there; the reply's length is then known before:
    // one buffer, written once.
    QByteArray out;
    out.reserve(20 + (m_text.size() - m_head) + 3 * qsizetype(Size()));
    out += "var C = new Array(";
    const QChar *text = m_text.constData() + m_head;
    for (size_t n = m_first; n < m_lengths.size(); ++n) {
        const qsizetype length = m_lengths[n];
        if (n > m_first)
            out += ',';
        out += '"';
        const qsizetype at = out.size();
        out.resize(at + length);
        char *dst = out.data() + at;
        char16_t all = 0;
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t u = text[i].unicode();
            all |= u;
            const char c = char(u);
            dst[i] = escape && (c == '"' || c == '[' || c == ']' || c == '\\') ? ' ' : c;
        }
        if (all >= 0x80) {
            out.resize(at);
            const QString command(text, length);
            out += (escape ? EscapeMapCommand(command) : command).toUtf8();
        }
        out += '"';
        text += length;
    }
    out += ");";
    return out;
}
