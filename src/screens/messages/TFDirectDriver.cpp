/*
 * Lets the despatcher send a driver to a job or suburb, then brings the driver's zone lists into
 * line with that place. ShowDirectDriver() runs the window: FormShow() lists the driver's jobs, a
 * function key in that list composes a message from a quick message and the selected row, and the
 * send buttons deliver it. Composing also leaves the chosen suburb in `subno`. Once the window has
 * closed after a send, DirectDriverChannelUpdate() turns that suburb into a zone, takes the driver
 * off other lists and asks for the new one.
 */
#include "screens/messages/TFDirectDriver.h"

#include "commands/DriverMessage.h"
#include "commands/ScreenServices.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "frames/messages/TDriverQuery.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"
#include "screens/messages/DriverMessageMemo.h"
#include "screens/messages/MessagePlacement.h"
#include "shell/TFQivDespatch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sstream>

namespace {

QString Place(const QString &sub, const QString &name)
{
    // "Newtown " with "Hotel" gives "Newtown, Hotel"; a blank name returns the suburb untouched,
    // trailing spaces included.
    return name.trimmed().isEmpty() ? sub : sub.trimmed() + QStringLiteral(", ") + name.trimmed();
}

} // namespace

TFDirectDriver::TFDirectDriver(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DirectDriver"));
    setWindowTitle(QStringLiteral("Direct Driver"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    outer->addLayout(left);
    left->addWidget(new QLabel(QStringLiteral("Direct Driver"), this));
    left->addLayout(MakeDriverIdentity(this, DriverNumber, DriverName));
    left->addWidget(new QLabel(QStringLiteral("Original Driver Message"), this));
    OriginalMessage = new QPlainTextEdit(this);
    OriginalMessage->setObjectName(QStringLiteral("OriginalMessage"));
    OriginalMessage->setReadOnly(true);
    OriginalMessage->setMaximumHeight(50);
    left->addWidget(OriginalMessage);
    FMsg = AddQuickMessages(this, left);

    auto *right = new QVBoxLayout;
    outer->addLayout(right, 1);
    MessageList = new QTableWidget(this);
    MessageList->setObjectName(QStringLiteral("MessageList"));
    MessageList->setColumnCount(3);
    MessageList->setHorizontalHeaderLabels({QStringLiteral("Job No"), QStringLiteral("Direct"), QStringLiteral("Location")});
    MessageList->verticalHeader()->hide();
    MessageList->verticalHeader()->setDefaultSectionSize(18);
    MessageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessageList->setSelectionMode(QAbstractItemView::SingleSelection);
    MessageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessageList->setColumnWidth(0, 63);
    MessageList->setColumnWidth(1, 81);
    MessageList->setColumnWidth(2, 228);
    // Lets eventFilter() see function keys before the table does. The keys compose a message only
    // while the list has the focus.
    MessageList->installEventFilter(this);
    right->addWidget(MessageList, 1);
    DriverMessage = AddMessageMemo(
        this, right, QStringLiteral("Message To Driver \r\n(Control-Enter to force a new line)"), 500, 0);
    DriverMessage->setMaximumHeight(80);
    right->addLayout(MakeSendButtons(this, QStringLiteral("&Send + Del"), 5, [this](int r) { SendClick(r); },
                                     SendButton, SendDelButton, DeleteButton, CancelButton));
    resize(616, 383);
    TRegistry reg;
    if (reg.OpenKey(WindowStateKey(QStringLiteral("\\DirectDriver")), true)) {
        const auto w = reg.TryReadInteger(QStringLiteral("width"));
        const auto h = reg.TryReadInteger(QStringLiteral("height"));
        // A value not saved yet falls back to the current one, so a first opening keeps 616 by
        // 383.
        resize(w.value_or(width()), h.value_or(height()));
        const auto t = reg.TryReadInteger(QStringLiteral("top"));
        const auto l = reg.TryReadInteger(QStringLiteral("left"));
        PutWindowAt(this, QPoint(l.value_or(x()), t.value_or(y())));
    }
}

bool TFDirectDriver::manualMessage() const
{
    return DriverMessage->typed;
}

void TFDirectDriver::FormShow()
{
    ApplyTheme(this);
    // The labels count from 0 and the preference texts from 1, so F1 uses FMsg[0] and
    // PrefDirectDriverMsg[1].
    for (int n = 1; n <= 12; ++n)
        FMsg[n - 1]->setText(QuickMessageCaption(n, PrefDirectDriverMsg[n]));
    // Row 0 is the "NO JOB" choice and has no joblist entry, so table row 1 belongs to joblist[0].
    MessageList->setRowCount(1);
    MessageList->setItem(0, 0, new QTableWidgetItem(QStringLiteral("NO JOB")));
    MessageList->setItem(0, 1, new QTableWidgetItem(QString()));
    MessageList->setItem(0, 2, new QTableWidgetItem(QString()));
    // The empty "Direct" column gives its width to "Location": 228 + 81 = 309. Running this again
    // adds 0, as column 1 is then 0 wide.
    MessageList->setColumnWidth(2, MessageList->columnWidth(2) + MessageList->columnWidth(1));
    MessageList->setColumnWidth(1, 0);
    joblist.clear();
    // Adds the table row and its joblist entry together. MessageListKeyDown() finds the entry by
    // row position, so the two must keep the same order; sorting the table alone would break that.
    const auto addRow = [this](const QString &label, const QString &place, const TRow &row) {
        const int r = MessageList->rowCount();
        MessageList->setRowCount(r + 1);
        MessageList->setItem(r, 0, new QTableWidgetItem(label));
        MessageList->setItem(r, 1, new QTableWidgetItem(QString()));
        MessageList->setItem(r, 2, new QTableWidgetItem(place));
        joblist.push_back(row);
    };
    if (JobListHandler) {
        for (const auto &jp : JobListHandler->_activeJobList) {
            const TListJob &job = *jp;
            if (job.time_a == 0 || job.drno != currentDriver)
                continue;
            const QString userno = job.userno;
            // The job's own number is shown only if the preference is on and the number is not
            // blank; otherwise the booking number is.
            const QString label =
                PrefShowOwnNo && !userno.trimmed().isEmpty() ? userno : QString::number(job.book);
            // With more than two stops and time_p set, each later stop without its own time_p gets
            // a row: of stops 0 to 3 with stop 1 done, rows appear for 2 and 3. Other jobs get one
            // row, the "to" place once time_p is set and the "from" place before that.
            if (job.stops.size() > 2 && job.time_p > 0) {
                for (size_t k = 1; k < job.stops.size(); ++k) {
                    const TListJobStop &s = *job.stops[k];
                    if (s.time_p > 0)
                        continue;
                    addRow(label, Place(s.sub, s.name), TRow{job.book, job.bday, s.stopid, s.subno});
                }
            } else if (job.time_p != 0) {
                addRow(label, Place(job.tosub, job.tname), TRow{job.book, job.bday, 0, job.tos});
            } else {
                addRow(label, Place(job.fromsub, job.fname), TRow{job.book, job.bday, 0, job.frs});
            }
        }
    }
    if (DriverListHandler) {
        DriverName->setText(DriverListHandler->GetDriverName(currentDriver));
        DriverNumber->setText(DriverListHandler->GetDriverDisplayNumber(currentDriver));
    }
    OriginalMessage->setPlainText(original);
    // Starts on "NO JOB" with the focus in the list, so a function key works at once and leads to
    // the suburb choice.
    MessageList->setCurrentCell(0, 0);
    MessageList->setFocus();
    DriverMessage->clear();
}

void TFDirectDriver::MessageListKeyDown(int n)
{
    // The quick message is held to 99 characters, which leaves room in the 500-character box for
    // the place added below.
    DriverMessage->SetTextAtEnd(QuickMessageOf(n, FMsg[n - 1]->text()).left(99));
    const int r = MessageList->currentRow() + 1;  // 1 = "NO JOB"
    if (r == 1) {
        // With this preference on, no suburb is asked for and `subno` stays as it was; only a
        // space is added, ready for typing.
        if (PrefNoDirectSuburb) {
            DriverMessage->SetTextAtEnd(DriverMessage->toPlainText() + QLatin1Char(' '));
        } else {
            const QPoint at = MessageList->mapToGlobal(QPoint(0, 0));
            QString name;
            int chosen = 0;
            // The window may be gone by the time the picker returns, so the pointer is tested
            // before any member is used.
            QPointer<TFDirectDriver> self(this);
            const bool picked = ScreenServices.PickDriverSuburb(currentDriver, at.x(), at.y(),
                                                                QStringLiteral("Set New Driver Suburb"), name, chosen);
            if (!self)
                return;
            // Giving up the picker leaves the quick message in the box and `subno` unchanged, with
            // the focus back in the list for another key.
            if (!picked) {
                MessageList->setFocus();
                return;
            }
            subno = chosen;
            DriverMessage->SetTextAtEnd(DriverMessage->toPlainText() + QLatin1Char(' ') + name);
        }
    } else if (r >= 2 && size_t(r - 2) < joblist.size()) {
        const auto cell = [this, r](int c) {
            const QTableWidgetItem *i = MessageList->item(r - 1, c);
            return i ? i->text() : QString();
        };
        // Column 1 is filled blank by FormShow(), so "Go to" on job 1234 at Newtown becomes "Go to
        // JOB 1234- Newtown".
        DriverMessage->SetTextAtEnd(DriverMessage->toPlainText() + cell(1) + QStringLiteral(" JOB ") + cell(0) +
                                    QStringLiteral("- ") + cell(2));
        // r is the table row plus 1 and joblist lacks the "NO JOB" row, hence r - 2: table row 2
        // gives r = 3 and joblist[1].
        subno = joblist[size_t(r - 2)].subno;
    }
    DriverMessage->setFocus();
    DriverMessage->SetTextAtEnd(DriverMessage->toPlainText());
}

bool TFDirectDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MessageList && event->type() == QEvent::KeyPress) {
        const int n = FunctionKeyNumber(static_cast<QKeyEvent *>(event)->key());
        if (n > 0) {
            MessageListKeyDown(n);
            // Returning true ends the event here, so the table does not act on the key as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFDirectDriver::SendClick(int result)
{
    if (currentDriver != -1) {
        QPointer<TFDirectDriver> self(this);
        QString why;
        const bool sent = DCSendMessage(currentDriver, DriverMessage->toPlainText(), OperatorName, nullptr, &why);
        if (!self)
            return;
        // A refused message keeps the window open with its text. done() is not reached, so no zone
        // lists are changed either.
        if (!sent) {
            ShowErrorMessage(RefusalText(QStringLiteral("Message could not be sent to the driver"), why));
            return;
        }
    }
    done(result);
}

void TFDirectDriver::done(int r)
{
    // Buttons, Escape and the close box all end in done(), so the geometry is saved here whichever
    // way the window closes.
    SaveWindowGeometry(this, QStringLiteral("\\DirectDriver"));
    // Escape and the close box arrive as Rejected, which is 0; they become 2 so that they count as
    // Cancel.
    QDialog::done(r == QDialog::Rejected ? 2 : r);
}

int DirectDriverResult(int modalResult)
{
    // Turns button codes into the caller's codes: Send stays 1, Send + Del goes from 4 to 3,
    // Delete goes from 5 to 2, and Cancel gives 0.
    switch (modalResult) {
    case 1: return 1;
    case 4: return 3;
    case 5: return 2;
    default: return 0;
    }
}

TChannelMoves DirectDriverChannelMoves(int drno, int zone, int zoneCount)
{
    TChannelMoves moves;
    // Channel lists are searched by the four-digit text, so driver 57 is looked up as "0057".
    const QString entry = Format("%.4d", drno);
    // The smallest limit wins, which keeps the index inside the channels. With no zones `last` is
    // -1 and the loop does not run.
    const int last = std::min({zoneCount - 1, 50, DriverZoneCount - 1});
    for (int i = 0; i <= last; ++i) {
        const bool onList = DriverListHandler && DriverListHandler->channels[size_t(i)].contains(entry);
        // Being on the target list already needs no move. A driver on lists 3 and 7 bound for zone
        // 7 only leaves 3; bound for zone 5, the driver leaves both and joins 5.
        if (zone == i && onList)
            continue;
        if (onList)
            moves.leave.push_back(i);
        else if (zone == i)
            moves.join = i;
    }
    return moves;
}

void DirectDriverChannelUpdate(int drno, int subno)
{
    // A suburb outside the table gives zone -1, which matches no list: the driver then leaves
    // every list checked and joins none.
    const int zone = subno >= 0 && subno <= ZoneTableLast ? ZoneOfSuburb[size_t(subno)] : -1;
    const TChannelMoves moves = DirectDriverChannelMoves(drno, zone, ZoneNameList.count());
    // Every list the driver could not be taken off is said, once.
    QStringList kept;
    QString why;
    for (int list : moves.leave) {
        // Without a link the loop still goes on, so that each remaining list is named in the error
        // below.
        TFQivP *link = FQivP;
        if (!link) {
            kept << QString::number(list);
            why = NoReplyReason();
            continue;
        }
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = link->xml.document_element().append_child("mydrvs");
        SetAttr(e, "command", "delete");
        SetAttr(e, "driver", IntToAttr(drno));
        SetAttr(e, "list", IntToAttr(list));
        SetAttr(e, "details", "from direct driver window");
        SetAttr(e, "optr", OperatorName);
        // Each list has its own request and its own verdict, so one refusal does not stop the
        // removals that follow.
        if (const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
            !j) {
            kept << QString::number(list);
            why = j.reason;
        }
    }
    // One message names all the lists that failed, but `why` holds only the last failure's reason.
    if (!kept.isEmpty())
        ShowErrorMessage(RefusalText(QStringLiteral("Driver %1 was not taken off zone list %2.")
                                         .arg(drno)
                                         .arg(kept.join(QStringLiteral(", "))),
                                     why));
    // Joining goes out over a different connection from the removals and is asked for even if some
    // of them failed. No reply is awaited here.
    if (moves.join >= 0 && DListComms1) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("client2zenk");
        SetAttr(root, "type", "request");
        SetAttr(root, "list", "mydrvs");
        pugi::xml_node dr = root.append_child("dr");
        SetAttr(dr, "driver", IntToAttr(drno));
        SetAttr(dr, "list", IntToAttr(moves.join));
        std::ostringstream text;
        // Raw format writes the request without indents or line breaks.
        root.print(text, "", pugi::format_raw);
        DListComms1->WriteRequest(QString::fromStdString(text.str()));
    }
}

int ShowDirectDriver(int drno, const TDriverQuery *message, QPoint pt, bool &quickOnly)
{
    auto *window = new TFDirectDriver(FQivDespatch);
    QPointer<TFDirectDriver> guard(window);
    // The constructor has already restored any saved size, so the position is worked out for the
    // size the window will have.
    window->move(PlaceAtMonitorEdge(window->frameGeometry().size(), pt, MonitorWorkAreas()));
    window->currentDriver = drno;
    // A message is optional. Without one there is nothing to send and delete, so that button is
    // hidden.
    if (message) {
        window->original = message->mtype + QLatin1Char(' ') + message->suburb;
        window->SendDelButton->show();
    } else {
        window->original.clear();
        window->SendDelButton->hide();
    }
    window->subno = 0;
    quickOnly = true;
    window->FormShow();
    const int modal = window->exec();
    // Both values live in the window and must be copied before it is deleted.
    const int subno = window->subno;
    const bool manual = window->manualMessage();
    delete window;
    // Zone lists change only after a send (1 or 4) that had a suburb behind it. Delete and Cancel
    // leave them alone, as does a message written without picking a place.
    if ((modal == 1 || modal == 4) && subno > 0 && !PrefNoChannelChange)
        DirectDriverChannelUpdate(drno, subno);
    // Stays true when the text came from function keys alone; one printable character typed in the
    // box makes it false.
    quickOnly = !manual;
    return DirectDriverResult(modal);
}
