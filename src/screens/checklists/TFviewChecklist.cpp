/*
 * Fetches one completed check list from the server and shows it in a modal dialog.
 * ShowDriverChecklist checks the numbers, sends the request over the shared FQivP link, sorts each
 * reply line into text, photo or signature by the marker in its answer, and downloads the pictures
 * before it calls Fill and exec. Requests and replies share the link's one XML document, so every
 * line is copied into the dialog's questions before the first picture request resets it. The
 * dialog's own methods work from those questions and the picture files alone.
 */
#include "screens/checklists/TFviewChecklist.h"

#include "core/DateHelpers.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "platform/ShellOpen.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Fits the 63 pixel thumbnail plus the row layout's margins of 1 above and 1 below.
constexpr int ItemHeight = 65;

// pugixml gives an empty value for an absent attribute, so absent and blank attributes look the
// same to the callers.
QString A(const pugi::xml_node &n, const char *name) { return QString::fromUtf8(n.attribute(name).value()).trimmed(); }

}  // namespace

// With "Photo ID: 482 ok" the nine-character marker is found at 0, the blank at 9 is skipped, and
// the digits from 10 up to 13 give 482. The first marker in the answer decides. A minus sign is no
// digit, so the result can't be negative.
int ChecklistPictureId(const QString &answer, const QString &marker)
{
    const int at = answer.indexOf(marker);
    if (at < 0)
        return 0;
    int i = at + marker.size();
    while (i < answer.size() && answer.at(i).isSpace())
        ++i;
    int end = i;
    while (end < answer.size() && answer.at(end) >= QLatin1Char('0') && answer.at(end) <= QLatin1Char('9'))
        ++end;
    bool ok = false;
    const int id = answer.mid(i, end - i).toInt(&ok);
    return ok ? id : 0;
}

// Builds the frame with an empty list; the caller fills questions and then calls Fill before
// showing it.
TFviewChecklist::TFviewChecklist(int checklistId, int driver, TDateTime date, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FviewChecklist"));
    setWindowTitle(QStringLiteral("View Checklist"));
    auto *layout = new QVBoxLayout(this);
    auto *info = new QWidget(this);
    info->setObjectName(QStringLiteral("checklistInfo"));
    SetTag(info, 48);
    auto *grid = new QGridLayout(info);
    auto caption = [&](const QString &text, int row) {
        auto *l = new QLabel(text, info);
        SetTag(l, 14);
        grid->addWidget(l, row, 0);
    };
    auto value = [&](const char *name, int row) {
        auto *l = new QLabel(info);
        l->setObjectName(QString::fromLatin1(name));
        SetTag(l, 14);
        grid->addWidget(l, row, 1);
        return l;
    };
    caption(QStringLiteral("Checklist ID :"), 0);
    caption(QStringLiteral("Checklist Date :"), 1);
    caption(QStringLiteral("Driver :"), 2);
    checklistID = value("checklistID", 0);
    checklistDate = value("checklistDate", 1);
    checklistDriver = value("checklistDriver", 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(info);
    ChecklistAnswers = new QListWidget(this);
    ChecklistAnswers->setObjectName(QStringLiteral("ChecklistAnswers"));
    ChecklistAnswers->setSelectionMode(QAbstractItemView::SingleSelection);
    SetTag(ChecklistAnswers, ThemeTagGrid);   // the theme's list colours
    layout->addWidget(ChecklistAnswers, 1);
    // Takes double clicks outside the thumbnail; eventFilter handles those on it.
    connect(ChecklistAnswers, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { OpenPicture(ChecklistAnswers->row(item)); });
    checklistID->setText(QString::number(checklistId));
    checklistDriver->setText(QString::number(driver));
    checklistDate->setText(DateTextBlank(date));
    resize(491, 789);
    ApplyTheme(this);
    // Has to follow ApplyTheme, because it copies the base and text colours the list has at that
    // moment.
    KeepItemColours();
}

void TFviewChecklist::KeepItemColours()
{
    // Hot, selected and focused items keep the window's colour.
    QPalette pal = ChecklistAnswers->palette();
    pal.setColor(QPalette::Highlight, pal.color(QPalette::Base));
    pal.setColor(QPalette::HighlightedText, pal.color(QPalette::Text));
    ChecklistAnswers->setPalette(pal);
}

void TFviewChecklist::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // A palette change brings new base colours, so the highlight is matched to them again. The
    // list is null until the constructor has made it. KeepItemColours sets the list's palette, not
    // the dialog's, so this doesn't call itself again.
    if (event->type() == QEvent::PaletteChange && ChecklistAnswers)
        KeepItemColours();
}

