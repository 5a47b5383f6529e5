#include "screens/pricing/TFPricingSummaryPardo2.h"
#include "core/Themes.h"
#include "platform/WindowShowing.h"

#include "frames/joblist/JobListStyle.h"
#include "commands/CommandServices.h"
#include "commands/DespatchCommands.h"
#include "commands/DespatchRequest.h"
#include "commands/ScreenServices.h"
#include "commands/SignatureUpload.h"
#include "core/Globals.h"
#include "core/GridLook.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TNote.h"
#include "platform/Colour.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/Scanner.h"
#include "screens/common/TDialogFields.h"
#include "screens/pricing/TClosedJobWorker.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPointer<TFPricingSummaryPardo2> g_window;

const char *const BlankFormat = " ";

// Paints every cell of the grid itself: colours by the row's state, text at
// 3, 3 on one line with an ellipsis, bold for the current row and the
// customer columns.
class TSummaryDelegate : public QStyledItemDelegate
{
public:
    explicit TSummaryDelegate(TFPricingSummaryPardo2 *window) : QStyledItemDelegate(window), m_window(window) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TFPricingSummaryPardo2 &w = *m_window;
        const int n = index.row();
        QColor background = option.palette.color(QPalette::Base);
        QColor font = option.palette.color(QPalette::Text);
        bool bold = false;
        QString text;
        if (n >= 0 && n < w.filteredList.size()) {
            const TListJob &row = *w.filteredList[n];
            const int kind = w.KindOfColumn(index.column());
            // The row's own rules hold for all its cells: once a paint.
            if (m_rowPaint != w.paintSerial || m_row != &row || m_rowIndex != n || w.paintSerial == 0) {
                m_rowPaint = w.paintSerial;
                m_row = &row;
                m_rowIndex = n;
                m_rowBack = m_rowFont = PrefNoColour;
                SummaryRowColours(row, w.paintNow > 0 ? w.paintNow : ServerNow(), m_rowBack, m_rowFont);
                m_rowCurrent = w.ps_grid->currentIndex().row() == n;
            }
            TSummaryCellState cell;
            cell.kind = kind;
            cell.openedRow = m_rowCurrent && w.rowDetails->isVisible();
            cell.multiSelected = w.MultiSelect() && (option.state & QStyle::State_Selected);
            TColor b = m_rowBack, f = m_rowFont;
            SummaryCellOverrides(row, cell, b, f);
            if (b != PrefNoColour)
                background = ColorToQColor(b);
            if (f != PrefNoColour)
                font = ColorToQColor(f);
            bold = m_rowCurrent || kind == 3 || kind == 4;
            text = SummaryCellText(row, kind);
        }
        const QRect r = option.rect;
        if (!m_fontsReady || !(m_fontsFor == option.font)) {
            m_fontsReady = true;
            m_fontsFor = option.font;
            m_fonts[0] = m_fonts[1] = option.font;
            m_fonts[1].setBold(true);
            m_metrics[0] = QFontMetrics(m_fonts[0]);
            m_metrics[1] = QFontMetrics(m_fonts[1]);
        }
        if (background != m_penFor[0] || font != m_penFor[1]) {
            m_penFor[0] = background;
            m_penFor[1] = font;
            // A site's text colour rule may meet a background rule that hides it.
            m_pen = ReadableText(background, font);
        }
        const QFontMetrics &fm = m_metrics[bold ? 1 : 0];
        p->save();
        p->fillRect(r.adjusted(-5, 0, 0, 0).intersected(option.rect.adjusted(-5, 0, 0, 0)), background);
        if (!text.isEmpty()) {
            p->setFont(m_fonts[bold ? 1 : 0]);
            p->setPen(m_pen);
            // At 3, 3 on one line; a text that may not fit ends in an ellipsis.
            const int width = qMax(0, r.width() - 4);
            if (text.size() * qsizetype(fm.maxWidth()) > width)
                text = fm.elidedText(text, Qt::ElideRight, width);
            p->drawText(QPoint(r.left() + 3, r.top() + 3 + fm.ascent()), text);
        }
        p->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *e = new QLineEdit(parent);
        e->setProperty("summaryRow", index.row());
        e->setProperty("summaryColumn", index.column());
        return e;
    }
    void setEditorData(QWidget *, const QModelIndex &) const override {}
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect.left(), option.rect.top(), option.rect.width(), m_window->defaultRowHeight);
    }

protected:
    // Tab, Enter, Up and Down commit the typed text: the cell goes back to
    // the row's value and the job is priced with the edit.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QLineEdit *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
                key == Qt::Key_Up || key == Qt::Key_Down) {
                const QString text = editor->text();
                const int n = editor->property("summaryRow").toInt();
                const int column = editor->property("summaryColumn").toInt();
                TFPricingSummaryPardo2 *w = m_window;
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (!text.isEmpty() && n >= 0 && n < w->filteredList.size() && column < w->gridColumns.size()) {
                    const int book = w->filteredList[n]->book, bday = w->filteredList[n]->bday;
                    const QString caption = w->gridColumns[column];
                    QTimer::singleShot(0, w, [w, book, bday, caption, text] { w->CommitEdit(book, bday, caption, text); });
                }
                return true;
            }
            if (key == Qt::Key_Escape) {
                emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TFPricingSummaryPardo2 *m_window;
    // What the current paint worked out already.
    mutable quint64 m_rowPaint = 0;
    mutable const TListJob *m_row = nullptr;
    mutable int m_rowIndex = -1;
    mutable bool m_rowCurrent = false;
    mutable TColor m_rowBack = PrefNoColour, m_rowFont = PrefNoColour;
    mutable bool m_fontsReady = false;
    mutable QFont m_fontsFor, m_fonts[2];
    mutable QFontMetrics m_metrics[2] = {QFontMetrics(QFont()), QFontMetrics(QFont())};
    mutable QColor m_penFor[2], m_pen;
};

QString StyleOf(const QColor &back, const QColor &text = QColor())
{
    QString s = QStringLiteral("background-color: %1;").arg(back.name());
    if (text.isValid())
        s += QStringLiteral(" color: %1;").arg(text.name());
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Model

TSummaryModel::TSummaryModel(TFPricingSummaryPardo2 *window) : QAbstractTableModel(window), m_window(window) {}

int TSummaryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_window->filteredList.size());
}

int TSummaryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_window->gridColumns.size());
}

QVariant TSummaryModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_window->filteredList.size())
        return {};
    return SummaryCellText(*m_window->filteredList[index.row()], m_window->KindOfColumn(index.column()));
}

QVariant TSummaryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_window->gridColumns.size()) {
        if (role == Qt::DisplayRole)
            return m_window->gridColumns[section];
        if (role == Qt::FontRole) {
            QFont f = m_window->ps_grid->font();
            f.setBold(true);
            return f;
        }
    }
    return {};
}

Qt::ItemFlags TSummaryModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.isValid() && m_window->IsEditableCell(index.column(), index.row() + 1))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TSummaryModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;  // the grid shows the rows' values, never typed text
}

void TSummaryModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------------------
// Creation

QString TFPricingSummaryPardo2::RegistryKey()
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\FPricingSummaryPardo2");
}

bool TFPricingSummaryPardo2::DateBlank(const QDateEdit *picker)
{
    return picker->property("blankDate").toBool();
}

