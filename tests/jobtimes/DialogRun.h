#pragma once
// Drives a modal dialog of type T as soon as it is the active modal window;
// one left open two seconds after its drive is rejected and fails the test,
// so no test hangs on it. Also the fixture of the dialog tests: a demo
// despatcher with the pushed job list.
#include "JobListsFixture.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

template <class T>
class DialogRun
{
public:
    explicit DialogRun(std::function<void(T &)> drive) : m_drive(std::move(drive))
    {
        m_elapsed.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    ~DialogRun() { EXPECT_TRUE(m_ran) << "the dialog never opened"; }

private:
    void Poll()
    {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!m_ran && dialog && dialog->isVisible()) {
            m_ran = true;
            m_dialog = dialog;
            if (!QTest::qWaitForWindowActive(dialog))
                ADD_FAILURE() << "the dialog did not become active";
            m_elapsed.restart();
            m_drive(*dialog);
            return;
        }
        if (m_ran && m_dialog && m_dialog->isVisible() && m_elapsed.elapsed() > 2000 &&
            !QApplication::activeModalWidget()->inherits("QMessageBox")) {
            ADD_FAILURE() << "the dialog was left open";
            m_dialog->reject();
        }
        if (m_ran && (!m_dialog || !m_dialog->isVisible()))
            m_timer.stop();
    }

    std::function<void(T &)> m_drive;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    QPointer<T> m_dialog;
    bool m_ran = false;
};

class DemoDialogTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        StartJobLists(true);
        ASSERT_TRUE(WaitForPushedLists());
    }
    static int TodayNumber() { return DayNumber(Today()); }
    // A job as the job windows load it.
    std::unique_ptr<TQivJob> Fetch(int book)
    {
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node root = FQivP->xml.document_element();
        pugi::xml_node v = root.append_child("version");
        SetAttr(v, "version", "1.0");
        SetAttr(v, "id", "");
        pugi::xml_node b = root.append_child("booking");
        SetAttr(b, "book", IntToAttr(book));
        SetAttr(b, "bday", DateToAttr(Today()));
        SetAttr(b, "cust", "*");
        SetAttr(b, "command", "STATUS");
        if (!FQivP->MessageQiv(QStringLiteral("booking"), 1, 1, 10))
            return nullptr;
        return std::make_unique<TQivJob>(FQivP->xml.document_element().first_child(), true);
    }
    TListJob *Row(int book) const { return JobListHandler->GetJob(book, TodayNumber()); }
    // The last request of the despatch module, from its root element.
    QString LastDespatch() const
    {
        const auto sent = server->requests(QStringLiteral("despatch"));
        if (sent.isEmpty())
            return QString();
        const QString text = sent.last().text;
        return text.mid(text.indexOf(QStringLiteral("<qiv"))).trimmed();
    }
};
