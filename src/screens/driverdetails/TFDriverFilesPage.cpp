/*
 * Lists, adds, deletes and opens the documents a server keeps for one driver. Each action is a
 * request over the host window's link; events run while it waits, so the page may be gone
 * afterwards and a QPointer is checked before its members are used again. btnDriverFilesClick
 * fills the list, and adding and deleting end by calling it, so the rows come from the server and
 * not from local edits. The document id travels in each row's user data, where deleting and
 * opening read it. The static list and delete requests need no page, and the full-details window
 * uses them too.
 */
#include "screens/driverdetails/TFDriverFilesPage.h"
#include "screens/driverdetails/TDriverDetailsHost.h"

#include "commands/SignatureUpload.h"
#include "core/ReplyJudgement.h"
#include "core/RequestFailureNotice.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "platform/ShellOpen.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The page's own folder under the per-process private folder: downloads and
// converted pictures live there, out of other users' reach.
QString FilesFolder()
{
    // The folder is made on first use and its permissions are set only then. The execute bit is
    // what lets the owner enter a directory, so read and write alone would not do.
    const QString name = ProcessFolder() + QStringLiteral("/driverfiles");
    if (!QDir(name).exists()) {
        QDir().mkpath(name);
        QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return name;
}

bool AcceptedExtension(const QString &filename)
{
    // Only the last suffix counts, in any case: "scan.v2.PDF" gives "pdf" and is accepted, a name
    // without a suffix gives an empty string and is not.
    static const QStringList accepted = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("pdf"),
                                         QStringLiteral("gif")};
    return accepted.contains(QFileInfo(filename).suffix().toLower());
}

} // namespace