TFPricingSummaryPardo2::TFPricingSummaryPardo2(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Pricing Summary"));
    setObjectName(QStringLiteral("FPricingSummaryPardo2"));
    BuildForm();
    BuildDetails();

    // Lists, columns and the order.
    ps_gridWidths = QList<int>(SummaryColumnKinds, 80);
    for (int i = 0; i < columnManager->count(); ++i)
        columnManager->item(i)->setCheckState(Qt::Checked);
    // Companies with a code, each with its id.
    psCompany->addItem(QString(), -1);
    for (int id = 0; id < 16 && id < int(CompanyCodes.size()); ++id)
        if (!CompanyCodes[id].isEmpty())
            psCompany->addItem(CompanyNames[id], id);
    resize(1300, 900);
    ReadLayout();
    psJobStatus->setCurrentIndex(0);
    psCompany->setCurrentIndex(0);
    SetBlank(fromdate, true);
    SetBlank(toDate, true);
    fromdate->setDate(QDate::currentDate());
    toDate->setDate(QDate::currentDate());

    for (auto *link : {&FPSjobsQivP, &FPSNotesQivP}) {
        *link = std::make_unique<TFQivP>();
        if (FQivP)
            (*link)->authid = FQivP->authid;
    }
    ColumnsChanged();
    // One registration for the window's life; the replay fills the Open view.
    if (JobListHandler)
        JobListHandler->AddJobListHandler(&TFPricingSummaryPardo2::SummaryJobListObserver, this, true);
    // The window and its grid in the theme's colours (rows keep the colours
    // the site's rules give them).
    SetTag(ps_grid, ThemeTagGrid);
    ApplyTheme(this);
}

TFPricingSummaryPardo2::~TFPricingSummaryPardo2()
{
    if (JobListHandler)
        JobListHandler->RemoveJobListHandler(&TFPricingSummaryPardo2::SummaryJobListObserver, this);
    closedJobsThreadManager->stop();
    loadNotesTimer->stop();
    terminateCloseJobThreads();
    WorkerThreads.clear();
    // The grid outlives the lists while the window's base part goes: it must
    // no longer ask for them. Its events stop coming here first: the filter
    // would otherwise be called from inside the grid's own destruction.
    ps_grid->viewport()->removeEventFilter(this);
    ps_grid->removeEventFilter(this);
    delete ps_grid;
    ps_grid = nullptr;
    filteredList.clear();
}

void TFPricingSummaryPardo2::BuildForm()
{
    setStyleSheet(QStringLiteral("TFPricingSummaryPardo2 { background-color: %1; }")
                      .arg(ColorToQColor(7036495).name()));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *outer = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    auto label = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("color: white;"));
        return l;
    };
    psJobStatus = new QComboBox(this);
    psJobStatus->setObjectName(QStringLiteral("psJobStatus"));
    psJobStatus->addItems({QStringLiteral("Open"), QStringLiteral("Closed")});
    filters->addWidget(label(QStringLiteral("Job Status")));
    filters->addWidget(psJobStatus);
    filters->addSpacing(12);
    filters->addWidget(label(QStringLiteral("Filters")));
    psCompany = new QComboBox(this);
    psCompany->setObjectName(QStringLiteral("psCompany"));
    psCompany->setMinimumWidth(140);
    filters->addWidget(label(QStringLiteral("Company")));
    filters->addWidget(psCompany);
    psCustCode = new QLineEdit(this);
    psCustCode->setObjectName(QStringLiteral("psCustCode"));
    psCustCode->setMaximumWidth(110);
    connect(psCustCode, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = psCustCode->cursorPosition();
        psCustCode->setText(t.toUpper());
        psCustCode->setCursorPosition(pos);
    });
    filters->addWidget(label(QStringLiteral("Customer")));
    filters->addWidget(psCustCode);
    filters->addWidget(label(QStringLiteral("(F5 Search)")));
    psDriver = new QLineEdit(this);
    psDriver->setObjectName(QStringLiteral("psDriver"));
    psDriver->setMaximumWidth(70);
    connect(psDriver, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = psDriver->cursorPosition();
        psDriver->setText(t.toUpper());
        psDriver->setCursorPosition(pos);
    });
    filters->addWidget(label(QStringLiteral("Driver")));
    filters->addWidget(psDriver);
    fromdate = new QDateEdit(this);
    fromdate->setObjectName(QStringLiteral("fromdate"));
    toDate = new QDateEdit(this);
    toDate->setObjectName(QStringLiteral("toDate"));
    for (QDateEdit *d : {fromdate, toDate}) {
        d->setCalendarPopup(true);
        d->setMinimumWidth(110);
        d->installEventFilter(this);
        connect(d, &QDateEdit::userDateChanged, this, [this, d] { SetBlank(d, false); });
    }
    filters->addWidget(label(QStringLiteral("Date")));
    filters->addWidget(fromdate);
    filters->addWidget(label(QStringLiteral("to")));
    filters->addWidget(toDate);
    ClearDate = new QToolButton(this);
    ClearDate->setObjectName(QStringLiteral("ClearDate"));
    ClearDate->setText(QStringLiteral("X"));
    ClearDate->setToolTip(QStringLiteral("clear dates"));
    filters->addWidget(ClearDate);
    ApplyFilters = new QPushButton(QStringLiteral("Apply"), this);
    resetFilters = new QPushButton(QStringLiteral("Reset"), this);
    ManageColumns = new QPushButton(QStringLiteral("Manage Columns"), this);
    for (QPushButton *b : {ApplyFilters, resetFilters, ManageColumns})
        b->setAutoDefault(false);
    filters->addWidget(ApplyFilters);
    filters->addWidget(resetFilters);
    filters->addSpacing(12);
    filters->addWidget(ManageColumns);
    filters->addStretch(1);
    outer->addLayout(filters);

    columnManager = new QListWidget(this);
    columnManager->setObjectName(QStringLiteral("columnManager"));
    columnManager->setFlow(QListView::TopToBottom);
    columnManager->setWrapping(true);
    columnManager->setResizeMode(QListView::Adjust);
    columnManager->setFixedHeight(7 * 20 + 8);
    for (const QString &c : SummaryColumnCaptions()) {
        auto *item = new QListWidgetItem(c, columnManager);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    }
    columnManager->setGridSize(QSize(150, 20));
    columnManager->viewport()->installEventFilter(this);
    columnManager->hide();
    outer->addWidget(columnManager);

    auto *countRow = new QHBoxLayout;
    countRow->addWidget(label(QStringLiteral("Result Count :")));
    resultCount = label(QStringLiteral("0"));
    resultCount->setObjectName(QStringLiteral("resultCount"));
    countRow->addWidget(resultCount);
    countRow->addStretch(1);
    outer->addLayout(countRow);

    ps_grid = new QTableView(this);
    ps_grid->setObjectName(QStringLiteral("ps_grid"));
    model = new TSummaryModel(this);
    ps_grid->setModel(model);
    ps_grid->setItemDelegate(new TSummaryDelegate(this));
    ps_grid->verticalHeader()->hide();
    ps_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    defaultRowHeight = qMax(20, ps_grid->fontMetrics().height() + 6);
    ps_grid->verticalHeader()->setDefaultSectionSize(defaultRowHeight);
    ps_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ps_grid->horizontalHeader()->setSectionsClickable(true);
    ps_grid->horizontalHeader()->setHighlightSections(false);
    ps_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    ps_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    ps_grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    ps_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ps_grid->setWordWrap(false);
    ps_grid->viewport()->installEventFilter(this);
    ps_grid->installEventFilter(this);
    outer->addWidget(ps_grid, 1);

    closedJobsThreadManager = new QTimer(this);
    closedJobsThreadManager->setInterval(100);
    loadNotesTimer = new QTimer(this);
    loadNotesTimer->setSingleShot(true);
    loadNotesTimer->setInterval(100);

    popup = new QMenu(this);
    popup->addAction(QStringLiteral("Close"), this, [this] { CloseSelected(); });
    popup->addAction(QStringLiteral("Zero all waiting time"), this, [this] { ZeroWaiting(TZeroWaits::All); });
    popup->addAction(QStringLiteral("Zero Pickup waiting time"), this, [this] { ZeroWaiting(TZeroWaits::Pickup); });
    popup->addAction(QStringLiteral("Zero delivery waiting time"), this,
                     [this] { ZeroWaiting(TZeroWaits::Delivery); });

    m_fields = new TDialogFields(this);
    m_fields->keepEnter(ps_grid);

    connect(psJobStatus, &QComboBox::currentIndexChanged, this, [this] { JobStatusChange(); });
    connect(ApplyFilters, &QPushButton::clicked, this, [this] { ApplyFiltersClick(); });
    connect(resetFilters, &QPushButton::clicked, this, [this] { resetFiltersClick(); });
    connect(ClearDate, &QToolButton::clicked, this, [this] { ClearDateClick(); });
    connect(ManageColumns, &QPushButton::clicked, this, [this] { columnManager->setVisible(!columnManager->isVisible()); });
    connect(columnManager, &QListWidget::itemChanged, this, [this] { ColumnsChanged(); });
    connect(ps_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { HeaderClick(c); });
    connect(ps_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { GridScrolled(); });
    connect(closedJobsThreadManager, &QTimer::timeout, this, [this] { closedJobsThreadManagerTimer(); });
    connect(loadNotesTimer, &QTimer::timeout, this, [this] { loadNotesTimerTimer(); });
    psCustCode->installEventFilter(this);
}

