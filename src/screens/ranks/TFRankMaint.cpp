/*
 * Runs the modal window in which ranks are added, renamed, ordered and filled with suburbs. Each
 * handler reads the selection, changes the TRankFile held by the dialog and then brings the list
 * box or the grids into line with it; the file is written only by Save. The grid models point at
 * lists inside that TRankFile, so the rank grid must be pointed anew whenever ranks are added,
 * moved or removed. LoadRanks has to run before the window is shown.
 */
#include "screens/ranks/TFRankMaint.h"

#include "core/GridLook.h"
#include "core/ReplyJudgement.h"
#include "core/Suburbs.h"
#include "core/Themes.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "screens/zones/ZoneNamePrompt.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

QVariant TRankSuburbModel::data(const QModelIndex &index, int role) const
{
    // Without a list, as when no rank is selected, each cell is empty.
    if (role != Qt::DisplayRole || !m_list || index.row() < 0 || index.row() >= m_list->size())
        return {};
    const TSuburbPtr &s = m_list->at(index.row());
    if (index.column() == 0)
        return QString(s->name);
    // Postcode 0 counts as none and is shown blank.
    return s->postcode == 0 ? QString() : QString::number(s->postcode);
}

QVariant TRankSuburbModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Suburb Name") : QStringLiteral("Postcode");
    return {};
}

TFRankMaint::TFRankMaint(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FRankMaint"));
    setWindowTitle(QStringLiteral("Rank Maintenance"));
    auto *top = new QVBoxLayout(this);
    auto *cols = new QHBoxLayout;
    top->addLayout(cols, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Rank"), this));
    ListBox1 = new QListWidget(this);
    left->addWidget(ListBox1, 1);
    auto *btns = new QGridLayout;
    AddBtn = new QPushButton(QStringLiteral("&Add"), this);
    ModifyBtn = new QPushButton(QStringLiteral("&Modify"), this);
    DeleteBtn = new QPushButton(QStringLiteral("&Delete"), this);
    MoveUpBtn = new QPushButton(QStringLiteral("Move Up"), this);
    MoveDownBtn = new QPushButton(QStringLiteral("Move Down"), this);
    btns->addWidget(AddBtn, 0, 0);
    btns->addWidget(ModifyBtn, 0, 1);
    btns->addWidget(DeleteBtn, 0, 2);
    btns->addWidget(MoveUpBtn, 1, 0);
    btns->addWidget(MoveDownBtn, 1, 1);
    left->addLayout(btns);
    cols->addLayout(left);

    auto makeGrid = [this](const QString &caption, TRankSuburbModel *m, QBoxLayout *into) {
        auto *box = new QVBoxLayout;
        box->addWidget(new QLabel(caption, this));
        auto *v = new QTableView(this);
        v->setModel(m);
        ApplyGridLook(v);
        v->setColumnWidth(0, 163);
        v->setColumnWidth(1, 64);
        v->setMinimumWidth(250);
        // Sends the grid's key presses through eventFilter, which makes Enter move a suburb.
        v->installEventFilter(this);
        box->addWidget(v, 1);
        into->addLayout(box);
        return v;
    };
    rankModel = new TRankSuburbModel(this, nullptr);
    // The address of model.available stays good for the dialog's life, because LoadRanks assigns
    // new contents to the same member.
    availableModel = new TRankSuburbModel(this, &model.available);
    StringGrid2 = makeGrid(QStringLiteral("Suburbs In This Rank"), rankModel, cols);
    StringGrid1 = makeGrid(QStringLiteral("Available Suburbs"), availableModel, cols);

    auto *foot = new QHBoxLayout;
    foot->addStretch(1);
    SaveBtn = new QPushButton(QStringLiteral("&Save"), this);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    foot->addWidget(SaveBtn);
    foot->addWidget(CancelBtn);
    top->addLayout(foot);
    resize(820, 480);

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) { RankClick(row); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(ModifyBtn, &QPushButton::clicked, this, [this] { ModifyClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveUpClick(); });
    connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveDownClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(StringGrid1, &QTableView::doubleClicked, this, [this] { MoveInClick(); });
    connect(StringGrid2, &QTableView::doubleClicked, this, [this] { MoveOutClick(); });
    connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { AvailableHeaderClick(c); });
    ApplyTheme(this);
}

bool TFRankMaint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == StringGrid1)
                MoveInClick();
            else if (watched == StringGrid2)
                MoveOutClick();
            // Swallowed even when nothing was moved. Otherwise Enter could pass on to the dialog,
            // where Qt presses the default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A list row can be current without being selected, so both are checked. The handlers treat -1 as
// nothing to do.
int TFRankMaint::SelectedRank() const
{
    const int r = ListBox1->currentRow();
    return r >= 0 && r < model.ranks.size() && ListBox1->currentItem() && ListBox1->currentItem()->isSelected() ? r
                                                                                                                : -1;
}