TFDriverFilesPage::TFDriverFilesPage(TDriverDetailsHost *w)
    : QWidget(nullptr), window(w)
{
    setObjectName(QStringLiteral("TabSheet6"));
    auto *v = new QVBoxLayout(this);
    lstFiles = new QTreeWidget(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Description")});
    lstFiles->setRootIsDecorated(false);
    lstFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFiles->header()->resizeSection(0, 260);
    v->addWidget(lstFiles);
    auto *bar = new QHBoxLayout;
    Button16 = new QPushButton(QStringLiteral("Add File"), this);
    Button16->setObjectName(QStringLiteral("Button16"));
    Button17 = new QPushButton(QStringLiteral("Delete File"), this);
    Button17->setObjectName(QStringLiteral("Button17"));
    bar->addWidget(Button16);
    bar->addWidget(Button17);
    bar->addStretch();
    v->addLayout(bar);
    connect(Button16, &QPushButton::clicked, this, &TFDriverFilesPage::Button16Click);
    connect(Button17, &QPushButton::clicked, this, &TFDriverFilesPage::Button17Click);
    // The signal's item and column are dropped; the slot reads the list's current item instead, so
    // it can also be called directly.
    connect(lstFiles, &QTreeWidget::itemDoubleClicked, this, [this] { lstFilesDblClick(); });
}

bool TFDriverFilesPage::IsReservedPhotoName(int drno, const QString &name, bool uploading)
{
    // For driver 12, "12_DriverPhoto.JPG" is reserved in both modes, while "12_driverphoto.jpeg"
    // is reserved only for an upload; in a listing it remains an ordinary row.
    const QString base = QString::number(drno) + QStringLiteral("_driverphoto.");
    return name.compare(base + QStringLiteral("jpg"), Qt::CaseInsensitive) == 0 ||
           (uploading && name.compare(base + QStringLiteral("jpeg"), Qt::CaseInsensitive) == 0);
}

bool TFDriverFilesPage::ListDriverFiles(TFQivP *link, int drno, std::vector<TDrFileList> &out, QString *why)
{
    out.clear();
    if (!link)
        return false;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link->xml.document_element().append_child("job");
    SetAttr(e, "command", "driverfilelist");
    SetAttrInt(e, "driver", drno);
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j) {
        if (why)
            *why = j.reason;
        return false;
    }
    pugi::xml_node section;
    // Takes the root's first element whatever its name, passing over text and comments; the loop
    // ends as soon as section is set. With no element at all, section stays a null node, whose
    // first_child is null too, so the next loop does not run and the result is an empty list with
    // true.
    for (pugi::xml_node c = link->xml.document_element().first_child(); c && !section; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            section = c;
    for (pugi::xml_node f = section.first_child(); f; f = f.next_sibling()) {
        if (f.type() != pugi::node_element || qstricmp(f.name(), "file") != 0)
            continue;
        TDrFileList row;
        row.filename = GetAttrText(f, "filename");
        row.description = GetAttrText(f, "description");
        row.id = GetAttrText(f, "id").toInt();
        const QDateTime added =
            QDateTime::fromString(GetAttrText(f, "added"), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        // The day comes before the month in the reply. A date that does not parse leaves 0 instead
        // of dropping the row.
        row.timestamp = added.isValid() ? FromQDateTime(added) : 0;
        out.push_back(row);
    }
    return true;
}

bool TFDriverFilesPage::DeleteDriverFile(TFQivP *link, int drno, int id, QString *reason)
{
    if (!link)
        return false;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link->xml.document_element().append_child("job");
    SetAttr(e, "command", "driverfiledelete");
    SetAttrInt(e, "driver", drno);
    SetAttrInt(e, "id", id);
    const TReplyJudgement j = SendAndJudge(*link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j && reason)
        *reason = j.reason;
    return j.ok;
}

void TFDriverFilesPage::btnDriverFilesClick()
{
    window->ShowPage(TDriverDetailsHost::pgFiles);
    // The old rows go before the request, so a failed read leaves an empty list and not another
    // driver's files.
    lstFiles->clear();
    files.clear();
    const int drno = window->CurrentDriver();
    QPointer<TFDriverFilesPage> self(this);
    std::vector<TDrFileList> listed;
    QString why;
    const bool ok = ListDriverFiles(window->Link(), drno, listed, &why);
    if (!self)
        return;
    // Not read is not a driver without files.
    if (!ok) {
        if (!why.isEmpty())
            ShowErrorMessage(RefusalText(QStringLiteral("The driver's files could not be read."), why));
        return;
    }
    for (const TDrFileList &row : listed) {
        // Passing false hides only the .jpg form of the reserved name. The vector and the tree
        // skip the same rows and so keep the same order.
        if (IsReservedPhotoName(drno, row.filename, false))
            continue;
        files.push_back(row);
        auto *item = new QTreeWidgetItem(lstFiles, {row.filename, row.description});
        item->setData(0, Qt::UserRole, row.id);
    }
}

void TFDriverFilesPage::EnableButtons()
{
    Button16->setEnabled(true);
    Button17->setEnabled(true);
}

void TFDriverFilesPage::Button16Click()
{
    // Both buttons stay off until the upload returns: its wait lets events run, and a second click
    // would start another request in the middle of this one.
    Button16->setEnabled(false);
    Button17->setEnabled(false);
    QString file;
    if (!PromptOpenFile(QStringLiteral("Open"), file, QString(),
                        QStringLiteral("All Files (*);;PDF Documents (*.pdf);;Images (*.jpg *.gif *.jpeg)"))) {
        EnableButtons();
        return;
    }
    QPointer<TFDriverFilesPage> self(this);
    const bool sent = UploadFile(file);
    if (!self)
        return;
    EnableButtons();
    // True also covers a send that failed on the way, so the list is read again then too; only a
    // file stopped before sending leaves it as it is.
    if (sent)
        btnDriverFilesClick();
}

bool TFDriverFilesPage::UploadFile(const QString &filename)
{
    QString send = filename;
    QString converted;
    // Pictures of other kinds go as a JPEG made in the private folder; what
    // cannot be read as a picture is refused by the type check that follows.
    QFile original(filename);
    // The file must open before a conversion is tried. One that does not open keeps its own name
    // in send, and the upload call below decides about it.
    if (original.open(QIODevice::ReadOnly) && !AcceptedExtension(filename)) {
        original.close();
        QImage picture;
        if (picture.load(filename)) {
            // The last suffix is replaced, not added to: completeBaseName turns "view.old.png"
            // into "view.old", and ".jpg" follows.
            converted = FilesFolder() + QLatin1Char('/') + SafeBaseName(QFileInfo(filename).completeBaseName()) +
                        QStringLiteral(".jpg");
            // A copy left by an earlier picture of the same name must not pass for this one's
            // result.
            QFile::remove(converted);
            QFile check(converted);
            if (!picture.save(converted, "JPEG") || !check.open(QIODevice::ReadOnly)) {
                QFile::remove(converted);
                ShowErrorMessage(QStringLiteral("Cannot upload file, invalid format. Try JPG, PDF or GIF"));
                EnableButtons();
                return false;
            }
            send = converted;
        }
    }
    original.close();
    const int drno = window->CurrentDriver();
    // The name the server stores is the one sent: a picture converted to
    // JPEG may only now carry the photo's reserved name.
    if (IsReservedPhotoName(drno, QFileInfo(send).fileName(), true)) {
        if (!converted.isEmpty())
            QFile::remove(converted);
        ShowErrorMessage(QStringLiteral("Cannot upload driver file with this filename as it is reserved for the "
                                        "driver photo. Please use the Full Driver Details screen to change the "
                                        "driver photo."));
        EnableButtons();
        return false;
    }
    QPointer<TFDriverFilesPage> self(this);
    QString why;
    const TUploadResult result = UploadSigFile(window->Link(), QStringLiteral("adddriverdocument"),
                                               [drno](pugi::xml_node root) { SetAttrInt(root, "drno", drno); }, send,
                                               QString(), TSigNameOrder::BeforeFill, &why);
    // Uses only locals, so it runs before any check of self and the copy goes whatever the result.
    if (!converted.isEmpty())
        QFile::remove(converted);
    if (result == TUploadResult::Refused) {
        if (self)
            EnableButtons();
        return false;
    }
    // From here on no member is used, so the messages appear even when the page has gone.
    if (result == TUploadResult::Sent)
        ShowInformationMessage(QStringLiteral("File uploaded successfully"));
    else
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to send file") + QLatin1Char('\r') + QFileInfo(send).fileName(),
                                     why));
    return true;
}

