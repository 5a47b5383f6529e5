#pragma once
// The fixture of the job-modify dialog tests on the demo site: a despatcher
// logged in, the dialog's entries registered and its boxes moved at once;
// rows of today's demo jobs as the entries take them, the requests sent, and
// a job and its service lines as the server stores them, and amounts typed
// on the lines past a stop's own.
#include "DayNumbers.h"
#include "DemoLogin.h"
#include "JobModDialogDriver.h"
#include "LoggedRequests.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "model/TListJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "screens/jobmodify/TStepAnimation.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <pugixml.hpp>

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

// The XML the server stores for today's job `book`; empty when it has none.
inline QString StoredBooking(TestServer &server, int book)
{
    const auto rows =
        server.query(QStringLiteral("SELECT xml FROM bookings WHERE book=%1 AND bday=%2").arg(book).arg(TodayDayNumber()));
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
}

// The service lines of stop `stopno` (1: the first delivery) of a job the
// server stores, in order, each as the values of `attributes` joined by
// blanks (by default "code fee gst pay", the amounts in cents); empty when
// the job has no such stop.
inline QStringList StoredLines(const QString &xml, int stopno,
                               std::initializer_list<const char *> attributes = {"code", "fee", "gst", "pay"})
{
    QStringList lines;
    pugi::xml_document doc;
    const QByteArray text = xml.toUtf8();
    if (!doc.load_buffer(text.constData(), size_t(text.size())))
        return lines;
    for (pugi::xml_node stop : doc.document_element().children("stopaddress")) {
        if (stop.attribute("stopno").as_int() != stopno)
            continue;
        for (pugi::xml_node line : stop.children("service")) {
            QStringList values;
            for (const char *name : attributes)
                values << QString::fromUtf8(line.attribute(name).value());
            lines << values.join(QLatin1Char(' '));
        }
    }
    return lines;
}

// Amounts typed on the lines past those the leg's drop stop holds, with
// "Manually Override Pricing" ticked (left so when the job came with it): each
// into its column's box `after` lines past the last line held or added so
// far, left with Tab, and the number of lines the stop holds then checked.
// `held` receives the number of lines the stop held when the dialog opened.
struct AmountPastTheLines {
    const char *name;
    std::array<QLineEdit *, 6> TFJobMod::*column;
    int after;
    const char *typed;
    int added;  // the lines added by then
};
inline void TypeAmountsPastTheLines(TFJobMod &d, const std::vector<AmountPastTheLines> &cases, int *held)
{
    ASSERT_TRUE(WaitIdle(d));
    *held = int(d.session.DropStop()->SServices.size());
    if (!d.man0->isChecked())
        QTest::mouseClick(d.man0, Qt::LeftButton, {}, QPoint(8, d.man0->height() / 2));
    ASSERT_TRUE(d.man0->isChecked());
    int last = *held - 1;
    for (const AmountPastTheLines &c : cases) {
        SCOPED_TRACE(c.name);
        const int line = last + 1 + c.after;
        ASSERT_LT(line, 6);
        QLineEdit *box = (d.*c.column)[size_t(line)];
        ASSERT_TRUE(box->isEnabled());
        TypeAndLeaveSettled(box, QString::fromLatin1(c.typed));
        ASSERT_TRUE(WaitIdle(d));
        ASSERT_EQ(int(d.session.DropStop()->SServices.size()), *held + c.added);
        last = *held + c.added - 1;
    }
}

class JobModifyServerTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        RegisterJobModify();
        TStepAnimation::Instant = true;
    }
    void TearDown() override
    {
        TStepAnimation::Instant = false;
        ScreenServices.clear();
        CommandServices.clear();
        LoggedInServerTest::TearDown();
    }
    // A list row of today's job `book`.
    static std::unique_ptr<TListJob> Row(int book)
    {
        auto r = std::make_unique<TListJob>();
        r->book = book;
        r->bday = TodayDayNumber();
        return r;
    }
    // The logged requests of `module` holding `needle` (all of them for an
    // empty one).
    QStringList Sent(const QString &module, const QString &needle = QString()) const
    {
        return RequestsHolding(*server, module, needle);
    }
    QString Stored(int book) const { return StoredBooking(*server, book); }
};
