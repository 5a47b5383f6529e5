/*
 * Shows one driver's messages of the day and sends him a text, closing with a result that tells
 * the caller whether the answered message is to be deleted. ShowMessageDriver sets the driver,
 * photo id and original text, and the first show event then runs FormShow, which queues the
 * history and photo requests. These requests use the shared link FQivP one after the other, and
 * the dialog may be closed while one is waiting, so the code checks that it still exists before
 * going on. Each way of closing passes through done, which stores the window's place for next
 * time.
 */
#include "screens/messages/TFMessageDriver.h"

#include "commands/DriverMessage.h"
#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Format.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/Tools.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/DataFolders.h"
#include "platform/DialogOpening.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/WindowPlace.h"
#include "platform/ShellOpen.h"
#include "screens/messages/DriverMessageMemo.h"
#include "shell/TFQivDespatch.h"
#include "screens/common/ClientFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Builds the widgets, then restores the stored height and position. The driver is not known yet,
// so whatever depends on him waits for FormShow.
TFMessageDriver::TFMessageDriver(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageDriver"));
    setWindowTitle(QStringLiteral("Message Driver"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    outer->addLayout(left);
    left->addWidget(new QLabel(QStringLiteral("Send Message To Driver"), this));
    left->addLayout(MakeDriverIdentity(this, DriverNumber, DriverName));
    FMsg = AddQuickMessages(this, left);

    auto *right = new QVBoxLayout;
    outer->addLayout(right, 1);
    HistCaption = new QLabel(QStringLiteral("Query History (Today) Control-C to copy"), this);
    right->addWidget(HistCaption);
    HistView = new QTreeWidget(this);
    HistView->setObjectName(QStringLiteral("HistView"));
    HistView->setRootIsDecorated(false);
    HistView->setSelectionBehavior(QAbstractItemView::SelectRows);
    HistView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HistView->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("From Optr"), QStringLiteral("Job No"),
                               QStringLiteral("Message")});
    const int widths[] = {70, 100, 60, 400};
    for (int c = 0; c < 4; ++c)
        HistView->setColumnWidth(c, widths[c]);
    HistView->setFixedHeight(HistoryHeight - 30);
    // The tree handles its own key presses and a plain label has no double-click signal, so both
    // are watched through eventFilter.
    HistView->installEventFilter(this);
    right->addWidget(HistView);
    right->addWidget(new QLabel(QStringLiteral("Original Driver Message"), this));
    auto *orig = new QHBoxLayout;
    OriginalMessage = new QPlainTextEdit(this);
    OriginalMessage->setObjectName(QStringLiteral("OriginalMessage"));
    OriginalMessage->setReadOnly(true);
    orig->addWidget(OriginalMessage, 1);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(122, 87);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->installEventFilter(this);
    orig->addWidget(Image1);
    right->addLayout(orig);
    DriverMessage = AddMessageMemo(
        this, right, QStringLiteral("Message To Driver \r\n(Control-Enter to force a new line)"), 240, 0);
    right->addLayout(MakeSendButtons(this, QStringLiteral("S&end && Del"), 4, [this](int r) { Button1Click(r); },
                                     SendButton, SendDelButton, DeleteButton, CancelButton));

    // FormCreate
    int height = DesignHeight;
    // Hiding the history takes its share off the height: 527 - 238 = 289 pixels.
    if (!PrefDrMsgShowQueryhistory) {
        HistCaption->hide();
        HistView->hide();
        height -= HistoryHeight;
    }
    resize(DesignWidth, height);
    TRegistry reg;
    // Reads the key that done() writes to. The width is not restored and stays as designed.
    if (reg.OpenKey(WindowStateKey(QStringLiteral("\\MessageDriver2")), true)) {
        const std::optional<int> h = reg.TryReadInteger(QStringLiteral("height"));
        // A stored height of 1569 is passed over, and the height worked out above stays.
        if (h && *h != 1569)
            resize(width(), *h);
        const std::optional<int> top = reg.TryReadInteger(QStringLiteral("top"));
        const std::optional<int> leftPos = reg.TryReadInteger(QStringLiteral("left"));
        // If one coordinate is missing, the window keeps its present one for that direction.
        if (top || leftPos)
            PutWindowAt(this, QPoint(leftPos.value_or(x()), top.value_or(y())));
    }
    OriginalMessage->clear();
    DriverMessage->clear();
    ApplyTheme(this);
}