void TFDriverFilesPage::Button17Click()
{
    QTreeWidgetItem *item = lstFiles->currentItem();
    if (!item || !window->Link())
        return;
    if (!ConfirmYesNo(QStringLiteral("Delete the file \"%1\"?").arg(item->text(0))))
        return;
    QPointer<TFDriverFilesPage> self(this);
    QString reason;
    const bool ok =
        DeleteDriverFile(window->Link(), window->CurrentDriver(), item->data(0, Qt::UserRole).toInt(), &reason);
    if (!self)
        return;
    if (!ok)
        ShowErrorMessage(QStringLiteral("Failed to delete file ") + reason);
    // The list shows what the server holds, refused or not.
    btnDriverFilesClick();
}

void TFDriverFilesPage::lstFilesDblClick()
{
    QTreeWidgetItem *item = lstFiles->currentItem();
    TFQivP *link = window->Link();
    if (!item || !link)
        return;
    const int id = item->data(0, Qt::UserRole).toInt();
    // The server's name is cut to a base name: nothing lands outside the
    // private folder.
    QString local = FilesFolder() + QLatin1Char('/') + SafeBaseName(item->text(0));
    // A link waiting for another request keeps that request's document.
    if (LinkBusy(link, QStringLiteral("Unable to download file")))
        return;
    // The list is off during the download, so another double-click cannot start a second request
    // on the same link.
    lstFiles->setEnabled(false);
    // With the old copy gone, a file found at this path afterwards must come from this request.
    QFile::remove(local);
    link->InitXML(QStringLiteral("qiv"));
    SetAttrInt(link->xml.document_element().append_child("photo"), "id", id);
    QPointer<TFDriverFilesPage> self(this);
    const bool ok = link->MessageQivFile(QStringLiteral("signature"), 2, 120, local, QStringLiteral("the file"));
    if (!self)
        return;
    // Opening needs a good reply and a file on disk; a good reply that left no file ends without a
    // message.
    if (ok && QFileInfo::exists(local)) {
        if (RunsWhenOpened(local))
            ShowErrorMessage(QStringLiteral("The file was saved but will not be opened:") + QLatin1Char('\r') + local);
        else
            ShellOpenFile(local);
    } else if (!ok) {
        // Refused, cancelled, cut short, too large: said with the reason.
        SayRequestFailed(link, QStringLiteral("Unable to download file"));
    }
    lstFiles->setEnabled(true);
}