void TFPricingSummaryPardo2::BuildDetails()
{
    rowDetails = new QFrame(ps_grid->viewport());
    rowDetails->setObjectName(QStringLiteral("rowDetails"));
    rowDetails->setFrameShape(QFrame::Box);
    rowDetails->setAutoFillBackground(true);
    rowDetails->setStyleSheet(QStringLiteral("QFrame#rowDetails { background-color: #87ceeb; } "
                                             "QLabel { color: black; }"));
    auto *grid = new QGridLayout(rowDetails);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);

    auto *strip = new QVBoxLayout;
    auto tool = [this, strip](const QString &text, const QString &tip) {
        auto *b = new QToolButton(rowDetails);
        b->setText(text);
        b->setToolTip(tip);
        b->setMinimumWidth(28);
        strip->addWidget(b);
        return b;
    };
    closeDetailsBtn = tool(QStringLiteral("X"), QStringLiteral("Close"));
    editTimeBtn = tool(QStringLiteral("T"), QStringLiteral("Set times"));
    btneditjob = tool(QStringLiteral("M"), QStringLiteral("Modify job"));
    uploadbtn = tool(QStringLiteral("U"), QStringLiteral("Upload a document"));
    scanbtn = tool(QStringLiteral("S"), QStringLiteral("Scan a document"));
    quickSplitBtn = tool(QStringLiteral("Q"), QStringLiteral("Quick Split Job"));
    strip->addStretch(1);
    grid->addLayout(strip, 0, 0, 8, 1);

    auto caption = [this](const QString &text) {
        auto *l = new QLabel(text, rowDetails);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    grid->addWidget(caption(QStringLiteral("From :")), 0, 1);
    grid->addWidget(caption(QStringLiteral("To :")), 0, 2);
    for (int i = 0; i < 4; ++i) {
        fromadd[i] = new QLabel(rowDetails);
        toadd[i] = new QLabel(rowDetails);
        grid->addWidget(fromadd[i], 1 + i, 1);
        grid->addWidget(toadd[i], 1 + i, 2);
    }
    cref1 = new QLabel(rowDetails);
    cref2 = new QLabel(rowDetails);
    grid->addWidget(caption(QStringLiteral("Customer Reference 1 :")), 5, 1);
    grid->addWidget(cref1, 5, 2);
    grid->addWidget(caption(QStringLiteral("Customer Reference 2 :")), 6, 1);
    grid->addWidget(cref2, 6, 2);
    multilegLabel = new QLabel(QStringLiteral("*** Multileg Job ***"), rowDetails);
    multilegLabel->setStyleSheet(QStringLiteral("color: #8b0000; font-weight: bold;"));
    grid->addWidget(multilegLabel, 7, 1);

    notesList = new QTreeWidget(rowDetails);
    notesList->setObjectName(QStringLiteral("notesList"));
    notesList->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Created"), QStringLiteral("Creator"),
                                QStringLiteral("Note")});
    notesList->setRootIsDecorated(false);
    notesList->setColumnWidth(0, 40);
    notesList->setColumnWidth(1, 110);
    notesList->setColumnWidth(2, 80);
    notesList->setMinimumWidth(360);
    grid->addWidget(notesList, 0, 3, 7, 1);
    notesBtn = new QPushButton(QStringLiteral("Add Note"), rowDetails);
    notesBtn->setAutoDefault(false);
    grid->addWidget(notesBtn, 7, 3);

    auto money = [this](const QColor &back) {
        auto *e = new QLineEdit(rowDetails);
        e->setReadOnly(true);
        e->setMaximumWidth(90);
        e->setStyleSheet(StyleOf(back, Qt::black));
        return e;
    };
    const QColor grey = QColor(191, 205, 219), moneyGreen = QColor(192, 220, 192);
    grid->addWidget(caption(QStringLiteral("Cost")), 0, 5);
    grid->addWidget(caption(QStringLiteral("Charge")), 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("Base :"), rowDetails), 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Fuel Levy :"), rowDetails), 2, 4);
    grid->addWidget(new QLabel(QStringLiteral("Nett :"), rowDetails), 3, 4);
    baseCost = money(grey);
    costFuel = money(grey);
    NettCost = money(moneyGreen);
    baseCharge = money(grey);
    chargefuel = money(grey);
    nettCharge = money(moneyGreen);
    grid->addWidget(baseCost, 1, 5);
    grid->addWidget(costFuel, 2, 5);
    grid->addWidget(NettCost, 3, 5);
    grid->addWidget(baseCharge, 1, 6);
    grid->addWidget(chargefuel, 2, 6);
    grid->addWidget(nettCharge, 3, 6);
    grid->addWidget(new QLabel(QStringLiteral("Margin :"), rowDetails), 4, 4);
    margincurrentRowLabel = new QLineEdit(rowDetails);
    margincurrentRowLabel->setReadOnly(true);
    margincurrentRowLabel->setStyleSheet(StyleOf(grey, Qt::black));
    grid->addWidget(margincurrentRowLabel, 4, 5, 1, 2);
    invoicedpaidlbl = new QLabel(rowDetails);
    invoicedpaidlbl->setStyleSheet(QStringLiteral("color: #8b0000; font-weight: bold;"));
    grid->addWidget(invoicedpaidlbl, 5, 4, 1, 3);
    btncloseJob = new QPushButton(QStringLiteral("Close Job"), rowDetails);
    btncloseJob->setAutoDefault(false);
    grid->addWidget(btncloseJob, 7, 5, 1, 2);
    grid->setColumnStretch(3, 1);

    rowDetails->setFixedHeight(rowDetails->sizeHint().height());
    rowDetails->hide();
    rowDetails->setEnabled(false);

    connect(closeDetailsBtn, &QToolButton::clicked, this, [this] { CloseDetails(); });
    connect(editTimeBtn, &QToolButton::clicked, this, [this] { editTimeBtnClick(); });
    connect(btneditjob, &QToolButton::clicked, this, [this] { btneditjobClick(); });
    connect(uploadbtn, &QToolButton::clicked, this, [this] { uploadbtnClick(); });
    connect(scanbtn, &QToolButton::clicked, this, [this] { scanbtnClick(); });
    connect(quickSplitBtn, &QToolButton::clicked, this, [this] { quickSplitBtnClick(); });
    connect(notesBtn, &QPushButton::clicked, this, [this] { notesBtnClick(); });
    connect(btncloseJob, &QPushButton::clicked, this, [this] { btncloseJobClick(); });
    SetScanHint();
}

