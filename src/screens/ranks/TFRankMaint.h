#pragma once
// "Rank Maintenance": the modal editor of "ranks.xml". Ranks are added,
// renamed, deleted and reordered; suburbs move between "Available Suburbs"
// and the picked rank by double click or Enter. "&Save" writes the file and
// closes; a save the server refused is reported and the window stays.
#include "core/UnreadFileGuard.h"
#include "screens/ranks/RankFile.h"

#include <QAbstractTableModel>
#include <QDialog>

class QListWidget;
class QPushButton;
class QTableView;

class TRankSuburbModel : public QAbstractTableModel {
public:
    TRankSuburbModel(QObject *parent, const QList<TSuburbPtr> *list) : QAbstractTableModel(parent), m_list(list) {}
    int rowCount(const QModelIndex & = {}) const override { return m_list ? int(m_list->size()) : 0; }
    int columnCount(const QModelIndex & = {}) const override { return 2; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void SetList(const QList<TSuburbPtr> *list) { beginResetModel(); m_list = list; endResetModel(); }
    void Refresh() { beginResetModel(); endResetModel(); }

private:
    const QList<TSuburbPtr> *m_list;
};

class TFRankMaint : public QDialog {
    Q_OBJECT
public:
    explicit TFRankMaint(QWidget *parent = nullptr);

    void LoadRanks();
    void RankClick(int row);
    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void MoveUpClick();
    void MoveDownClick();
    void MoveInClick();   // double click or Enter on the available grid
    void MoveOutClick();  // double click or Enter on the rank grid
    void AvailableHeaderClick(int column);
    void SaveClick();
    int SelectedRank() const;
    void RefreshGrids();

    TRankFile model;
    // Why the server's "ranks.xml" could not be read: the save keeps it
    // beside first and says where.
    TUnreadFileGuard ranksFile{QStringLiteral("ranks.xml"), QStringLiteral("ranks"), QStringLiteral("ranks file"),
                               QStringLiteral("ranks listed here"), TUnreadFileGuard::TMode::KeepAndTell};
    QListWidget *ListBox1 = nullptr;
    QPushButton *AddBtn = nullptr, *ModifyBtn = nullptr, *DeleteBtn = nullptr, *MoveUpBtn = nullptr,
                *MoveDownBtn = nullptr, *SaveBtn = nullptr, *CancelBtn = nullptr;
    QTableView *StringGrid2 = nullptr; // Suburbs In This Rank
    QTableView *StringGrid1 = nullptr; // Available Suburbs
    TRankSuburbModel *rankModel = nullptr;
    TRankSuburbModel *availableModel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillListBox(int select);
};

// Opens the editor modally; true when it closed with "&Save".
bool ShowRankMaint();
void RegisterRankMaintScreen();