// A dialog can get more than one show event, for instance when hidden and shown again. The flag
// makes sure the history and photo are requested just once and the typed text keeps its place.
void TFMessageDriver::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Asks for the driver's messages of the server's current day and lists them. The old rows are
// cleared first, so after a failure the list is empty, and the error message tells this apart from
// a day without messages.
void TFMessageDriver::LoadHistory()
{
    HistView->clear();
    TFQivP *link = FQivP;
    if (!link)
        return;
    const QString unread = QStringLiteral("The driver's messages of today could not be read.");
    // The link's document belongs to the request it waits for.
    if (link->busy) {
        ShowErrorMessage(RefusalText(unread, LinkBusyReason()));
        return;
    }
    int y = 0, m = 0, d = 0;
    DecodeDate(ServerNow(), &y, &m, &d);
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link->xml.document_element().append_child("mobmess");
    SetAttr(e, "command", "list");
    SetAttr(e, "drno", IntToAttr(currentDriver));
    // The day is sent as years since 1900 followed by two digits each for month and day: 5 March
    // 2024 becomes 124, 03, 05, so "1240305".
    SetAttr(e, "bday", Format("%d%.2d%.2d", y - 1900, m, d));
    QPointer<TFMessageDriver> self(this);
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    // Closed meanwhile, the despatcher no longer looks at the history.
    if (!StillOpen(self))
        return;
    // Not read is not a day without messages.
    if (!j) {
        ShowErrorMessage(RefusalText(unread, j.reason));
        return;
    }
    // Steps over comments or text before the first element. If there is none, section is null and
    // the loop below simply does not run.
    pugi::xml_node section = link->xml.document_element().first_child();
    while (section && section.type() != pugi::node_element)
        section = section.next_sibling();
    for (pugi::xml_node h = section.first_child(); h; h = h.next_sibling()) {
        if (h.type() != pugi::node_element)
            continue;
        auto *item = new QTreeWidgetItem;
        item->setText(0, FormatDateTime(QStringLiteral("hh:nn"), GetAttrDateTime(h, "stamp")));
        item->setText(1, GetAttrText(h, "optr"));
        const int book = GetAttrInt(h, "book");
        // Book 0 means the message belongs to no job, so the column stays blank instead of showing
        // 0.
        item->setText(2, book != 0 ? QString::number(book) : QString());
        item->setText(3, GetNodeText(h));
        // Inserting at the top reverses the reply: its last entry ends up as the first row.
        HistView->insertTopLevelItem(0, item);
    }
}

// Relies on the driver and the original text being set before the dialog is shown. Without an
// original text there is no message to delete, so the Delete button is hidden.
void TFMessageDriver::FormShow()
{
    DeleteButton->setVisible(!OriginalMessage->toPlainText().isEmpty());
    for (int n = 1; n <= 12; ++n)
        FMsg[n - 1]->setText(QuickMessageCaption(n, PrefGeneralMsg[n]));
    if (DriverListHandler) {
        DriverNumber->setText(DriverListHandler->GetDriverDisplayNumber(currentDriver));
        DriverName->setText(DriverListHandler->GetDriverName(currentDriver));
    }
    DriverMessage->setFocus();
    // Queued last, so the driver's name, the quick messages and the focus are in place before any
    // waiting for the server.
    RunOpeningWork(this, [this] { LoadHistoryAndPhoto(); });
}