void TFPricingSummaryPardo2::SetScanHint()
{
    QString why;
    m_scanner = !ScannerDevices(&why).isEmpty();
    scanbtn->setEnabled(m_scanner);
    scanbtn->setToolTip(m_scanner ? QStringLiteral("Scan a document")
                                  : QStringLiteral("No scanner is available") +
                                        (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
}

void TFPricingSummaryPardo2::SetBlank(QDateEdit *picker, bool blank)
{
    const QSignalBlocker hold(picker);  // not the despatcher's change of date
    // A blank picker keeps its date but shows none and sets no limit.
    picker->setProperty("blankDate", blank);
    picker->setDisplayFormat(blank ? QString::fromLatin1(BlankFormat) : QStringLiteral("d/MM/yyyy"));
    picker->setSpecialValueText(QString());
}

bool TFPricingSummaryPardo2::ClosedView() const
{
    return psJobStatus->currentIndex() == 1;
}

void TFPricingSummaryPardo2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ColumnsChanged();
}

void TFPricingSummaryPardo2::closeEvent(QCloseEvent *event)
{
    WriteLayout();
    CloseDetails();
    event->accept();
}

// ---------------------------------------------------------------------------
// Lists

bool TFPricingSummaryPardo2::filtered(const TListJob &row) const
{
    if (!ClosedView() && row.mobstat != QLatin1Char('F'))
        return false;
    const int company = psCompany->currentData().toInt();
    if (psCompany->currentIndex() > 0 && row.company != company)
        return false;
    const QString cust = psCustCode->text();
    if (!cust.isEmpty() && cust.compare(row.client, Qt::CaseInsensitive) != 0)
        return false;
    const QString driver = psDriver->text().trimmed();
    if (!driver.isEmpty() && driver.compare(row.despno.trimmed(), Qt::CaseInsensitive) != 0) {
        bool ok = false;
        const int n = driver.toInt(&ok);
        if (!ok || n != row.drno)
            return false;
    }
    // The Closed view keys on the booking day, the day its read ranges over.
    const QDate day = ClosedView() ? ToQDate(DayNumberToDate(row.bday)) : ToQDate(row.time);
    if (!DateBlank(fromdate) && day < fromdate->date())
        return false;
    if (!DateBlank(toDate) && day > toDate->date())
        return false;
    return true;
}

void TFPricingSummaryPardo2::UpdatefilteredList()
{
    loadNotesTimer->stop();
    closedJobsThreadManager->stop();
    terminateCloseJobThreads();
    currentRow.row = -1;
    currentRow.job = nullptr;
    rowDetails->hide();
    filteredList.clear();
    model->Reset();
    resultCount->setText(QStringLiteral("0"));
    if (ClosedView())
        StartClosedRead();
    else if (!runningRefresh)
        refreshfilteredlist();
}

void TFPricingSummaryPardo2::refreshfilteredlist()
{
    ++rebuilds;
    filteredList.clear();
    const TOwnedList<TListJob> &from = ClosedView() ? CompleteJobs : finishedJobs;
    for (const auto &row : from)
        if (filtered(*row))
            filteredList.append(row.get());
    SortSummaryRows(filteredList, sortint, sortAscending);
    refreshGrid();
}

void TFPricingSummaryPardo2::refreshGrid()
{
    const int opened = currentRow.job ? currentRow.book : 0;
    const int openedDay = currentRow.bday;
    model->Reset();
    resultCount->setText(QString::number(filteredList.size()));
    // The reset forgets the current cell: the opened job's row becomes current again.
    if (opened) {
        if (TListJob *j = FindShown(opened, openedDay))
            ps_grid->setCurrentIndex(model->index(int(filteredList.indexOf(j)), 0));
    }
    refreshRowDetails();
}

TListJob *TFPricingSummaryPardo2::FindShown(int book, int bday) const
{
    for (TListJob *j : filteredList)
        if (j->book == book && j->bday == bday)
            return j;
    return nullptr;
}

std::unique_ptr<TListJob> TFPricingSummaryPardo2::CopyOf(const TListJob &row) const
{
    auto copy = std::make_unique<TListJob>();
    copy->Assign(row);
    return copy;
}

void TFPricingSummaryPardo2::FillDisplayNumbers(TListJob &row) const
{
    if (DriverListHandler && row.drno > 0)
        row.despno = DriverListHandler->GetDriverDisplayNumber(row.drno);
}

void TFPricingSummaryPardo2::DropFromShown(TListJob *row)
{
    if (currentRow.job && currentRow.book == row->book && currentRow.bday == row->bday)
        CloseDetails();
    filteredList.removeAll(row);
}

bool TFPricingSummaryPardo2::SummaryJobListObserver(int code, void *frame, int book, int bday, TListJob *job)
{
    if (auto *w = static_cast<TFPricingSummaryPardo2 *>(frame))
        w->Observe(code, book, bday, job);
    return true;
}

void TFPricingSummaryPardo2::Observe(int code, int book, int bday, TListJob *job)
{
    const auto keyOf = [](int b, int d) { return (qint64(b) << 32) | quint32(d); };
    // The position of a job in finishedJobs, found by its key.
    auto findFinished = [&](int b, int d) -> std::ptrdiff_t {
        const auto it = finishedByKey.find(keyOf(b, d));
        if (it == finishedByKey.end())
            return -1;
        for (size_t i = 0; i < finishedJobs.size(); ++i)
            if (finishedJobs[i].get() == it->second)
                return std::ptrdiff_t(i);
        return -1;
    };
    switch (code) {
    case 0:
    case 5: {
        if (!job)
            return;
        // Only a job awaiting close is kept: the others are not copied.
        const bool awaiting = IsAwaitingClose(*job);
        const qint64 key = keyOf(job->book, job->bday);
        if (runningRefresh) {
            if (awaiting && !finishedByKey.count(key)) {
                auto copy = CopyOf(*job);
                finishedByKey[key] = copy.get();
                finishedJobs.push_back(std::move(copy));
            }
            return;
        }
        if (!awaiting && !finishedByKey.count(key))
            return;
        auto copy = CopyOf(*job);
        const bool open = !ClosedView();
        bool rebuild = false, touched = false;
        const std::ptrdiff_t at = findFinished(copy->book, copy->bday);
        if (at >= 0) {
            TListJob *old = finishedJobs[size_t(at)].get();
            touched = true;
            if (open && filtered(*old)) {
                if (awaiting && filtered(*copy))
                    rebuild = true;
                else
                    DropFromShown(old);
            }
            if (awaiting) {
                if (rebuild)
                    filteredList.removeAll(old);
                finishedByKey[key] = copy.get();
                finishedJobs[size_t(at)] = std::move(copy);
            } else {
                filteredList.removeAll(old);
                finishedByKey.erase(key);
                finishedJobs.erase(finishedJobs.begin() + at);
            }
        } else if (awaiting) {
            const bool shows = open && filtered(*copy);
            finishedByKey[key] = copy.get();
            finishedJobs.push_back(std::move(copy));
            rebuild = shows;
        }
        if (rebuild)
            refreshfilteredlist();
        else if (touched)
            refreshGrid();
        break;
    }
    case 1: {
        const std::ptrdiff_t at = findFinished(book, bday);
        if (at < 0)
            return;
        TListJob *old = finishedJobs[size_t(at)].get();
        if (filteredList.contains(old))
            DropFromShown(old);
        finishedByKey.erase(keyOf(book, bday));
        finishedJobs.erase(finishedJobs.begin() + at);
        refreshGrid();
        break;
    }
    case 2:
        if (!ClosedView())
            CloseDetails();
        if (!ClosedView())
            filteredList.clear();
        finishedByKey.clear();
        finishedJobs.clear();
        refreshGrid();
        break;
    case 3:
        if (!ClosedView()) {
            CloseDetails();
            filteredList.clear();
        }
        finishedByKey.clear();
        finishedJobs.clear();
        refreshGrid();
        runningRefresh = true;
        break;
    case 4:
        runningRefresh = false;
        if (!ClosedView())
            refreshfilteredlist();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Closed read

void TFPricingSummaryPardo2::StartClosedRead()
{
    for (QDateEdit *d : {fromdate, toDate})
        if (DateBlank(d)) {
            const QSignalBlocker hold(d);
            d->setDate(QDate::currentDate());
            d->setProperty("blankDate", false);
            d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        }
    WorkerThreads.clear();  // the stopped workers end; their late hand-overs change nothing
    CompleteJobs.clear();
    m_readWarned = false;
    closedJobCurrDate = FromQDate(fromdate->date());
    closedJobToDate = FromQDate(toDate->date());
    for (int n = 0; n < MaxDocketWorkers; ++n) {
        TDateTime from = 0, to = 0;
        if (!NextDocketSpan(closedJobCurrDate, closedJobToDate, from, to))
            break;
        auto worker = std::make_unique<TClosedJobWorker>(from, to, PrefUsePODTimeInPlaceOfCompleteTime,
                                                         [this](TClosedJobWorker &w) { HandOverClosedJobs(w); });
        worker->start();
        WorkerThreads.push_back(std::move(worker));
    }
}

void TFPricingSummaryPardo2::HandOverClosedJobs(TClosedJobWorker &worker)
{
    if (worker.Terminated())
        return;
    for (const auto &row : worker.joblist) {
        auto copy = CopyOf(*row);
        FillDisplayNumbers(*copy);
        CompleteJobs.push_back(std::move(copy));
    }
    resultCount->setText(QString::number(CompleteJobs.size()));
    TDateTime from = 0, to = 0;
    if (NextDocketSpan(closedJobCurrDate, closedJobToDate, from, to)) {
        worker.fromDate = from;
        worker.ToDate = to;
        worker.newDates = true;
    } else {
        closedJobsThreadManager->start();
    }
}

void TFPricingSummaryPardo2::closedJobsThreadManagerTimer()
{
    closedJobsThreadManager->stop();
    for (const auto &w : WorkerThreads)
        if (!w->Finished()) {
            closedJobsThreadManager->start();
            return;
        }
    refreshfilteredlist();
    int failed = 0;
    for (const auto &w : WorkerThreads)
        failed += w->failedPages;
    if (failed > 0 && !m_readWarned) {
        m_readWarned = true;
        ShowWarningMessage(QStringLiteral("Some days could not be read from the server; the list is incomplete."));
    }
}

void TFPricingSummaryPardo2::terminateCloseJobThreads()
{
    for (const auto &w : WorkerThreads)
        w->Terminate();
}

bool TFPricingSummaryPardo2::ReadRunning() const
{
    for (const auto &w : WorkerThreads)
        if (!w->Finished())
            return true;
    return closedJobsThreadManager->isActive();
}

void TFPricingSummaryPardo2::reloadClosedJob(int book, int bday)
{
    if (book == 0)
        return;
    auto problem = [this](const char *code) {
        ShowErrorMessage(QStringLiteral("(%1) Problem reloading closed job, screen will be refreshed")
                             .arg(QLatin1String(code)));
        UpdatefilteredList();
    };
    TFQivP *link = FPSjobsQivP.get();
    if (link->busy) {
        problem("E1");
        return;
    }
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link->xml.document_element().append_child("docket");
    SetAttr(e, "command", "search");
    SetAttr(e, "seek", "gteq");
    SetAttr(e, "resultcount", "200");
    SetAttr(e, "key", "d_docday");
    const QString day = DayNumberToDateAttr(bday);
    SetAttr(e.append_child("fromkey").append_child("d_fromdate"), "value", day);
    SetAttr(e.append_child("tokey").append_child("d_todate"), "value", day);
    if (!link->MessageQiv(QStringLiteral("qivpisam"), 1, 1, 60)) {
        problem("E1");
        return;
    }
    const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("docket"), link->xml.document_element());
    if (!section) {
        problem("E2");
        return;
    }
    if (GetAttrRaw(section, "status").compare(QLatin1String("Success"), Qt::CaseInsensitive) != 0) {
        problem("E3");
        return;
    }
    // The list may have been rebuilt while the request waited.
    TListJob *row = nullptr;
    for (const auto &r : CompleteJobs)
        if (r->book == book && r->bday == bday)
            row = r.get();
    if (!row)
        return;
    for (pugi::xml_node r = section.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || QLatin1String(r.name()) != QLatin1String("record"))
            continue;
        if (GetAttrInt(r, "d_doc") != book || GetAttrInt(r, "d_docday") != bday)
            continue;
        if (auto fresh = DocketToSummaryRow(r, PrefUsePODTimeInPlaceOfCompleteTime)) {
            FillDisplayNumbers(*fresh);
            row->Assign(*fresh);
        }
        break;
    }
    refreshGrid();
    const int current = ps_grid->currentIndex().row();
    CloseDetails();
    if (current >= 0)
        ps_gridClick(current + 1, Qt::NoModifier);
}

// ---------------------------------------------------------------------------
// Columns and layout

int TFPricingSummaryPardo2::KindOfColumn(int column) const
{
    return column >= 0 && column < gridColumns.size() ? SummaryColumnKind(gridColumns[column]) : -1;
}

void TFPricingSummaryPardo2::StoreShownWidths()
{
    int shown = 0;
    for (int i = 0; i < columnManager->count() && i < ps_gridWidths.size(); ++i)
        if (columnManager->item(i)->checkState() == Qt::Checked) {
            const int kind = SummaryColumnKind(columnManager->item(i)->text());
            if (shown < model->columnCount() && kind >= 0 && shown < gridColumns.size() &&
                gridColumns[shown] == columnManager->item(i)->text())
                ps_gridWidths[kind] = ps_grid->columnWidth(shown);
            ++shown;
        }
}

void TFPricingSummaryPardo2::ColumnsChanged()
{
    const QSignalBlocker hold(columnManager);
    gridColumns.clear();
    gridColumnsWidths.clear();
    int checked = 0;
    for (int i = 0; i < columnManager->count(); ++i)
        if (columnManager->item(i)->checkState() == Qt::Checked) {
            gridColumns << columnManager->item(i)->text();
            gridColumnsWidths << ps_gridWidths.value(i, 80);
            ++checked;
        }
    for (int i = 0; i < columnManager->count(); ++i) {
        QListWidgetItem *item = columnManager->item(i);
        const bool lastOne = checked == 1 && item->checkState() == Qt::Checked;
        if (lastOne)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        else if (checked >= 2)
            item->setFlags(item->flags() | Qt::ItemIsEnabled);
    }
    model->Reset();
    for (int c = 0; c < gridColumns.size(); ++c)
        ps_grid->setColumnWidth(c, gridColumnsWidths[c]);
    WidenToHeadings(ps_grid);
    refreshRowDetails();
}

void TFPricingSummaryPardo2::HeaderClick(int column)
{
    const int kind = KindOfColumn(column);
    if (!SummaryKindSorts(kind))
        return;
    CloseDetails();
    sortAscending = kind == sortint ? !sortAscending : true;
    sortint = kind;
    SortSummaryRows(filteredList, kind, sortAscending);
    model->Reset();
}

void TFPricingSummaryPardo2::ReadLayout()
{
    TRegistry reg;
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    if (reg.ValueExists(QStringLiteral("col0Active")))
        for (int i = 0; i < columnManager->count(); ++i)
            if (auto on = reg.TryReadBool(QStringLiteral("col%1Active").arg(i)))
                columnManager->item(i)->setCheckState(*on ? Qt::Checked : Qt::Unchecked);
    const QStringList &captions = SummaryColumnCaptions();
    auto widthName = [](const QString &c) { return QStringLiteral("col") + c + QStringLiteral("Width"); };
    if (reg.ValueExists(widthName(captions[0])))
        for (int k = 0; k < captions.size(); ++k)
            if (auto w = reg.TryReadInteger(widthName(captions[k])))
                ps_gridWidths[k] = *w;
    resize(reg.TryReadInteger(QStringLiteral("FPricingSummaryPardo2Width")).value_or(1300),
           reg.TryReadInteger(QStringLiteral("FPricingSummaryPardo2Height")).value_or(900));
}

void TFPricingSummaryPardo2::WriteLayout()
{
    StoreShownWidths();
    TRegistry reg;
    if (!reg.OpenKey(RegistryKey(), true))
        return;
    const QStringList &captions = SummaryColumnCaptions();
    for (int i = 0; i < columnManager->count(); ++i)
        reg.WriteBool(QStringLiteral("col%1Active").arg(i), columnManager->item(i)->checkState() == Qt::Checked);
    for (int k = 0; k < captions.size(); ++k)
        reg.WriteInteger(QStringLiteral("col") + captions[k] + QStringLiteral("width"), ps_gridWidths[k]);
    reg.WriteInteger(QStringLiteral("FPricingSummaryPardo2Width"), width());
    reg.WriteInteger(QStringLiteral("FPricingSummaryPardo2Height"), height());
}

// ---------------------------------------------------------------------------
// Events

bool TFPricingSummaryPardo2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ps_grid->viewport()) {
        if (event->type() == QEvent::Paint) {
            paintNow = ServerNow();  // one reading of the clock for every cell of this paint
            ++paintSerial;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(event);
            m_pressModifiers = m->modifiers();
            const bool multi = m_pressModifiers & (Qt::ShiftModifier | Qt::ControlModifier);
            if (m->button() == Qt::RightButton) {
                const QModelIndex at = ps_grid->indexAt(m->position().toPoint());
                if (MultiSelect() && at.isValid() && !SelectedRows().isEmpty())
                    popup->popup(ps_grid->viewport()->mapToGlobal(m->position().toPoint()));
                return true;
            }
            if (multi && !MultiSelect()) {
                ps_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
                ps_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
            } else if (!multi && MultiSelect()) {
                ps_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
                ps_grid->setSelectionMode(QAbstractItemView::SingleSelection);
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() == Qt::LeftButton) {
                const QModelIndex at = ps_grid->indexAt(m->position().toPoint());
                const bool onPanel = rowDetails->isVisible() && rowDetails->geometry().contains(m->position().toPoint());
                if (at.isValid() && !onPanel) {
                    const Qt::KeyboardModifiers mods = m_pressModifiers;
                    QTimer::singleShot(0, this, [this, row = at.row() + 1, mods] { ps_gridClick(row, mods); });
                }
            }
            FitPanelWidth();
        }
    } else if (watched == ps_grid && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
            F1Reprice();
            return true;
        }
    } else if (watched == psCustCode && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
            CustCodeKey(Qt::Key_F5);
            return true;
        }
    } else if ((watched == fromdate || watched == toDate) && event->type() == QEvent::MouseButtonPress) {
        auto *d = static_cast<QDateEdit *>(watched);
        if (DateBlank(d)) {
            SetBlank(d, false);
            d->setDate(QDate::currentDate());
        }
    } else if (watched == columnManager->viewport() && event->type() == QEvent::MouseButtonPress) {
        StoreShownWidths();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Filters

void TFPricingSummaryPardo2::JobStatusChange()
{
    psJobStatus->setEnabled(false);
    resetFiltersClick();
    psJobStatus->setEnabled(true);
}

void TFPricingSummaryPardo2::ApplyFiltersClick()
{
    ApplyFilters->setEnabled(false);
    CloseDetails();
    UpdatefilteredList();
    ApplyFilters->setEnabled(true);
}

void TFPricingSummaryPardo2::resetFiltersClick()
{
    resetFilters->setEnabled(false);
    CloseDetails();
    psCompany->setCurrentIndex(0);
    psCustCode->clear();
    psDriver->clear();
    for (QDateEdit *d : {fromdate, toDate}) {
        d->setDate(QDate::currentDate());
        SetBlank(d, true);
    }
    UpdatefilteredList();
    resetFilters->setEnabled(true);
}

void TFPricingSummaryPardo2::ClearDateClick()
{
    ClearDate->setEnabled(false);
    for (QDateEdit *d : {fromdate, toDate}) {
        d->setDate(ToQDate(ServerNow()));
        if (!ClosedView())
            SetBlank(d, true);
    }
    UpdatefilteredList();
    ClearDate->setEnabled(true);
}

void TFPricingSummaryPardo2::CustCodeKey(int key)
{
    if (key != Qt::Key_F5)
        return;
    if (ScreenServices.SearchCustomer(psCustCode, custid, custName, 117))
        m_fields->focusNext();
}

// ---------------------------------------------------------------------------
// Details

bool TFPricingSummaryPardo2::MultiSelect() const
{
    return ps_grid->selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TFPricingSummaryPardo2::CloseDetails()
{
    if (currentRow.row > 0 && currentRow.row - 1 < model->rowCount())
        ps_grid->setRowHeight(currentRow.row - 1, defaultRowHeight);
    currentRow.row = -1;
    currentRow.job = nullptr;
    rowDetails->hide();
    rowDetails->setEnabled(false);
    loadNotesTimer->stop();
}

void TFPricingSummaryPardo2::ps_gridClick(int row, Qt::KeyboardModifiers modifiers)
{
    loadNotesTimer->stop();
    const bool multi = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    if (!multi && currentRow.job && currentRow.row == row && rowDetails->isVisible()) {
        rowDetails->move(0, ps_grid->rowViewportPosition(row - 1) + defaultRowHeight);
        return;
    }
    CloseDetails();
    if (multi)
        return;
    if (row < 1 || row > filteredList.size())
        return;
    currentRow.row = row;
    currentRow.job = filteredList[row - 1];
    currentRow.book = currentRow.job->book;
    currentRow.bday = currentRow.job->bday;
    ps_grid->setCurrentIndex(model->index(row - 1, qMax(0, ps_grid->currentIndex().column())));
    refreshRowDetails();
}

void TFPricingSummaryPardo2::refreshRowDetails()
{
    for (int r = 0; r < model->rowCount(); ++r)
        if (ps_grid->rowHeight(r) != defaultRowHeight)
            ps_grid->setRowHeight(r, defaultRowHeight);
    if (!currentRow.job) {
        rowDetails->hide();
        rowDetails->setEnabled(false);
        return;
    }
    const int book = currentRow.book, bday = currentRow.bday;
    TListJob *job = FindShown(book, bday);
    if (!job) {
        currentRow.row = -1;
        currentRow.job = nullptr;
        rowDetails->hide();
        rowDetails->setEnabled(false);
        return;
    }
    const int n = int(filteredList.indexOf(job));
    currentRow.job = job;
    currentRow.row = n + 1;
    if (ps_grid->currentIndex().row() != n)
        ps_grid->setCurrentIndex(model->index(n, qMax(0, ps_grid->currentIndex().column())));
    ps_grid->setRowHeight(n, rowDetails->height() + defaultRowHeight);
    rowDetails->move(0, ps_grid->rowViewportPosition(n) + defaultRowHeight);

    auto place = [](const QString &state, const QString &pcode) {
        return pcode.trimmed().isEmpty() ? QString() : state + QStringLiteral(", ") + pcode;
    };
    fromadd[0]->setText(job->fname);
    fromadd[1]->setText(job->faddr);
    fromadd[2]->setText(job->fromsub);
    fromadd[3]->setText(place(job->fstate, job->fpcode));
    toadd[0]->setText(job->tname);
    toadd[1]->setText(job->taddr);
    toadd[2]->setText(job->tosub);
    toadd[3]->setText(place(job->tstate, job->tpcode));
    cref1->setText(job->cref1);
    cref2->setText(job->cref2);
    baseCost->setText(MoneyText(job->baseCost));
    costFuel->setText(MoneyText(job->nettCost - job->baseCost));
    NettCost->setText(MoneyText(job->nettCost));
    baseCharge->setText(MoneyText(job->baseCharge));
    chargefuel->setText(MoneyText(job->nettCharge - job->baseCharge));
    nettCharge->setText(MoneyText(job->nettCharge));
    notesList->clear();
    QColor marginColour;
    margincurrentRowLabel->setText(SummaryMarginText(*job, &marginColour));
    margincurrentRowLabel->setStyleSheet(StyleOf(marginColour, Qt::black));
    multilegLabel->setVisible(job->stops.size() > 2);
    if (ClosedView()) {
        btncloseJob->hide();
        invoicedpaidlbl->show();
        const bool locked = job->invoiced || job->paid;
        btneditjob->setEnabled(!locked);
        editTimeBtn->setEnabled(!locked);
        invoicedpaidlbl->setText(job->invoiced && job->paid ? QStringLiteral("*** INVOICED AND PAID ***")
                                 : job->invoiced            ? QStringLiteral("*** INVOICED ***")
                                 : job->paid                ? QStringLiteral("*** PAID ***")
                                                            : QString());
    } else {
        btncloseJob->show();
        invoicedpaidlbl->hide();
        btneditjob->setEnabled(true);
        editTimeBtn->setEnabled(true);
    }
    FitPanelWidth();
    ps_grid->viewport()->update();
    rowDetails->show();
    rowDetails->setEnabled(true);
    rowDetails->raise();
    // Last, with the panel complete and shown: the main window's job display
    // waits on the server and pumps events meanwhile, so the notes may load
    // (into a visible list) and the lists may be rebuilt (`job` may be gone).
    loadNotesTimer->start();
    ShowJobInMain(book, bday);
}

void TFPricingSummaryPardo2::ShowJobInMain(int book, int bday)
{
    if (FQivDespatch)
        FQivDespatch->ShowJob(book, bday, false, false);
}

void TFPricingSummaryPardo2::FitPanelWidth()
{
    int w = 1;
    for (int c = 0; c < model->columnCount(); ++c)
        w += ps_grid->columnWidth(c) + 1;
    if (w > ps_grid->width() - 19 && ps_grid->verticalScrollBar()->isVisible())
        w -= 20;
    w = qMax(w, 10);
    rowDetails->setFixedWidth(qMax(w - 4, rowDetails->minimumSizeHint().width()));
}

void TFPricingSummaryPardo2::GridScrolled()
{
    if (!rowDetails->isVisible() || currentRow.row < 1)
        return;
    const int top = ps_grid->rowAt(0) + 1;  // grid row at the top
    const int v = ps_grid->viewport()->height() / defaultRowHeight;
    if (currentRow.row < top || currentRow.row > top + v - 9) {
        CloseDetails();
        return;
    }
    if (ps_grid->currentIndex().row() + 1 == currentRow.row)
        rowDetails->move(0, ps_grid->rowViewportPosition(currentRow.row - 1) + defaultRowHeight);
}

void TFPricingSummaryPardo2::loadNotesTimerTimer()
{
    loadNotesTimer->stop();
    if (!currentRow.job)
        return;
    TFQivP *link = FPSNotesQivP.get();
    if (link->busy) {
        loadNotesTimer->setInterval(50);
        loadNotesTimer->start();
        return;
    }
    const int book = currentRow.job->book, bday = currentRow.job->bday;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link->xml.document_element().append_child("listnotes");
    SetAttrInt(e, "book", book);
    SetAttrInt(e, "bday", bday);
    if (!link->MessageQiv(QStringLiteral("despatch"), 1, 1, 100))
        return;
    // The row may have closed or moved on while the list came.
    if (!currentRow.job || currentRow.job->book != book || currentRow.job->bday != bday)
        return;
    pugi::xml_node section;
    for (pugi::xml_node c = link->xml.document_element().first_child(); c && !section; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            section = c;
    for (pugi::xml_node n = section.first_child(); n && notesList->isVisible(); n = n.next_sibling()) {
        if (n.type() != pugi::node_element || QString::fromUtf8(n.name()).compare(QLatin1String("note"), Qt::CaseInsensitive))
            continue;
        const QString code = GetAttrText(n, "code"), optr = GetAttrText(n, "optr");
        if (!SummaryNoteListed(code, optr))
            continue;
        const TDateTime stamp = GetAttrDateTime(n, "stamp");
        auto *item = new QTreeWidgetItem(notesList);
        item->setText(1, stamp > 0 ? ToQDateTime(stamp).toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString());
        item->setText(2, optr);
        item->setText(3, GetNodeText(n));
    }
}

void TFPricingSummaryPardo2::editTimeBtnClick()
{
    if (!currentRow.job)
        return;
    const int book = currentRow.job->book, bday = currentRow.job->bday;
    auto copy = CopyOf(*currentRow.job);
    if (copy->stops.size() > 2 &&
        MessageDialog(MsgKind::Warning, QStringLiteral("This is a multi-leg job, the set times screen will only effect the first leg"),
                      MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    TDateTime from = copy->time_ap;
    TDateTime to = copy->stops.empty() ? copy->time_c : copy->stops.back()->time_ld;
    ScreenServices.ShowSetTime(copy.get(), from, to, false);
    if (ClosedView())
        reloadClosedJob(book, bday);
    else
        ShowJobInMain(book, bday);
}

void TFPricingSummaryPardo2::btneditjobClick()
{
    if (!currentRow.job)
        return;
    const int book = currentRow.job->book, bday = currentRow.job->bday;
    const bool closed = ClosedView();
    auto copy = CopyOf(*currentRow.job);
    btneditjob->setEnabled(false);
    ScreenServices.ModifyListJob(copy.get(), closed, closed);
    if (closed)
        reloadClosedJob(book, bday);
    btneditjob->setEnabled(true);
}

// The driver pay of the opened job shared with other drivers; the dialog
// works on a copy of the row, which a push may replace meanwhile.
void TFPricingSummaryPardo2::quickSplitBtnClick()
{
    if (!currentRow.job)
        return;
    auto copy = CopyOf(*currentRow.job);
    QPointer<TFPricingSummaryPardo2> self(this);
    quickSplitBtn->setEnabled(false);
    ScreenServices.ShowDriverQuickSplit(copy.get());
    if (self)
        quickSplitBtn->setEnabled(true);
}

void TFPricingSummaryPardo2::notesBtnClick()
{
    if (!currentRow.job)
        return;
    const int book = currentRow.job->book, bday = currentRow.job->bday;
    if (book == 0) {
        ShowErrorMessage(QStringLiteral("No job selected"));
        return;
    }
    const QString client = currentRow.job->client;
    std::unique_ptr<TNote> note = CommandServices.AddJobNote(book, client, QString());
    if (!note)
        return;
    if (!FQivP || !FQivP->AddQivPNote(book, bday, note.get()))
        ShowErrorMessage(QStringLiteral("Failed to create note"));
}

void TFPricingSummaryPardo2::btncloseJobClick()
{
    if (!currentRow.job || ClosedView())
        return;
    auto copy = CopyOf(*currentRow.job);
    DCComplete(copy.get());
}

bool TFPricingSummaryPardo2::UploadFile(const QString &filename)
{
    if (!currentRow.job)
        return false;
    TSignatureUpload sig;
    sig.remoteId = QString::number(currentRow.job->book);
    sig.remoteDay = DayNumberToDate(currentRow.job->bday);
    sig.stop = 1;
    sig.realstopno = -1;
    return UploadFileOrSayWhy(sig, filename);
}

void TFPricingSummaryPardo2::uploadbtnClick()
{
    uploadbtn->setEnabled(false);
    scanbtn->setEnabled(false);
    QString file;
    if (PromptOpenFile(QStringLiteral("Upload a document"), file, QString(),
                       QStringLiteral("Documents (*.jpg *.jpeg *.pdf *.gif);;All files (*)")) &&
        UploadFile(file))
        ShowInformationMessage(QStringLiteral("File uploaded successfully"));
    uploadbtn->setEnabled(true);
    scanbtn->setEnabled(m_scanner);
}

void TFPricingSummaryPardo2::scanbtnClick()
{
    uploadbtn->setEnabled(false);
    scanbtn->setEnabled(false);
    QString why;
    const QList<TScanDevice> devices = ScannerDevices(&why);
    QString device;
    if (devices.isEmpty()) {
        ShowErrorMessage(QStringLiteral("There was an error in the scanning process"));
    } else if (ChooseScanner(devices, device)) {
        QString filename;
        QImage page;
        QString scanWhy;
        if (ScanPage(device, page, this, &scanWhy)) {
            filename = SaveScanAsTempJpeg(page);
        } else if (scanWhy.contains(QLatin1String("open"), Qt::CaseInsensitive)) {
            ShowErrorMessage(QStringLiteral("There was an error in the scanning process"));
            uploadbtn->setEnabled(true);
            scanbtn->setEnabled(m_scanner);
            return;
        }
        UploadFile(filename);
        if (!filename.isEmpty())
            QFile::remove(filename);
    }
    uploadbtn->setEnabled(true);
    scanbtn->setEnabled(m_scanner);
}

// ---------------------------------------------------------------------------
// Repricing

bool TFPricingSummaryPardo2::IsEditableCell(int column, int row) const
{
    if (row < 1 || row > filteredList.size() || !rowDetails->isVisible() || column < 0 || column >= gridColumns.size())
        return false;
    return SummaryCellEditable(gridColumns[column], *filteredList[row - 1]);
}

bool TFPricingSummaryPardo2::BeginJobsRequest()
{
    if (FPSjobsQivP->busy)
        return false;
    FPSjobsQivP->InitXML(QStringLiteral("qiv"));
    return true;
}

void TFPricingSummaryPardo2::CommitEdit(int book, int bday, const QString &caption, const QString &text)
{
    if (text.isEmpty())
        return;
    TListJob *row = FindShown(book, bday);
    if (!row)
        return;
    auto copy = CopyOf(*row);
    const TSummaryEditResult r = ApplySummaryEdit(*copy, caption, text);
    if (r.outcome == TSummaryEdit::BadTime) {
        ShowErrorMessage(QStringLiteral("Please enter a valid time (e.g. HHMM)"));
        return;
    }
    if (r.outcome == TSummaryEdit::BadNumber) {
        ShowErrorMessage(QStringLiteral("Error converting time/number to job"));
        return;
    }
    if (r.outcome == TSummaryEdit::Unchanged)
        return;
    bool override = r.override;
    if (r.askManualPrice && HasManualPrice(*copy))
        override = MessageDialog(MsgKind::Warning,
                                 QStringLiteral("Cost/Charge has previously been overriden, do you still want to reprice the job?"),
                                 MsgButtons::YesNo) != MsgResult::Yes;
    if (!BeginJobsRequest()) {
        ShowErrorMessage(QStringLiteral("Error updating job"));
        return;
    }
    AppendInstantPrice(FPSjobsQivP->xml.document_element(), *copy, copy->wtpu, copy->wtdel, true, override);
    copy.reset();
    if (!FPSjobsQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60)) {
        ShowErrorMessage(QStringLiteral("Error updating job"));
        return;
    }
    pugi::xml_node section;
    for (pugi::xml_node c = FPSjobsQivP->xml.document_element().first_child(); c && !section; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            section = c;
    if (!section || GetAttrText(section, "STATUS").compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0) {
        QString reason = GetAttrText(section, "REASON");
        if (reason.isEmpty())
            reason = GetAttrText(section, "message");
        if (reason.isEmpty())
            reason = GetAttrText(section, "ERROR");
        ShowErrorMessage(QStringLiteral("Error updating job") + reason);
    }
}

void TFPricingSummaryPardo2::F1Reprice()
{
    const int n = ps_grid->currentIndex().row();
    if (n < 0 || n >= filteredList.size() || F1Refreshing)
        return;
    F1Refreshing = true;
    auto copy = CopyOf(*filteredList[n]);
    if (!BeginJobsRequest()) {
        ShowErrorMessage(QStringLiteral("Error contacting server"));
        F1Refreshing = false;
        return;
    }
    AppendInstantPrice(FPSjobsQivP->xml.document_element(), *copy, 0, 0, false, false);
    const int book = copy->book;
    QPointer<TFPricingSummaryPardo2> self(this);
    const bool sent = FPSjobsQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60);
    if (!self)
        return;
    F1Refreshing = false;
    // A refusal leaves the row as the server holds it.
    const TRepriceOutcome o = sent ? JudgeInstantPrices(FPSjobsQivP->xml.document_element(), {book}) : TRepriceOutcome();
    if (!sent)
        ShowErrorMessage(QStringLiteral("Error contacting server"));
    else if (!o.refused.isEmpty())
        ShowErrorMessage(RefusalText(QStringLiteral("Job %1 was not repriced with zero waiting time.").arg(book), o.reason));
}

QList<int> TFPricingSummaryPardo2::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : ps_grid->selectionModel()->selectedRows())
        rows << i.row() + 1;
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TFPricingSummaryPardo2::ZeroWaiting(TZeroWaits which)
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    if (!BeginJobsRequest()) {
        ShowErrorMessage(QStringLiteral("Error contacting server"));
        return;
    }
    QList<int> books;
    for (int r : rows) {
        if (r < 1 || r > filteredList.size())
            continue;
        const TListJob &row = *filteredList[r - 1];
        AppendInstantPrice(FPSjobsQivP->xml.document_element(), row, which == TZeroWaits::Delivery ? row.wtpu : 0,
                           which == TZeroWaits::Pickup ? row.wtdel : 0, false, false);
        books << row.book;
    }
    if (!FPSjobsQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60)) {
        ShowErrorMessage(QStringLiteral("Error contacting server"));
        return;
    }
    const TRepriceOutcome o = JudgeInstantPrices(FPSjobsQivP->xml.document_element(), books);
    if (o.refused.isEmpty())
        return;
    static const char *const items[] = {"Zero all waiting time", "Zero Pickup waiting time", "Zero delivery waiting time"};
    ShowErrorMessage(RepriceRefusalText(QLatin1String(items[int(which)]), o));
}

void TFPricingSummaryPardo2::CloseSelected()
{
    if (ClosedView())
        return;
    const QList<int> rows = SelectedRows();
    CloseDetails();
    for (int r = 0; r < model->rowCount(); ++r)
        ps_grid->setRowHeight(r, defaultRowHeight);
    // Copies first: the list may change while each command waits.
    TOwnedList<TListJob> copies;
    for (int r : rows)
        if (r >= 1 && r <= filteredList.size())
            copies.push_back(CopyOf(*filteredList[r - 1]));
    for (auto it = copies.rbegin(); it != copies.rend(); ++it)
        DCComplete(it->get());
    UpdatefilteredList();
}

// ---------------------------------------------------------------------------
// Entry

TFPricingSummaryPardo2 *PricingSummaryWindow()
{
    return g_window.data();
}

void ShowPricingSummary()
{
    if (!g_window)
        g_window = new TFPricingSummaryPardo2;
    BringToFront(g_window);
}

void FreePricingSummary()
{
    delete g_window.data();
}

void RegisterPricingSummaryScreen()
{
    ScreenServices.onShowPricingSummary = [] { ShowPricingSummary(); };
}