void TFRankMaint::FillListBox(int select)
{
    // Clearing and refilling would otherwise fire currentRowChanged for rows on the way. RankClick
    // is called once at the end instead, with the final row.
    QSignalBlocker block(ListBox1);
    ListBox1->clear();
    for (const TRankEntry &r : model.ranks)
        ListBox1->addItem(r.name);
    if (select >= 0 && select < ListBox1->count()) {
        ListBox1->setCurrentRow(select);
        ListBox1->item(select)->setSelected(true);
    } else {
        ListBox1->setCurrentRow(-1);
    }
    // Also needed when the row number is unchanged, because the entry behind it may be another
    // one. A select of -1 empties the rank grid.
    RankClick(select);
}

// Used after a suburb changes sides, when both grids have different rows but the list of ranks is
// the same.
void TFRankMaint::RefreshGrids()
{
    const int r = SelectedRank();
    rankModel->SetList(r >= 0 ? &model.ranks[r].suburbs : nullptr);
    availableModel->Refresh();
}

void TFRankMaint::LoadRanks()
{
    // Starts from an empty model, because Load appends its ranks and relies on their numbers
    // beginning at 0. The suburbs must be in place before the file is read.
    model = TRankFile();
    model.SetSuburbs(CompanySuburbs[0]);
    QString problem;
    LoadRankFile(model, &problem);
    // The outcome of the read is handed to ranksFile, which SaveClick asks before it writes
    // anything.
    ranksFile.Read(problem);
    availableModel->SetList(&model.available);
    FillListBox(-1);
}

void TFRankMaint::RankClick(int row)
{
    rankModel->SetList(row >= 0 && row < model.ranks.size() ? &model.ranks[row].suburbs : nullptr);
}

void TFRankMaint::AddClick()
{
    QString name;
    if (!AskZoneName(name, QStringLiteral("Rank Name to Add")))
        return;
    // Add returns the new last index, so the new rank is selected at once.
    FillListBox(model.Add(name));
}

void TFRankMaint::ModifyClick()
{
    const int r = SelectedRank();
    if (r < 0)
        return;
    QString name = model.ranks[r].name;
    if (!AskZoneName(name, QStringLiteral("Modify Rank Name")))
        return;
    model.Rename(r, name);
    // A new name does not change the order of ranks, so setting the item's text is enough.
    ListBox1->item(r)->setText(name);
}

void TFRankMaint::DeleteClick()
{
    const int r = SelectedRank();
    if (r < 0)
        return;
    if (!ConfirmYesNo(QStringLiteral("Are you sure you want to delete this rank?")))
        return;
    model.Delete(r);
    // Selects the rank that moves into the gap, or the new last one. Deleting index 4 of five
    // ranks leaves four, and min(4, 3) selects 3; deleting the only rank gives -1.
    const int next = model.ranks.isEmpty() ? -1 : std::min(r, int(model.ranks.size()) - 1);
    FillListBox(next);
    // The deleted rank's suburbs are back in the available list, which FillListBox does not
    // refresh.
    RefreshGrids();
}

void TFRankMaint::MoveUpClick()
{
    const int r = SelectedRank();
    // The selection follows the rank to its new place, so repeated clicks carry it further until
    // the model refuses at the top.
    if (r >= 0 && model.MoveUp(r))
        FillListBox(r - 1);
}

void TFRankMaint::MoveDownClick()
{
    const int r = SelectedRank();
    if (r >= 0 && model.MoveDown(r))
        FillListBox(r + 1);
}

void TFRankMaint::MoveInClick()
{
    const int r = SelectedRank();
    if (r < 0 || model.available.isEmpty())
        return;
    // Grid rows match the indexes of the available list. Without a current cell the row is -1,
    // which MoveIn refuses.
    const int at = model.MoveIn(r, StringGrid1->currentIndex().row());
    if (at < 0)
        return;
    // The grids are refreshed before selecting, because the view must know the new row first.
    // Selecting it shows where the suburb landed.
    RefreshGrids();
    StringGrid2->selectRow(at);
}

void TFRankMaint::MoveOutClick()
{
    const int r = SelectedRank();
    if (r < 0 || model.ranks[r].suburbs.isEmpty())
        return;
    const int at = model.MoveOut(r, StringGrid2->currentIndex().row());
    if (at < 0)
        return;
    RefreshGrids();
    // The suburb is selected at its sorted place among the available ones, not at the end.
    StringGrid1->selectRow(at);
}

void TFRankMaint::AvailableHeaderClick(int column)
{
    // Column 1 orders by postcode and the other by name. The model remembers the choice, so
    // suburbs moved out later are sorted the same way.
    model.OrderAvailable(column == 1);
    availableModel->Refresh();
}

void TFRankMaint::SaveClick()
{
    // When BeforeSave says no, the || stops there and the file is not written. Either step can
    // fill in the reason, and on failure the window stays open with its edits.
    if (QString why; !ranksFile.BeforeSave(&why) || !SaveRankFile(model, &why)) {
        ShowErrorMessage(RefusalText(QStringLiteral("The ranks could not be saved."), why));
        return;
    }
    ranksFile.Saved();
    accept();
}

bool ShowRankMaint()
{
    TFRankMaint w;
    w.LoadRanks();
    // True when the window was closed by a successful save, false after Cancel.
    return w.exec() == QDialog::Accepted;
}

// Has to be called before onShowRankMaint is used. Each call of the service builds a new window
// and reads the file again.
void RegisterRankMaintScreen()
{
    ScreenServices.onShowRankMaint = [] { return ShowRankMaint(); };
}
