// The extra-charges notice laid out: every box and caption inside the window
// and shown whole, at the workstation's usual and larger text sizes, in both
// themes.
#include "Readability.h"

#include "model/TListJob.h"
#include "screens/queries/TFQueryHandleNotify.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The application's text size for the length of a test.
class TextSize
{
public:
    explicit TextSize(int points) : saved(QApplication::font())
    {
        QFont f = saved;
        if (points > 0)
            f.setPointSize(points);
        QApplication::setFont(f);
    }
    ~TextSize() { QApplication::setFont(saved); }
    TextSize(const TextSize &) = delete;
    TextSize &operator=(const TextSize &) = delete;

private:
    QFont saved;
};

void Fill(TListJob &j)
{
    j.book = 1462;
    j.bday = 46000;
    j.drno = 20;
    j.fromsub = QStringLiteral("PORT MELBOURNE");
    j.faddr = QStringLiteral("Unit 4, 112 Williamstown Road");
    j.tosub = QStringLiteral("DANDENONG SOUTH");
    j.taddr = QStringLiteral("Loading Dock B, 27 Greens Road");
}

// Widgets of `dialog` that show and do not lie whole inside its client area.
QStringList OutsideTheWindow(QWidget &dialog)
{
    QStringList out;
    const QRect area = dialog.rect();
    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        if (!w->isVisible() || w->isWindow())
            continue;
        const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        if (!area.contains(r))
            out << QStringLiteral("%1 %2 at %3,%4 %5x%6 in %7x%8")
                       .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(area.width())
                       .arg(area.height());
    }
    return out;
}

} // namespace

TEST(QueryHandleNotifyTest, EveryBoxLiesInsideTheWindowAtEachTextSize)
{
    TListJob row;
    Fill(row);
    // 0: the workstation's usual size; then larger text.
    for (int points : {0, 11, 13}) {
        SCOPED_TRACE(points);
        TextSize size(points);
        TFQueryHandleNotify d(row.book, row.bday, &row, nullptr);
        d.FormShow();
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // The window keeps at least its own size and fits the screen.
        EXPECT_GE(d.width(), 650);
        EXPECT_GE(d.height(), 263);
        EXPECT_LE(d.frameGeometry().width(), DemoScreenSize.width());
        EXPECT_LE(d.frameGeometry().height(), DemoScreenSize.height());
        EXPECT_EQ(OutsideTheWindow(d).join(QLatin1Char('\n')).toStdString(), "");
        // The details box keeps at least its own size, beside its caption or under it.
        EXPECT_GE(d.query->width(), 337);
        EXPECT_GE(d.query->height(), 41);
        d.query->setPlainText(QStringLiteral("two pallets"));
        EXPECT_EQ(d.DAddressDetails->text(), QStringLiteral("Loading Dock B, 27 Greens Road"));
        ExpectReadable(&d, QStringLiteral("query-notify-%1").arg(points));
        d.reject();
    }
}
