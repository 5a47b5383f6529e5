/*
 * Keeps a running maximum of text widths and caches what it measured, so a repeated text costs a
 * lookup.
 */
#include "core/WidestText.h"

#include <algorithm>

namespace {
QFont Bold(QFont f)
{
    f.setBold(true);
    return f;
}
} // namespace

TWidestText::TWidestText(const QFont &viewFont, int most) : m_fm(Bold(viewFont)), m_most(most) {}

void TWidestText::Add(const QString &text)
{
    if (text.isEmpty() || Full())
        return;
    auto it = m_measured.find(text);
    if (it == m_measured.end())
        it = m_measured.emplace(text, m_fm.horizontalAdvance(text)).first;
    m_widest = std::max(m_widest, it->second);
}

void TWidestText::AddWidth(int width) { m_widest = std::max(m_widest, width); }

// With a `most` of 200, a widest text of 195 gives 200, not 205.
int TWidestText::Wanted() const { return std::min(m_most, m_widest + WidenedCellMargin); }
