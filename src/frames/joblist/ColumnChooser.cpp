/*
 * Lets a button's menu switch a list's columns on and off. The frame's column table is the shared
 * state: a press copies the view's widths into it, opening the menu rebuilds the items from it,
 * and a tick writes back to it before the frame is told.
 */
#include "frames/joblist/ColumnChooser.h"

#include <QMenu>
#include <QPushButton>
#include <QTableView>

TColumnChooser::TColumnChooser(QPushButton *button, QTableView *view, std::vector<TColumnInfo> *columns,
                               const std::vector<TColumnInfo> *active, std::function<void()> changed,
                               std::function<bool()> ready)
    : QObject(button), m_button(button), m_view(view), m_columns(columns), m_active(active),
      m_changed(std::move(changed)), m_ready(std::move(ready)), m_menu(new QMenu(button))
{
    m_button->setMenu(m_menu);
    connect(m_button, &QPushButton::pressed, this, [this] { TakeWidths(); });
    connect(m_menu, &QMenu::aboutToShow, this, [this] { Fill(); });
}

void TColumnChooser::TakeWidths()
{
    // Entries pair by id, the view's column being the position in the active list: with active ids
    // 5, 2, entry 2 takes column 1's width. Hidden columns keep theirs.
    for (auto &c : *m_columns) {
        if (c.id == -1)
            break;
        for (int s = 0; s < int(m_active->size()); ++s)
            if (c.id == (*m_active)[size_t(s)].id)
                c.width = m_view->columnWidth(s);
    }
}

void TColumnChooser::Fill()
{
    m_menu->clear();
    for (size_t i = 0; i < m_columns->size() && (*m_columns)[i].id != -1; ++i) {
        QAction *a = m_menu->addAction((*m_columns)[i].longCaption);
        a->setCheckable(true);
        a->setChecked((*m_columns)[i].enabled);
        connect(a, &QAction::triggered, this, [this, i](bool on) {
            // Refused here, the item keeps its new tick but the table does not; the next Fill
            // shows the table's state again.
            if (m_ready && !m_ready())
                return;
            if (i < m_columns->size())
                (*m_columns)[i].enabled = on;
            if (m_changed)
                m_changed();
        });
    }
}