// Rebuilds the list so that row i shows questions[i]. OpenPicture and the thumbnail's "line"
// property use the row as an index into questions, so sorting or filtering the list alone would
// open the wrong picture.
void TFviewChecklist::Fill()
{
    ChecklistAnswers->clear();
    for (size_t i = 0; i < questions.size(); ++i) {
        const TChecklistQuestion &q = *questions[i];
        auto *item = new QListWidgetItem(ChecklistAnswers);
        item->setSizeHint(QSize(0, ItemHeight));
        auto *w = new QWidget(ChecklistAnswers);
        w->setObjectName(QStringLiteral("item%1").arg(i));
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(4, 1, 1, 1);
        auto *texts = new QVBoxLayout;
        auto *question = new QLabel(w);
        question->setObjectName(QStringLiteral("question"));
        question->setWordWrap(true);
        QFont bold = question->font();
        bold.setBold(true);
        question->setFont(bold);
        auto *answer = new QLabel(w);
        answer->setObjectName(QStringLiteral("Answer"));
        answer->setWordWrap(true);
        texts->addWidget(question);
        texts->addWidget(answer);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        auto *image = new QLabel(w);
        image->setObjectName(QStringLiteral("linePhoto"));
        image->setFixedSize(63, 63);
        image->setScaledContents(true);
        image->hide();
        image->setProperty("line", int(i));
        image->installEventFilter(this);
        row->addWidget(image);
        // A signature line puts a fixed caption on top and the question text, as the name, below.
        // A photo line leaves the answer label empty, since its raw answer holds the picture
        // marker. Text lines show both parts.
        switch (q.questionType) {
        case 2:
            question->setText(QStringLiteral("Signature name:"));
            answer->setText(q.question);
            break;
        case 1: question->setText(q.question); break;
        default:
            question->setText(q.question);
            answer->setText(q.RawAnswer);
            break;
        }
        // An id of 0 means no usable number followed the marker. If the file can't be loaded
        // either, the thumbnail stays hidden and the line keeps its text.
        if (q.photo && q.photo->photoID >= 1) {
            QPixmap pm;
            if (pm.load(q.photo->filepath)) {
                image->setPixmap(pm);
                image->show();
            }
        }
        ChecklistAnswers->setItemWidget(item, w);
    }
}

// The range check also covers the -1 that QListWidget::row returns for an item it doesn't hold.
void TFviewChecklist::OpenPicture(int index)
{
    if (index < 0 || size_t(index) >= questions.size())
        return;
    const TChecklistQuestion &q = *questions[size_t(index)];
    if (q.questionType != 0 && q.photo)
        ShellOpenFile(q.photo->filepath);
}

