/*
 * Attaches a suburb search pop-up to one line edit and keeps the chosen suburb in step with it.
 * Focus and typing open and run the search, and leaving the field or picking a row ends in Set,
 * which writes the name. The processExits flag is shared by these paths: while it is off, focus,
 * typing and Exit do nothing.
 */
#include "screens/manifest/ManifestSuburbField.h"

#include "screens/suburbs/TFSuburbSearch.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

bool LooksLikePostcode(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            continue;
        // "3000" and "+3" pass, while "+" alone and "30a" fail and so are searched by name.
        if (i == 0 && c == QLatin1Char('+') && text.size() > 1)
            continue;
        return false;
    }
    return true;
}

TManifestSuburbField::TManifestSuburbField(QLineEdit *edit, std::function<int()> company, bool postcodeByDigits)
    : QObject(edit), m_edit(edit), m_company(std::move(company)), m_postcode(postcodeByDigits)
{
    edit->installEventFilter(this);
    // textEdited reports the user's typing and not setText, so a name written by Set starts no new
    // search.
    connect(edit, &QLineEdit::textEdited, this, [this] { Change(); });
}

TManifestSuburbField::~TManifestSuburbField() { Close(); }

void TManifestSuburbField::Open()
{
    if (m_pop || !processExits)
        return;
    m_pop = new TFSuburbSearch(m_edit->window());
    m_pop->InitSearch(m_company ? m_company() : 0, true, [this](QLineEdit *, const TSuburbPtr &s) { Set(s); });
    m_pop->RunSearch(m_edit);
}

void TManifestSuburbField::Change()
{
    if (!processExits)
        return;
    if (!m_pop)
        Open();
    if (!m_pop)
        return;
    // The company is asked again at each edit, because it may have changed since the pop-up
    // opened.
    m_pop->comp = m_company ? m_company() : 0;
    if (m_postcode) {
        if (LooksLikePostcode(m_edit->text()))
            m_pop->SetPostcodeSearch();
        else
            m_pop->SetNameSearch();
    }
    m_pop->RunSearch(m_edit);
    if (const TSuburbPtr s = m_pop->currentSuburb())
        selected = s;
}

void TManifestSuburbField::Set(const TSuburbPtr &s)
{
    // The earlier value is put back rather than true, so a caller that has switched processing off
    // keeps it off.
    const bool was = processExits;
    processExits = false;
    selected = s;
    m_edit->setText(s ? QString(s->name.str()) : QString());
    processExits = was;
}

void TManifestSuburbField::Exit()
{
    if (!processExits)
        return;
    if (m_edit->text().trimmed().isEmpty()) {
        selected = nullptr;
        Close();
        return;
    }
    if (m_pop) {
        // The suburb is read and written before Close, which deletes the pop-up holding it.
        if (const TSuburbPtr s = m_pop->currentSuburb())
            Set(s);
        Close();
    }
}

void TManifestSuburbField::Close()
{
    // m_pop is a QPointer, so it turns null by itself on the delete and Open can make a new
    // pop-up.
    if (m_pop)
        delete m_pop.data();
}

void TManifestSuburbField::Clear()
{
    Close();
    Set(nullptr);
}

bool TManifestSuburbField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return false;
    if (event->type() == QEvent::FocusIn) {
        Open();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down && m_pop) {
            if (m_pop->isVisible()) {
                m_pop->StringGrid->setFocus();
            } else {
                m_pop->RunSearch(m_edit);
            }
            return true;
        }
        if (key == Qt::Key_Escape && m_pop) {
            Close();
            return true;
        }
    }
    return false;
}
