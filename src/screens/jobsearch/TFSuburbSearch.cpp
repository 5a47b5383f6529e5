/*
 * Keeps a list widget and a suburb list in step, so that a row number in one is an index into the
 * other. InitSearch sets the company and the callback, RunSearch then follows the owner's edit,
 * and Accept passes the selected suburb back. The edit keeps the focus when the pop-up opens, so
 * typing goes on there while the selection moves below it.
 */
#include "screens/jobsearch/TFSuburbSearch.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

TFSuburbSearch::TFSuburbSearch(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FSuburbSearch"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    StringGrid = new QListWidget(this);
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    layout->addWidget(StringGrid);
    resize(260, 200);
    StringGrid->installEventFilter(this);
    connect(StringGrid, &QListWidget::itemDoubleClicked, this, [this] { Accept(); });
}

void TFSuburbSearch::Fill(bool wide)
{
    m_wide = wide;
    SuburbSearchList.clear();
    // A company number outside the table leaves the list empty instead of indexing past the array.
    if (m_company >= 0 && m_company < SuburbCompanyCount)
        for (const TSuburbPtr &s : CompanySuburbs[m_company])
            if (s && (wide || s->comp == 0))
                SuburbSearchList << s;
    // The widget's rows are added from this list, so its order must be settled first. The stable
    // sort keeps suburbs of the same name in table order.
    std::stable_sort(SuburbSearchList.begin(), SuburbSearchList.end(), [](const TSuburbPtr &a, const TSuburbPtr &b) {
        return a->name.str().compare(b->name.str(), Qt::CaseInsensitive) < 0;
    });
    StringGrid->clear();
    for (const TSuburbPtr &s : std::as_const(SuburbSearchList))
        StringGrid->addItem(s->postcode > 0 ? QStringLiteral("%1  %2").arg(s->name.str()).arg(s->postcode)
                                            : s->name.str());
}

void TFSuburbSearch::InitSearch(int company, bool forceValidSelection, PSuburbSearchCallback callback)
{
    m_company = company;
    m_force = forceValidSelection;
    m_callback = std::move(callback);
    Fill(false);
}

void TFSuburbSearch::RunSearch(QLineEdit *edit)
{
    if (!edit)
        return;
    m_edit = edit;
    QString text = edit->text();
    const bool wide = text.startsWith(QLatin1Char('+'));
    if (wide)
        text.remove(0, 1);
    text = text.trimmed();
    // The list is rebuilt when the "+" comes or goes: "ric" to "+ric" refills it, while "+ric" to
    // "+rich" just moves the selection.
    if (wide != m_wide)
        Fill(wide);
    if (!isVisible()) {
        move(edit->mapToGlobal(QPoint(0, edit->height())));
        show();
        edit->activateWindow();
        edit->setFocus();
    }
    int row = -1;
    for (int i = 0; i < SuburbSearchList.size(); ++i)
        if (SuburbSearchList.at(i)->name.str().startsWith(text, Qt::CaseInsensitive)) {
            row = i;
            break;
        }
    if (row < 0 && m_force && !SuburbSearchList.isEmpty() && text.isEmpty())
        row = 0;
    // Without a match the row is -1, which clears the selection, and Accept then finds no suburb
    // to hand over.
    StringGrid->setCurrentRow(row);
}

void TFSuburbSearch::HideSearch()
{
    if (isVisible())
        hide();
}

int TFSuburbSearch::currentRow() const
{
    return StringGrid->currentRow();
}

TSuburbPtr TFSuburbSearch::currentSuburb() const
{
    const int r = currentRow();
    return r >= 0 && r < SuburbSearchList.size() ? SuburbSearchList.at(r) : TSuburbPtr();
}

void TFSuburbSearch::Accept()
{
    const TSuburbPtr s = currentSuburb();
    // The edit is held in a QPointer, so the callback gets null if the edit has been destroyed
    // meanwhile.
    if (s && m_callback)
        m_callback(m_edit.data(), s);
    HideSearch();
}

bool TFSuburbSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == StringGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Accept();
            return true;
        }
        if (key == Qt::Key_Escape) {
            HideSearch();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
