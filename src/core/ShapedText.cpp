/*
 * Draws one-line cell texts from a cache of finished layouts. DrawTextLine looks a layout up by
 * the painter's font, the text and the rectangle's width, then places it by its measured size; a
 * miss elides and prepares it first. The cache is one static object without a lock, so calls must
 * stay on one thread.
 */
#include "core/ShapedText.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QTextOption>

#include <utility>
#include <vector>

namespace {

// The laid-out texts, by font, then by text and width; each font's texts
// are dropped together once there are too many to keep.
class TShapedTexts
{
public:
    const QStaticText *Find(const QFont &font, const QString &text, int width)
    {
        Fonts *f = nullptr;
        for (Fonts &e : m_fonts)
            if (e.font == font) {
                f = &e;
                break;
            }
        if (!f) {
            // At most 16 fonts are kept, few enough for the linear search above; one more empties
            // the whole cache.
            if (m_fonts.size() >= 16)
                m_fonts.clear();
            m_fonts.push_back(Fonts{font, {}});
            f = &m_fonts.back();
        }
        const Key key{text, width};
        auto it = f->texts.constFind(key);
        if (it != f->texts.cend())
            return &*it;
        if (f->texts.size() >= 20000)
            f->texts.clear();
        QStaticText st(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
        st.setTextFormat(Qt::PlainText);
        QTextOption o;
        o.setWrapMode(QTextOption::NoWrap);
        st.setTextOption(o);
        st.prepare(QTransform(), font);
        // The pointer leads into the hash, so it holds only until the next Find, which may insert
        // or clear.
        return &*f->texts.insert(key, st);
    }

private:
    using Key = std::pair<QString, int>;
    struct Fonts {
        QFont font;
        QHash<Key, QStaticText> texts;
    };
    std::vector<Fonts> m_fonts;
};

} // namespace

void DrawTextLine(QPainter *p, const QRect &r, Qt::Alignment align, const QString &text)
{
    if (text.isEmpty() || r.width() <= 0)
        return;
    // Texts a single line would show differently (breaks, tabs, controls)
    // take the general path.
    for (const QChar c : text)
        if (c.unicode() < 0x20) {
            p->drawText(r, int(align) | Qt::TextSingleLine,
                        p->fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
            return;
        }
    static TShapedTexts shaped;
    const QStaticText *st = shaped.Find(p->font(), text, r.width());
    const QSizeF size = st->size();
    // Left plus width is used because QRect::right() is one less. A text 40 wide in a rectangle at
    // 10, 100 wide, starts at 70 when right-aligned and at 40 when centred.
    qreal x = r.left();
    if (align & Qt::AlignRight)
        x = r.left() + r.width() - size.width();
    else if (align & Qt::AlignHCenter)
        x = r.left() + (r.width() - size.width()) / 2;
    qreal y = r.top();
    if (align & Qt::AlignBottom)
        y = r.top() + r.height() - size.height();
    else if (align & Qt::AlignVCenter)
        y = r.top() + (r.height() - size.height()) / 2;
    p->drawStaticText(QPointF(x, y), *st);
}