bool TFviewChecklist::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && watched->objectName() == QLatin1String("linePhoto")) {
        const int line = watched->property("line").toInt();
        ChecklistAnswers->setCurrentRow(line);
        OpenPicture(line);
        // Stops the event here; passed on to the list, the same double click could open the
        // picture a second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns false, after an error message, for a number below 1, no link or a failed request. True
// means the dialog was shown and closed, even if some pictures are absent.
bool ShowDriverChecklist(int checklistId, int driver, TDateTime date)
{
    if (checklistId <= 0) {
        ShowErrorMessage(QStringLiteral("Invalid ChecklistID \"%1\", cannot view checklist.").arg(checklistId));
        return false;
    }
    if (driver <= 0) {
        ShowErrorMessage(QStringLiteral("Invalid driver number \"%1\", cannot view checklist.").arg(driver));
        return false;
    }
    TFQivP *link = FQivP;
    const QString failed =
        QStringLiteral("Failed to load checklist \"%1\" for driver \"%2\" from server").arg(checklistId).arg(driver);
    if (!link) {
        ShowErrorMessage(failed);
        return false;
    }
    if (link->busy)
        RunPendingEvents();
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = link->xml.document_element();
    pugi::xml_node v = root.append_child("version");
    SetAttr(v, "version", "1.0");
    SetAttr(v, "id", "");
    pugi::xml_node d = root.append_child("driverchecklist");
    SetAttrInt(d, "driver", driver);
    SetAttrInt(d, "id", checklistId);
    // The reply is read from the same link->xml in which the request was built.
    if (!link->MessageQiv(QStringLiteral("despatch"), 1, 1, 60)) {
        ShowErrorMessage(failed);
        return false;
    }
    // Parented to the active modal window if there is one, so the dialog opens above it and not
    // behind it.
    TFviewChecklist w(checklistId, driver, date,
                      QApplication::activeModalWidget() ? QApplication::activeModalWidget() : FQivDespatch);
    // The section holding the lines (the reply echoes the version first).
    auto isLine = [](const pugi::xml_node &n) {
        return n.type() == pugi::node_element
               && QString::fromUtf8(n.name()).compare(QLatin1String("line"), Qt::CaseInsensitive) == 0;
    };
    pugi::xml_node section;
    // The break leaves just the inner loop; the test on section ends the outer one, so the first
    // section with a line wins. Without such a section the node stays null, the next loop has
    // nothing to walk and the dialog opens empty.
    for (pugi::xml_node n = link->xml.document_element().first_child(); n && !section; n = n.next_sibling())
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (isLine(c)) {
                section = n;
                break;
            }
    for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling()) {
        if (!isLine(n))
            continue;
        auto q = std::make_unique<TChecklistQuestion>();
        q->lineID = A(n, "line").toInt();
        q->question = A(n, "question");
        q->RawAnswer = A(n, "answer");
        // An answer holding both markers counts as a photo, because this test comes first.
        // "Signature ID: 12" gives type 2 and picture id 12.
        if (q->RawAnswer.contains(QLatin1String("Photo ID:"))) {
            q->questionType = 1;
            q->photo = std::make_unique<TChecklistPhoto>();
            q->photo->photoID = ChecklistPictureId(q->RawAnswer, QStringLiteral("Photo ID:"));
        } else if (q->RawAnswer.contains(QLatin1String("Signature ID:"))) {
            q->questionType = 2;
            q->photo = std::make_unique<TChecklistPhoto>();
            q->photo->photoID = ChecklistPictureId(q->RawAnswer, QStringLiteral("Signature ID:"));
        }
        w.questions.push_back(std::move(q));
    }
    // The pictures, each into a fresh file of the private folder.
    const QDir folder(ProcessFolder());
    for (const auto &q : w.questions) {
        if (!q->photo)
            continue;
        const bool photo = q->questionType == 1;
        q->photo->filepath = folder.filePath(QStringLiteral("checklistPhoto_%1_%2_%3_%4.%5")
                                                 .arg(q->photo->photoID)
                                                 .arg(checklistId)
                                                 .arg(q->lineID)
                                                 .arg(driver)
                                                 .arg(photo ? QStringLiteral("jpg") : QStringLiteral("gif")));
        // Removes an earlier copy, so that a failed download can't show an old picture.
        QFile::remove(q->photo->filepath);
        if (link->busy)
            RunPendingEvents();
        // If the link is still busy after the pending events have run, this picture is skipped
        // rather than resetting the XML of a running request.
        if (link->busy)
            continue;
        link->InitXML(QStringLiteral("qiv"));
        SetAttrInt(link->xml.document_element().append_child(photo ? "photo" : "signature"), "id",
                        q->photo->photoID);
        QString file = q->photo->filepath;
        // A picture that doesn't arrive doesn't end the loop; the remaining ones are still
        // requested.
        link->MessageQivFile(photo ? QStringLiteral("photo") : QStringLiteral("signature"), photo ? 3 : 2, 120, file,
                             photo ? QStringLiteral("a photo") : QStringLiteral("a signature"));
    }
    // Comes after the downloads because Fill loads the thumbnails from the files straight away.
    w.Fill();
    w.exec();
    return true;
}
