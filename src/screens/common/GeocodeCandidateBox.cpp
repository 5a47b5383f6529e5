/*
 * Hangs a separate list window under an editable combo box and lets both show the combo's model. A
 * key filter on the combo's line edit moves the current row while the list is visible, and the
 * list follows through currentIndexChanged. LookUp sends a text and hands the reply to TakeReply,
 * which refills the rows and their positions together and ends in Drop. Row i of the combo belongs
 * to element i of the positions, so the two must change together.
 */
#include "screens/common/GeocodeCandidateBox.h"

#include "commands/DespatchRequest.h"
#include "core/XmlHelpers.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// A null node gives false, so a walk that has run off the end needs no test of its own.
bool Named(const pugi::xml_node &n, const char *name)
{
    return n && QString::fromUtf8(n.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

TGeocodeCandidateBox::TGeocodeCandidateBox(QComboBox *b)
    : QObject(b), box(b), list(new QListView(b))
{
    box->setEditable(true);
    box->setCompleter(nullptr);
    // Otherwise Enter would add the typed text as a row, and that row would have no position
    // beside it.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setObjectName(box->objectName() + QStringLiteral("List"));
    list->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    list->setAttribute(Qt::WA_ShowWithoutActivating);
    list->setFocusPolicy(Qt::NoFocus);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sharing the model means that clearing and filling the combo changes the list too, with no
    // copying.
    list->setModel(box->model());
    list->hide();
    box->lineEdit()->installEventFilter(this);
    connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
        box->setCurrentIndex(index.row());
        Close();
    });
    connect(box, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            list->setCurrentIndex(box->model()->index(index, 0));
    });
}

bool TGeocodeCandidateBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != box->lineEdit() || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    const QString t = k->text();
    // The filter runs before the edit takes the key, so the box still holds the old text inside
    // onTyped.
    if (onTyped && (k->key() == Qt::Key_Backspace || (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() <= 254)))
        onTyped();
    if (!list->isVisible())
        return false;
    const int count = box->count();
    const int row = box->currentIndex();
    switch (k->key()) {
    case Qt::Key_Down:
        // With nothing chosen the row is -1, so Down gives 0; on the last of 3 rows, min(3, 2)
        // stays at 2.
        if (count > 0)
            box->setCurrentIndex(std::min(row + 1, count - 1));
        return true;
    case Qt::Key_Up:
        if (count > 0)
            box->setCurrentIndex(std::max(row - 1, 0));
        return true;
    // Swallowed while the list is down, so the key closes the list and goes no further.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        Close();
        return true;
    default:
        return false;
    }
}

bool TGeocodeCandidateBox::LookUp(const QString &text)
{
    TDCRequest r("geocode", QStringLiteral("geocode"));
    r.Add("address", text);
    QPointer<TGeocodeCandidateBox> self(this);
    const bool sent = r.Send(QStringLiteral("despatch"), 10);
    // This object may have been destroyed during the wait, so no member is touched before the
    // guard is tested.
    if (!self || !sent)
        return false;
    TakeReply(r.reply());
    return true;
}

void TGeocodeCandidateBox::TakeReply(const pugi::xml_document &reply)
{
    QLineEdit *edit = box->lineEdit();
    const QString text = edit->text();
    const int caret = edit->cursorPosition();
    {
        // Clearing and refilling move the combo's current index and its text; listeners hear
        // nothing of it, and the text and caret saved above are put back at the end.
        const QSignalBlocker block(box);
        box->clear();
        candidates.clear();
        pugi::xml_node n = reply.first_child();
        // Passes over a declaration or comments ahead of the first element.
        while (n && n.type() != pugi::node_element)
            n = n.next_sibling();
        if (n && !Named(n, "qiv"))
            n = n.next_sibling();
        if (Named(n, "qiv"))
            n = n.first_child();
        if (Named(n, "geocode"))
            n = n.first_child();
        for (; n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element || !Named(n, "addr"))
                continue;
            // Position and row are added in the same pass, which keeps their indexes equal.
            candidates.push_back(TAddr{GetAttrFloat(n, "lat"), GetAttrFloat(n, "lon")});
            box->addItem(GetAttrText(n, "address"));
        }
        box->setCurrentIndex(-1);
        edit->setText(text);
        edit->setCursorPosition(caret);
    }
    // An open list keeps the row count it has; the new count is taken only while it is closed.
    if (!list->isVisible())
        box->setMaxVisibleItems(std::max(1, box->count()));
    Drop();
}

// The pointer goes into the vector, so it holds only until the next reply is taken.
const TAddr *TGeocodeCandidateBox::Candidate(int index) const
{
    return index >= 0 && index < int(candidates.size()) ? &candidates[size_t(index)] : nullptr;
}

void TGeocodeCandidateBox::Drop()
{
    // As wide as the longest entry, at least as wide as the box.
    const QFontMetrics fm(list->font());
    int width = box->width();
    for (int i = 0; i < box->count(); ++i)
        width = std::max(width, fm.horizontalAdvance(box->itemText(i)) + 24);
    // Between 1 and 10 rows: with a font height of 15, 3 rows give 3 * 19 + 4 = 61 pixels.
    const int rows = std::clamp(box->maxVisibleItems(), 1, 10);
    const int height = rows * std::max(fm.height() + 4, 18) + 4;
    list->setGeometry(QRect(box->mapToGlobal(QPoint(0, box->height())), QSize(width, height)));
    if (!list->isVisible())
        list->show();
}

void TGeocodeCandidateBox::Close() { list->hide(); }

bool TGeocodeCandidateBox::Dropped() const { return list->isVisible(); }