// The two requests run in turn because they share one link and its document.
void TFMessageDriver::LoadHistoryAndPhoto()
{
    QPointer<TFMessageDriver> self(this);
    LoadHistory();
    // The link is tested again here: LoadHistory also returns when it found the link busy, and
    // starting the photo then would overwrite the waiting request. An id of 0 or less means there
    // is no photo.
    if (!StillOpen(self) || currentBlobID <= 0 || !FQivP || FQivP->busy)
        return;
    QString file = QueryPhotoFile();
    FQivP->InitXML(QStringLiteral("qiv"));
    SetAttr(FQivP->xml.document_element().append_child("photo"), "id", IntToAttr(currentBlobID));
    // The dialog may have been closed during the download, so self is tested before Image1 is
    // touched.
    if (FQivP->MessageQivFile(QStringLiteral("signature"), 2, 120, file, QStringLiteral("the photo")) && self)
        LoadImageOriented(file, Image1);
}

void TFMessageDriver::keyPressEvent(QKeyEvent *event)
{
    if (QuickMessageKey(event->key(), FMsg, DriverMessage)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Adds Control-C to the history and a double click to the photo; other events go on to QDialog.
bool TFMessageDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == HistView && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_C && (k->modifiers() & Qt::ControlModifier)) {
            // Copies the message column alone, whichever column is current. The key is taken even
            // when no row is selected, so the tree's own copying of the current cell never runs.
            if (QTreeWidgetItem *item = HistView->currentItem(); item && item->isSelected())
                QApplication::clipboard()->setText(item->text(3));
            return true;
        }
    }
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
        Image1DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Fetches the photo again into a fixed file in the temporary folder, replacing the one from last
// time, and opens it with the system's viewer. After the request just the local file name is used,
// so nothing here depends on the dialog still being open.
void TFMessageDriver::Image1DblClick()
{
    if (currentBlobID <= 0 || !FQivP || FQivP->busy)
        return;
    QString file = GetTempFolder() + QStringLiteral("/driverPhoto.jpg");
    FQivP->InitXML(QStringLiteral("qiv"));
    SetAttr(FQivP->xml.document_element().append_child("photo"), "id", IntToAttr(currentBlobID));
    if (FQivP->MessageQivFile(QStringLiteral("signature"), 2, 120, file, QStringLiteral("the photo")))
        ShellOpenFile(file);
}

// The result is the number of the button clicked, 1 or 4. It is handed to done() only after the
// text went out, so a failed send can never lead to the answered message being deleted.
void TFMessageDriver::Button1Click(int result)
{
    // Without a driver there is nobody to send to, and the dialog closes with the chosen result at
    // once.
    if (currentDriver == -1) {
        done(result);
        return;
    }
    // A driver missing from the roster is treated like one logged off; the dialog stays open and
    // the text is kept.
    const TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(currentDriver) : nullptr;
    if (!d || d->drloggedon == 4) {
        ShowErrorMessage(QStringLiteral("Driver not currently logged on"));
        return;
    }
    // Copied because the number is needed after the send, before the dialog is next known to
    // exist.
    const int drno = currentDriver;
    QPointer<TFMessageDriver> self(this);
    const QString user = PrefAllQueriesFromDespatch ? QStringLiteral("despatch") : OperatorName;
    QString why;
    const bool sent = DCSendMessage(drno, DriverMessage->toPlainText(), user, nullptr, &why);
    if (!self)
        return;
    if (!sent) {
        ShowErrorMessage(RefusalText(QStringLiteral("Message could not be sent to the driver"), why));
        return;
    }
    // Every message list clears the driver's messages once the text went out.
    if (FQivDespatch)
        FQivDespatch->SendMessageToDriver(nullptr, drno);
    // Tested a second time, as the dialog could also have gone during the call to the main window.
    if (self)
        done(result);
}

void TFMessageDriver::done(int r)
{
    SaveWindowGeometry(this, QStringLiteral("\\MessageDriver2"));
    // Escape and the title bar's close button arrive as Rejected, which is 0; they are reported as
    // 2.
    QDialog::done(r == QDialog::Rejected ? 2 : r);
}

// The fields must be filled before exec(), whose show event runs FormShow and reads them. Results
// other than 4 return false, so a plain send keeps the answered message.
bool ShowMessageDriver(int drno, const QString &text, int photoId)
{
    TFMessageDriver dialog(FQivDespatch);
    dialog.currentDriver = drno;
    dialog.currentBlobID = photoId;
    dialog.OriginalMessage->setPlainText(text.trimmed());
    return dialog.exec() == 4;
}
