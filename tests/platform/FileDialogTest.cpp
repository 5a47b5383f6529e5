// The file dialogs of the console as they open (platform/FilePicker.h): the
// Save Details dialog of a message box's details shows every column of its
// detail view whole, heading and entries, within the screen.
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"

#include "GuiWait.h"
#include "Readability.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The request the "Save..." button under a box's "Show Details..." makes,
// taken from the button itself (the answerer cancels it).
FileRequest SaveDetailsRequest()
{
    MessageRequest r;
    r.kind = MsgKind::Error;
    r.caption = QStringLiteral("Error");
    QString reason = QStringLiteral("The job was not saved.\n");
    while (reason.size() < 100 * 1024)
        reason += QStringLiteral("a line of the server's reason, with some words in it\n");
    r.text = reason;
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(r);
    auto *save = box->findChild<QAbstractButton *>(QStringLiteral("messageDetailsSave"));
    if (!save)
        return {};
    ScriptedFileAnswerer files;
    save->click();
    return files.requests().value(0);
}

// A folder as a despatcher keeps one: a sub-folder and text files, each
// modified at a time of two-digit day, month and hour.
struct TFolder {
    QTemporaryDir dir;
    QStringList names{QStringLiteral("Archive"), QStringLiteral("details.txt"), QStringLiteral("manifest 14.txt")};
    TFolder()
    {
        const QDateTime when(QDate(2024, 12, 28), QTime(23, 58));
        QDir(dir.path()).mkdir(names[0]);
        for (const QString &name : names.mid(1)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::WriteOnly)) {
                f.write("job 1042 picked up\n");
                f.flush();
                f.setFileTime(when, QFileDevice::FileModificationTime);
            }
        }
    }
};

struct TShownDialog {
    std::unique_ptr<QFileDialog> dialog;
    QTreeView *view = nullptr;
    QFileSystemModel *model = nullptr;
    QModelIndex folder;
};

TShownDialog ShowDialog(FileRequest request, const TFolder &folder, QWidget *opener = nullptr)
{
    request.folder = folder.dir.filePath(QStringLiteral("details.txt"));
    TShownDialog shown;
    shown.dialog.reset(MakeFileDialog(request, opener));
    shown.dialog->show();
    shown.view = shown.dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    shown.model = shown.dialog->findChild<QFileSystemModel *>();
    if (shown.model)
        shown.folder = shown.model->index(folder.dir.path());
    return shown;
}

// Each entry of the folder listed with its date.
bool Listed(const TShownDialog &shown, const TFolder &folder)
{
    if (!shown.model || shown.model->rowCount(shown.folder) != folder.names.size())
        return false;
    for (int r = 0; r < folder.names.size(); ++r)
        if (shown.model->index(r, 3, shown.folder).data().toString().isEmpty())
            return false;
    return true;
}

// What keeps a column of the detail view from showing whole, one line each
// (none when all show): narrower than its heading or than an entry, or
// reaching past the view's right edge.
QStringList CutColumns(const TShownDialog &shown)
{
    QStringList cut;
    const QHeaderView *header = shown.view->header();
    const int right = shown.view->viewport()->width();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QString heading = shown.model->headerData(c, Qt::Horizontal).toString();
        const int width = header->sectionSize(c);
        const int position = header->sectionViewportPosition(c);
        if (width < header->sectionSizeHint(c))
            cut << QStringLiteral("%1: %2 wide, its heading needs %3").arg(heading).arg(width).arg(header->sectionSizeHint(c));
        for (int r = 0; r < shown.model->rowCount(shown.folder); ++r) {
            const QModelIndex index = shown.model->index(r, c, shown.folder);
            const int needs = shown.view->sizeHintForIndex(index).width();
            if (width < needs)
                cut << QStringLiteral("%1: %2 wide, \"%3\" needs %4").arg(heading).arg(width).arg(index.data().toString()).arg(needs);
        }
        if (position < 0 || position + width > right)
            cut << QStringLiteral("%1: from %2 to %3, the view ends at %4").arg(heading).arg(position).arg(position + width).arg(right);
    }
    if (shown.view->horizontalScrollBar()->maximum() > 0)
        cut << QStringLiteral("the view scrolls sideways by %1").arg(shown.view->horizontalScrollBar()->maximum());
    return cut;
}

} // namespace

TEST(FileDialog, SaveDetailsShowsEveryColumnWhole)
{
    const FileRequest request = SaveDetailsRequest();
    ASSERT_EQ(request.caption, QStringLiteral("Save Details"));
    ASSERT_TRUE(request.save);
    TFolder folder;
    ASSERT_TRUE(folder.dir.isValid());
    TShownDialog shown = ShowDialog(request, folder);
    ASSERT_NE(shown.view, nullptr) << "the dialog's detail view";
    ASSERT_NE(shown.model, nullptr);
    EXPECT_EQ(shown.dialog->windowTitle(), QStringLiteral("Save Details"));
    EXPECT_EQ(shown.dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(QDir(shown.dialog->directory()).canonicalPath(), QDir(folder.dir.path()).canonicalPath());
    ASSERT_TRUE(WaitFor([&] { return Listed(shown, folder); })) << "the folder listed";
    EXPECT_TRUE(shown.view->isVisible()) << "the detail view is the one shown";
    // Once the listing has settled (the columns follow the entries as they
    // come in), nothing is cut.
    QStringList cut;
    const bool whole = WaitFor([&] {
        cut = CutColumns(shown);
        return cut.isEmpty();
    });
    EXPECT_TRUE(whole) << cut.join(QLatin1Char('\n')).toStdString();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(shown.dialog->frameGeometry()));

    // Read as opened in each theme over a window of the program, which
    // brings the application's colours to the theme in force: a file dialog
    // takes those.
    shown.dialog.reset();
    QWidget opener;
    opener.resize(800, 600);
    opener.show();
    ExpectReadableAsOpened(
        QStringLiteral("save-details-dialog"),
        [&](const QString &) -> QWidget * {
            shown = ShowDialog(request, folder, &opener);
            if (!shown.view || !WaitFor([&] { return Listed(shown, folder) && CutColumns(shown).isEmpty(); }))
                ADD_FAILURE() << "the dialog did not list its folder whole";
            return shown.dialog.get();
        },
        [&](QWidget *) { shown.dialog.reset(); });
}
