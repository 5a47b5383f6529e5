#pragma once
// A caption that gives way: narrower than its text it shows the text cut with
// an ellipsis instead of pushing its neighbours over each other. text() stays
// the whole caption (the property "elided" marks the cut as intended). A
// value label of a fixed-width panel may show its whole text in its tooltip
// while the text is cut (SetWholeInToolTip); the tooltip is empty while the
// text shows whole.
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <algorithm>

class TElidedLabel : public QLabel
{
public:
    explicit TElidedLabel(const QString &text, QWidget *parent = nullptr) : QLabel(text, parent)
    {
        setProperty("elided", true);
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }
    explicit TElidedLabel(QWidget *parent = nullptr) : TElidedLabel(QString(), parent) {}
    QSize minimumSizeHint() const override
    {
        QSize s = QLabel::minimumSizeHint();
        const QMargins m = contentsMargins();
        s.setWidth(std::min(s.width(), fontMetrics().horizontalAdvance(QStringLiteral("W\u2026")) + m.left()
                                           + m.right()));
        return s;
    }
    // True when the caption is shown cut.
    bool IsCut() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }
    void SetWholeInToolTip(bool on)
    {
        m_wholeInToolTip = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
        style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
        // Painted after every change of its text or width: the tooltip
        // follows what the label shows.
        if (m_wholeInToolTip) {
            const QString tip = shown == text() ? QString() : text();
            if (toolTip() != tip)
                setToolTip(tip);
        }
    }

private:
    bool m_wholeInToolTip = false;
};
