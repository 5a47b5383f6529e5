#include "frames/drivers/TFrameDriverList.h"
#include "core/GridLook.h"

#include "commands/DespatchCommands.h"
#include "core/CellInks.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/ZoneTables.h"
#include "model/DriverJobs.h"
#include "model/TDragDrop.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

bool TFrameDriverList::VacantFirstOrder = false;

namespace {

constexpr int TemplateTag = 100;

QColor IconColour(int i)
{
    static const QColor base[6] = {QColor(192, 192, 192), QColor(120, 190, 255), QColor(240, 220, 0),
                                   QColor(0, 170, 0),     QColor(230, 0, 0),     QColor(0, 0, 160)};
    return base[i % 6];
}

QColor Variant(QColor c, int variant)
{
    if (variant == 1)
        return c.darker(170);
    if (variant == 2)
        return c.lighter(150);
    return c;
}

bool ContainsT(const QString &flags) { return flags.contains(QLatin1Char('T')); }

TListJob *FindJob(int book, int bday) { return JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr; }

TdriverDetails *DriverOf(int drno) { return DriverListHandler ? DriverListHandler->GetDriverDetails(drno) : nullptr; }

bool HasSelectedJob() {
    int b, d;
    return ShellServices.SelectedJob(b, d);
}

TDateTime ServerDay() { return std::floor(ServerNow()); }

class TTileDelegate : public QStyledItemDelegate {
public:
    TTileDelegate(TFrameDriverList *f) : QStyledItemDelegate(f), m_frame(f) {}
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const QRect cell = opt.rect;
        p->fillRect(cell, ThemeColour(77));
        const int entry = index.row() * m_frame->tileModel->cols + index.column();
        if (entry < 0 || entry >= int(m_frame->drivers.size()) || !m_frame->drivers[entry]->drv)
            return;
        const TdriverDetails &d = *m_frame->drivers[entry]->drv;
        TTileState s;
        s.selected = m_frame->selected == entry;
        s.showDriverMapColour = m_frame->showDriverMapColour->isChecked();
        s.showGPSSuburb = m_frame->ShowGPSSuburb->isChecked();
        s.complianceOn = !ShellServices.currentCompliance().isEmpty();
        s.complianceOk = d.CheckCompliance();
        s.bfmFont = ColorToQColor(PrefDrvBFMFont);
        s.selectedColour = m_frame->CLDSelected;
        s.fontSize = m_frame->detailViewFontSize->value();
        s.allocated = m_frame->AllocatedOf(d.drNumber);
        s.serverToday = ServerDay();
        const TTileDrawing t = ComputeTile(d, s, cell);
        p->save();
        p->setClipRect(cell);
        p->fillRect(cell, t.background);
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(qMax(1, t.number.pointSize));
        f.setBold(t.number.bold);
        p->setFont(f);
        p->setPen(LegibleVariant(t.background, t.number.colour));
        QFontMetrics fm(f);
        const int cx = cell.left() + cell.width() / 2;
        p->drawText(cx - fm.horizontalAdvance(t.number.text) / 2, cell.top() + 2 + fm.ascent(), t.number.text);
        for (const TTileText &x : t.status) {
            QFont sf(QStringLiteral("Arial"));
            sf.setPointSize(qMax(1, x.pointSize));
            sf.setBold(x.bold);
            p->setFont(sf);
            p->setPen(LegibleVariant(t.background, x.colour));
            QFontMetrics sm(sf);
            const int y = cell.bottom() + 1 - sm.height() - 7 + sm.ascent();
            const int w = sm.horizontalAdvance(x.text);
            int xx = x.align == 0 ? cx - w / 2 : x.align == 1 ? cx - 3 - w : cx + 3;
            xx = qMax(xx, cell.left());
            p->drawText(xx, y, x.text);
        }
        if (!t.pickupBar.isEmpty())
            p->fillRect(t.pickupBar, QColor(255, 0, 0));
        if (!t.dropBar.isEmpty())
            p->fillRect(t.dropBar, QColor(255, 0, 0));
        if (t.focus) {
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            p->drawRect(cell.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

private:
    TFrameDriverList *m_frame;
};

class TListDelegate : public QStyledItemDelegate {
public:
    TListDelegate(TFrameDriverList *f) : QStyledItemDelegate(f), m_frame(f) {}
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const QRect r = opt.rect;
        p->save();
        p->fillRect(r, index.data(Qt::BackgroundRole).value<QColor>());
        QFont f = m_frame->DriverList->font();
        f.setBold(index.data(Qt::UserRole + 1).toBool());
        p->setFont(f);
        p->setPen(LegibleVariant(index.data(Qt::BackgroundRole).value<QColor>(),
                                 index.data(Qt::ForegroundRole).value<QColor>()));
        const int extra = index.data(Qt::UserRole + 2).toBool() ? 16 : 0;
        const QRect tr = r.adjusted(4 + extra, 2, 0, 0);
        const QString text = QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, tr.width());
        p->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull())
            icon.paint(p, QRect(r.left() + 1, r.top() + 3, 16, qMax(1, r.height() - 6)));
        if (index.row() == m_frame->selected) {
            p->setPen(QApplication::palette().color(QPalette::Dark));
            p->drawLine(r.left() - 1, r.top(), r.right() - 1, r.top());
            p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            if (index.column() == 0)
                p->drawLine(r.left(), r.top(), r.left(), r.bottom());
            if (index.column() == index.model()->columnCount() - 1)
                p->drawLine(r.right(), r.top(), r.right(), r.bottom());
        }
        p->restore();
    }

private:
    TFrameDriverList *m_frame;
};

// The header's caption: centred as a panel caption is, and right-aligned when
// the header is too narrow for it, so its leading padding is what gets cut
// rather than the words.
class TPanelCaption : public QLabel {
public:
    TPanelCaption(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setProperty(ElidesTextProperty, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const bool fits = fontMetrics().horizontalAdvance(text()) <= width();
        p.drawText(rect(), Qt::AlignVCenter | (fits ? Qt::AlignHCenter : Qt::AlignRight), text());
    }
};

QCheckBox *MakeBox(QWidget *parent, QVBoxLayout *l, const char *caption, const char *name)
{
    auto *b = new QCheckBox(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    l->addWidget(b);
    return b;
}

QSpinBox *Spin(QWidget *parent, QVBoxLayout *l, const char *caption, const char *name, int lo, int hi, int value)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromLatin1(caption), parent));
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setValue(value);
    row->addWidget(s);
    l->addLayout(row);
    return s;
}

} // namespace

// ---- button --------------------------------------------------------------

TDriverButton::TDriverButton(QWidget *parent) : QAbstractButton(parent)
{
    setMouseTracking(true);
}

void TDriverButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, face.isValid() ? face : palette().color(QPalette::Button));
    p.setPen(face.isValid() ? face.darker(140) : palette().color(QPalette::Mid));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    int x = 3;
    if (glyph >= 0) {
        const int sz = qMin(16, r.height() - 4);
        TFrameDriverList::DriverIcon(twoColourIcons, glyph).paint(&p, QRect(x, (r.height() - sz) / 2, sz, sz));
        x += sz + 6;
    }
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(fontSize);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(textColour.isValid() ? textColour : palette().color(QPalette::ButtonText));
    QString t = text();
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    p.drawText(QRect(x, 0, r.width() - x - 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, t);
}

// ---- models --------------------------------------------------------------

TDriverTileModel::TDriverTileModel(TFrameDriverList *frame) : QAbstractTableModel(frame), m_frame(frame) {}
TDriverRowModel::TDriverRowModel(TFrameDriverList *frame) : QAbstractTableModel(frame), m_frame(frame) {}

int TDriverTileModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows; }
int TDriverTileModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : cols; }
QVariant TDriverTileModel::data(const QModelIndex &index, int role) const
{
    const int entry = index.row() * cols + index.column();
    if (role == Qt::DisplayRole && entry < int(m_frame->drivers.size()) && m_frame->drivers[entry]->drv)
        return m_frame->drivers[entry]->drv->despno.str();
    return QVariant();
}

int TDriverRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_frame->drivers.size());
}
int TDriverRowModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_frame->activecolumns.size()) - 1;
}
QVariant TDriverRowModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_frame->activecolumns[section].caption;
    if (role == Qt::ForegroundRole)
        return ThemeHeaderFontColour(77);
    return QVariant();
}
QVariant TDriverRowModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= int(m_frame->drivers.size()) || index.column() >= columnCount())
        return QVariant();
    const TdriverDetails *d = m_frame->drivers[row]->drv;
    if (!d)
        return QVariant();
    const int id = m_frame->activecolumns[index.column()].id;
    switch (role) {
    case Qt::DisplayRole:
        return DriverListCellText(id, *d, m_frame->CountersOf(*d), m_frame->hidePayInfo->isChecked());
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::UserRole + 1: {
        const TDriverCellStyle s = ListCellStyle(*d, row == m_frame->selected, m_frame->ColourOptions(), d->CheckCompliance(),
                                           m_frame->DriverList->palette().color(QPalette::Base));
        if (role == Qt::BackgroundRole)
            return s.brush;
        if (role == Qt::ForegroundRole)
            return s.font;
        return s.bold;
    }
    case Qt::UserRole + 2:
        return id == 0;
    case Qt::DecorationRole:
        if (id == 0)
            return TFrameDriverList::DriverIcon(false, m_frame->GetImageIndexFromDriver(false, *d));
        return QVariant();
    default:
        return QVariant();
    }
}

// ---- frame ---------------------------------------------------------------

TFrameDriverList::TFrameDriverList(QWidget *owner) : QFrame(owner), vacant(std::make_unique<TVacantCars>())
{
    BuildComponents();
    SetUpVacantCars();
}

TFrameDriverList::~TFrameDriverList()
{
    if (!closed)
        CloseDriverListFrame();
}

void TFrameDriverList::BuildComponents()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(28);
    auto *head = new QHBoxLayout(Panel1);
    head->setContentsMargins(2, 1, 2, 1);
    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("..."));
    SpeedButton2->setCheckable(true);
    head->addWidget(SpeedButton2);
    LMDSpeedButton1 = new QToolButton(Panel1);
    LMDSpeedButton1->setObjectName(QStringLiteral("LMDSpeedButton1"));
    LMDSpeedButton1->setToolTip(QStringLiteral("Display/Hide Driver Selection"));
    LMDSpeedButton1->setText(QStringLiteral("+"));
    LMDSpeedButton1->setCheckable(true);
    head->addWidget(LMDSpeedButton1);
    hidePayInfo = new QToolButton(Panel1);
    hidePayInfo->setObjectName(QStringLiteral("hidePayInfo"));
    hidePayInfo->setToolTip(QStringLiteral("Hide Pay information in driver grid"));
    hidePayInfo->setText(QStringLiteral("$"));
    hidePayInfo->setCheckable(true);
    head->addWidget(hidePayInfo);
    auto *caption = new TPanelCaption(QStringLiteral("               Driver List"), Panel1);
    QFont cf = caption->font();
    cf.setBold(true);
    caption->setFont(cf);
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(caption, 1);
    LMDButton2 = new QPushButton(QStringLiteral("Copy"), Panel1);
    LMDButton2->setObjectName(QStringLiteral("LMDButton2"));
    LMDButton1 = new QPushButton(QStringLiteral("Move"), Panel1);
    LMDButton1->setObjectName(QStringLiteral("LMDButton1"));
    MessageAll = new QPushButton(QStringLiteral("Message"), Panel1);
    MessageAll->setObjectName(QStringLiteral("MessageAll"));
    AvailableChannels = new QMenu(this);
    LMDButton2->setMenu(AvailableChannels);
    LMDButton1->setMenu(AvailableChannels);
    MessageDrivers = new QMenu(this);
    MessageDrivers->addAction(QStringLiteral("All My Drivers"), this, [this] {
        ScreenServices.ShowMessageAllDrivers(MessageAll->mapToGlobal(QPoint(0, 0)), 0);
    });
    MessageDrivers->addAction(QStringLiteral("All Logged On Drivers"), this, [this] {
        ScreenServices.ShowMessageAllDrivers(MessageAll->mapToGlobal(QPoint(0, 0)), 1);
    });
    MessageAll->setMenu(MessageDrivers);
    LMDButton2->setVisible(false);
    LMDButton1->setVisible(false);
    for (QPushButton *b : {LMDButton2, LMDButton1, MessageAll})
        head->addWidget(b);
    outer->addWidget(Panel1);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body, 1);

    DriversPanel = new QFrame(this);
    DriversPanel->setObjectName(QStringLiteral("DriversPanel"));
    auto *dl = new QVBoxLayout(DriversPanel);
    dl->addWidget(new QLabel(QStringLiteral("Drivers Not Currently Visible"), DriversPanel));
    dl->addStretch(1);
    DriversPanel->setFixedWidth(204);
    body->addWidget(DriversPanel);

    OptionsPanel = new QFrame(this);
    OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
    OptionsPanel->setFixedWidth(202);
    auto *ol = new QVBoxLayout(OptionsPanel);
    ol->setContentsMargins(4, 4, 4, 4);
    ol->addWidget(new QLabel(QStringLiteral("Display Options"), OptionsPanel));
    LMDCheckBox2 = MakeBox(OptionsPanel, ol, "Show Vacant / Holding Cars", "LMDCheckBox2");
    LMDCheckBox3 = MakeBox(OptionsPanel, ol, "Vacant Cars At Bottom", "LMDCheckBox3");
    OnlyMyVacantCars = MakeBox(OptionsPanel, ol, "Only my Vacant Cars", "OnlyMyVacantCars");
    VacantIgnoreAdvanced = MakeBox(OptionsPanel, ol, "Ignore Advanced Jobs", "VacantIgnoreAdvanced");
    LoggedOnDriversOnly = MakeBox(OptionsPanel, ol, "Logged on Drivers Only", "LoggedOnDriversOnly");
    showDriverMapColour = MakeBox(OptionsPanel, ol, "Set driver text colour to override map colour", "showDriverMapColour");
    HighlightDriverMapColour =
        MakeBox(OptionsPanel, ol, "Highlight driver in override map colour", "HighlightDriverMapColour");
    for (QCheckBox *b : {showDriverMapColour, HighlightDriverMapColour})
        b->setStyleSheet(QString());
    PageControl1 = new QTabWidget(OptionsPanel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *grouped = new QWidget;
    auto *gl = new QVBoxLayout(grouped);
    FontSize = Spin(grouped, gl, "Font Size:", "FontSize", 8, 15, 8);
    HideVehicleGroup = MakeBox(grouped, gl, "Hide Vehicle Groups", "HideVehicleGroup");
    ShowName = MakeBox(grouped, gl, "Show Name", "ShowName");
    ShowPreallocJobs = MakeBox(grouped, gl, "Show Prealloc Jobs", "ShowPreallocJobs");
    ShowDriverNameAsHint = MakeBox(grouped, gl, "Show Dr Names as a hint", "ShowDriverNameAsHint");
    groupedShowSuburb = MakeBox(grouped, gl, "Show Suburb", "groupedShowSuburb");
    groupedShowGPSSuburb = MakeBox(grouped, gl, "Show GPS Suburb", "groupedShowGPSSuburb");
    groupedShowDestinationSuburb = MakeBox(grouped, gl, "Show Destination Sub", "groupedShowDestinationSuburb");
    groupedShowDestinationState = MakeBox(grouped, gl, "Show Destination State", "groupedShowDestinationState");
    gl->addStretch(1);
    auto *detailed = new QWidget;
    auto *tl = new QVBoxLayout(detailed);
    detailViewFontSize = Spin(detailed, tl, "Font Size:", "detailViewFontSize", 3, 15, 9);
    ShowGPSSuburb = MakeBox(detailed, tl, "Show GPS Suburb", "ShowGPSSuburb");
    VacantDriversFirst = MakeBox(detailed, tl, "Vacant Drivers First", "VacantDriversFirst");
    CLDSelectedButton = new QPushButton(QStringLiteral("Selected Dr:"), detailed);
    tl->addWidget(CLDSelectedButton);
    tl->addStretch(1);
    auto *list = new QWidget;
    auto *ll = new QVBoxLayout(list);
    detailFontSize = Spin(list, ll, "Font Size:", "detailFontSize", 3, 15, 9);
    detailRowHeight = Spin(list, ll, "Row Spacing:", "detailRowHeight", 5, 50, 19);
    driverlist2columns = new QPushButton(QStringLiteral("Columns"), list);
    driverlist2columns->setObjectName(QStringLiteral("driverlist2columns"));
    AvailableColumns = new QMenu(this);
    ll->addWidget(driverlist2columns);
    ll->addStretch(1);
    PageControl1->addTab(grouped, QStringLiteral("Grouped"));
    PageControl1->addTab(detailed, QStringLiteral("Detailed"));
    PageControl1->addTab(list, QStringLiteral("List"));
    ol->addWidget(PageControl1, 1);
    // The design width, or wider when this font needs it for whole captions.
    OptionsPanel->setFixedWidth(std::max(202, ol->sizeHint().width()));
    body->addWidget(OptionsPanel);

    panel22 = new QFrame(this);
    panel22->setObjectName(QStringLiteral("panel22"));
    auto *cl = new QVBoxLayout(panel22);
    cl->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(panel22);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setWidgetResizable(false);
    ScrollContent = new QWidget;
    ScrollContent->setAutoFillBackground(true);
    ScrollContent->setAcceptDrops(true);
    ScrollContent->installEventFilter(this);
    ScrollBox1->setWidget(ScrollContent);
    ScrollBox1->viewport()->installEventFilter(this);
    SetTag(ScrollBox1, 77);
    DriverGrid = new QTableView(panel22);
    DriverGrid->setObjectName(QStringLiteral("DriverGrid"));
    tileModel = new TDriverTileModel(this);
    DriverGrid->setModel(tileModel);
    DriverGrid->setItemDelegate(new TTileDelegate(this));
    DriverGrid->horizontalHeader()->hide();
    DriverGrid->verticalHeader()->hide();
    DriverGrid->setShowGrid(false);
    DriverGrid->setSelectionMode(QAbstractItemView::NoSelection);
    DriverGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DriverGrid->horizontalHeader()->setDefaultSectionSize(90);
    DriverGrid->verticalHeader()->setDefaultSectionSize(48);
    DriverGrid->horizontalHeader()->setMinimumSectionSize(1);
    DriverGrid->verticalHeader()->setMinimumSectionSize(1);
    DriverGrid->viewport()->setAcceptDrops(true);
    DriverGrid->viewport()->installEventFilter(this);
    SetTag(DriverGrid, 77);
    DriverList = new QTableView(panel22);
    DriverList->setObjectName(QStringLiteral("DriverList"));
    rowModel = new TDriverRowModel(this);
    DriverList->setModel(rowModel);
    DriverList->setItemDelegate(new TListDelegate(this));
    DriverList->verticalHeader()->hide();
    DriverList->setSelectionMode(QAbstractItemView::NoSelection);
    DriverList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DriverList->horizontalHeader()->setSectionsClickable(true);
    DriverList->horizontalHeader()->setHighlightSections(false);
    DriverList->horizontalHeader()->setStretchLastSection(false);
    // Column widths are the despatcher's (stored per workstation).
    DriverList->horizontalHeader()->setProperty(ElidesTextProperty, true);
    DriverList->verticalHeader()->setMinimumSectionSize(1);
    DriverList->viewport()->setAcceptDrops(true);
    DriverList->viewport()->installEventFilter(this);
    SetTag(DriverList, 77);
    for (QWidget *w : {static_cast<QWidget *>(ScrollBox1), static_cast<QWidget *>(DriverGrid),
                       static_cast<QWidget *>(DriverList)})
        cl->addWidget(w);
    body->addWidget(panel22, 1);

    VacantCarPanel = new QFrame(this);
    VacantCarPanel->setObjectName(QStringLiteral("VacantCarPanel"));
    VacantCarPanel->setFixedWidth(320);
    auto *vl = new QVBoxLayout(VacantCarPanel);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->addWidget(new QLabel(QStringLiteral("   Vacant Cars"), VacantCarPanel));
    VacantCarList = new QTableView(VacantCarPanel);
    VacantCarList->setObjectName(QStringLiteral("VacantCarList"));
    vl->addWidget(VacantCarList, 1);
    body->addWidget(VacantCarPanel);

    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(500);
    RefreshDriverStatusTimer = new QTimer(this);
    RefreshDriverStatusTimer->setInterval(500);
    RefreshDriverRanksTimer = new QTimer(this);
    RefreshDriverRanksTimer->setInterval(1000);
    LateJobCheck = new QTimer(this);
    LateJobCheck->setInterval(60000);
    LaunchMessageDriver = new QTimer(this);
    LaunchMessageDriver->setInterval(50);
    connect(refreshTimer, &QTimer::timeout, this, &TFrameDriverList::refreshTimerTimer);
    connect(RefreshDriverStatusTimer, &QTimer::timeout, this, &TFrameDriverList::RefreshDriverStatusTimerTimer);
    connect(RefreshDriverRanksTimer, &QTimer::timeout, this, [this] { vacant->RefigureClear(); });
    connect(LateJobCheck, &QTimer::timeout, this, &TFrameDriverList::LateJobCheckTimer);
    connect(LaunchMessageDriver, &QTimer::timeout, this, &TFrameDriverList::LaunchMessageDriverTimer);

    // option handlers
    connect(detailRowHeight, &QSpinBox::valueChanged, this, [this](int v) {
        DriverList->verticalHeader()->setDefaultSectionSize(v);
        RequestRefresh();
    });
    connect(detailFontSize, &QSpinBox::valueChanged, this, [this](int v) {
        QFont f = DriverList->font();
        f.setPointSize(v);
        DriverList->setFont(f);
        RequestRefresh();
    });
    connect(detailViewFontSize, &QSpinBox::valueChanged, this, [this](int v) {
        QFont f = DriverGrid->font();
        f.setPointSize(v);
        DriverGrid->setFont(f);
        RequestRefresh();
    });
    connect(FontSize, &QSpinBox::valueChanged, this, [this] { RequestRefresh(); });
    connect(HideVehicleGroup, &QCheckBox::toggled, this, [this] { RequestRefresh(); });
    connect(LoggedOnDriversOnly, &QCheckBox::toggled, this, [this] { RequestRefresh(); });
    connect(ShowName, &QCheckBox::toggled, this, [this] { RefreshDrivers(); });
    connect(showDriverMapColour, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            HighlightDriverMapColour->setChecked(false);
        RefreshDrivers();
    });
    connect(HighlightDriverMapColour, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            showDriverMapColour->setChecked(false);
        RefreshDrivers();
    });
    connect(ShowPreallocJobs, &QCheckBox::toggled, this, [this] { RefreshDriverStatusInfo(); });
    connect(ShowDriverNameAsHint, &QCheckBox::toggled, this, [this] { ShowDriverNameAsHintChange(); });
    for (QCheckBox *b : {groupedShowSuburb, groupedShowGPSSuburb, groupedShowDestinationSuburb,
                         groupedShowDestinationState, ShowGPSSuburb, VacantDriversFirst})
        connect(b, &QCheckBox::toggled, this, [this, b] { VacantDriversFirstChange(b); });
    connect(LMDCheckBox2, &QCheckBox::toggled, this, [this](bool on) { VacantCarPanel->setVisible(on); });
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFrameDriverList::PageControl1Change);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        const bool open = OptionsPanel->width() == 0 || !OptionsPanel->isVisible();
        SpeedButton2->setChecked(open);
        OptionsPanel->setFixedWidth(open ? optionsPanelWidth : 0);
        OptionsPanel->setVisible(open);
    });
    connect(LMDSpeedButton1, &QToolButton::clicked, this, [this] {
        const bool open = DriversPanel->width() == 0 || !DriversPanel->isVisible();
        LMDSpeedButton1->setChecked(open);
        DriversPanel->setFixedWidth(open ? driversPanelWidth : 0);
        DriversPanel->setVisible(open);
    });
    connect(hidePayInfo, &QToolButton::toggled, this, [this] { RefreshLongDriverList(); });
    connect(driverlist2columns, &QPushButton::clicked, this, [this] {
        driverlist2columnsClick();
        AvailableColumns->clear();
        for (int i = 0; i < columns.size() && columns[i].id >= 0; ++i) {
            QAction *a = AvailableColumns->addAction(columns[i].name);
            a->setCheckable(true);
            a->setChecked(columns[i].enabled);
            connect(a, &QAction::triggered, this, [this] {
                const auto acts = AvailableColumns->actions();
                for (int k = 0; k < acts.size() && k < columns.size(); ++k)
                    columns[k].enabled = acts[k]->isChecked();
                FixActiveColumns();
            });
        }
        AvailableColumns->popup(driverlist2columns->mapToGlobal(QPoint(0, driverlist2columns->height())));
    });
    connect(DriverGrid, &QTableView::clicked, this, [this](const QModelIndex &i) {
        GridClick(i.row() * tileModel->cols + i.column());
    });
    connect(DriverGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        const int e = i.row() * tileModel->cols + i.column();
        if (e >= 0 && e < int(drivers.size()) && drivers[e]->drv) {
            selected = e;
            ScreenServices.ShowDriverDetails(drivers[e]->drv->drNumber);
        }
    });
    connect(DriverList, &QTableView::clicked, this, [this](const QModelIndex &i) {
        ListClick(i.row(), QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    connect(DriverList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { SelectSortColumn(section); });
}

QString TFrameDriverList::OptionsKey() const
{
    return QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\frmDriverList\\") +
           objectName();
}

// ---- creation and closing ------------------------------------------------

bool TFrameDriverList::InitDriverListFrame()
{
    ApplyTheme(this);
    running = false;
    drivers.clear();
    selected = -1;
    vcWidth = VacantCarPanel->width();
    vcHeight = VacantCarPanel->height();
    QSignalBlocker b1(LMDCheckBox2), b2(ShowDriverNameAsHint);
    LMDCheckBox2->setChecked(false);
    ShowDriverNameAsHint->setChecked(false);
    VacantCarPanel->setVisible(false);
    {
        QSignalBlocker bp(PageControl1);
        PageControl1->setCurrentIndex(0);
    }
    DriverGrid->show();
    ScrollBox1->hide();
    DriverList->hide();
    optionsPanelWidth = 202;
    OptionsPanel->setFixedWidth(0);
    OptionsPanel->hide();
    driversPanelWidth = 204;
    DriversPanel->setFixedWidth(0);
    DriversPanel->hide();
    CLDSelected = ColorToQColor(TColor(0xF0FBFF));  // red 255, green 251, blue 240
    {
        QSignalBlocker a(ShowPreallocJobs), b(ShowName), c(HideVehicleGroup);
        ShowPreallocJobs->setChecked(false);
        ShowName->setChecked(false);
        HideVehicleGroup->setChecked(false);
    }
    QFont lf = DriverList->font();
    lf.setPointSize(detailFontSize->value());
    DriverList->setFont(lf);
    DriverList->verticalHeader()->setDefaultSectionSize(detailRowHeight->value());
    columns = DriverListCatalogue(DlRevenueColumn, DlEarningsColumns);
    InitDrivers();
    running = true;
    if (DriverListHandler)
        DriverListHandler->AddDriverListHandler(&TFrameDriverList::DriverChangedObserver, this);
    if (JobListHandler)
        JobListHandler->AddJobListHandler(&TFrameDriverList::JobListObserver, this, true);
    registered = true;
    LoadOptions();
    FixActiveColumns();
    RequestRefresh();
    ApplyTheme(this);
    LateJobCheck->start();
    return true;
}

void TFrameDriverList::LoadOptions()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(OptionsKey(), true))
        return;
    auto readBool = [&](const char *stored, const char *layout, QCheckBox *box, bool fallback, bool hasFallback) {
        bool v;
        if (auto s = reg.TryReadBool(QString::fromLatin1(stored)))
            v = *s;
        else if (layout)
            v = GetOptionBool(QString::fromLatin1(layout), box->isChecked());
        else if (hasFallback)
            v = fallback;
        else
            return;
        QSignalBlocker block(box);
        box->setChecked(v);
        block.unblock();
        emit box->toggled(v);
    };
    auto readSpin = [&](const char *stored, const char *layout, QSpinBox *spin) {
        int v;
        if (auto s = reg.TryReadInteger(QString::fromLatin1(stored)))
            v = *s;
        else if (layout)
            v = GetOptionInt(QString::fromLatin1(layout), spin->value());
        else
            return;
        v = std::clamp(v, spin->minimum(), spin->maximum());
        QSignalBlocker block(spin);
        spin->setValue(v);
        block.unblock();
        emit spin->valueChanged(v);
    };
    // 1
    if (auto s = reg.TryReadInteger(QStringLiteral("CLDSelected")))
        CLDSelected = ColorToQColor(*s);
    else
        CLDSelected = ColorToQColor(GetOptionInt(QStringLiteral("driverlist.cldselected"), QColorToColor(CLDSelected)));
    // 2, 3
    if (auto w = reg.TryReadInteger(QStringLiteral("width")))
        resize(*w, height());
    if (auto h = reg.TryReadInteger(QStringLiteral("height")))
        resize(width(), *h);
    readBool("vacantcars", "driverlist.vacantcars", LMDCheckBox2, false, false);
    readSpin("detailfontsize", nullptr, detailFontSize);
    readSpin("detailviewfontsize", nullptr, detailViewFontSize);
    readSpin("detailrowheight", nullptr, detailRowHeight);
    readBool("showhints", "driverlist.showhints", ShowDriverNameAsHint, false, false);
    readBool("loggedononly", "driverlist.loggedononly", LoggedOnDriversOnly, false, false);
    readBool("showDriverMapColour", nullptr, showDriverMapColour, false, true);
    readBool("highlightDriverMapColour", nullptr, HighlightDriverMapColour, false, true);
    readBool("showprealloc", "driverlist.showprealloc", ShowPreallocJobs, false, false);
    readBool("groupedShowSuburb", "driverlist.groupedShowSuburb", groupedShowSuburb, false, false);
    readBool("groupedShowGPSSuburb", "driverlist.groupedShowGPSSuburb", groupedShowGPSSuburb, false, false);
    readBool("groupedShowDestinationSuburb", "driverlist.groupedShowDestinationSuburb", groupedShowDestinationSuburb,
             false, false);
    readBool("groupedShowDestinationState", "driverlist.groupedShowDestinationState", groupedShowDestinationState,
             false, false);
    readBool("showname", "driverlist.showname", ShowName, false, false);
    readBool("hidevehicle", "driverlist.hidevehicle", HideVehicleGroup, false, false);
    readBool("onlymyvacant", "driverlist.onlymyvacant", OnlyMyVacantCars, false, false);
    readBool("vacantignoreadvanced", "driverlist.vacantignoreadvanced", VacantIgnoreAdvanced, false, false);
    // 21
    if (auto page = reg.TryReadInteger(QStringLiteral("driverdetailview"))) {
        SetPage(*page);
    } else {
        bool detailed;
        if (auto s = reg.TryReadBool(QStringLiteral("detaileddrivers")))
            detailed = *s;
        else
            detailed = GetOptionBool(QStringLiteral("driverlist.detaileddrivers"), false);
        {
            QSignalBlocker bp(PageControl1);
            PageControl1->setCurrentIndex(detailed ? 1 : 0);
        }
        DriverGrid->setVisible(detailed);
        ScrollBox1->setVisible(!detailed);
    }
    readBool("showGPSSuburb", "driverlist.showgpssuburb", ShowGPSSuburb, false, false);
    readBool("vacantDriversFirst", "driverlist.vacantdriversfirst", VacantDriversFirst, false, false);
    readBool("vacantcarsBottom", nullptr, LMDCheckBox3, false, false);
    // 25, 26
    if (auto w = reg.TryReadInteger(QStringLiteral("vcwidth")))
        vcWidth = *w;
    else if (!LMDCheckBox3->isChecked())
        vcWidth = 0;
    if (auto h = reg.TryReadInteger(QStringLiteral("vcheight")))
        vcHeight = *h;
    else if (!LMDCheckBox3->isChecked())
        vcHeight = 0;
    if (vcWidth > 0)
        VacantCarPanel->setFixedWidth(vcWidth);
    readSpin("fontsize", "driverlist.fontsize", FontSize);

    // column settings
    for (auto &c : columns) {
        if (c.id < 0)
            break;
        if (auto w = reg.TryReadInteger(QStringLiteral("DLcol%1").arg(c.id)))
            c.width = *w;
        if (auto e = reg.TryReadBool(QStringLiteral("DLenabled%1").arg(c.id)))
            c.enabled = *e;
        else
            c.enabled = GetOptionBool(QStringLiteral("DL.colenabled%1").arg(c.id), c.enabled);
    }
}

void TFrameDriverList::SetPage(int page)
{
    {
        QSignalBlocker bp(PageControl1);
        PageControl1->setCurrentIndex(page);
    }
    if (page == 0) {
        ScrollBox1->show();
        DriverGrid->hide();
        DriverList->hide();
        hidePayInfo->hide();
    } else if (page == 1) {
        DriverGrid->show();
        ScrollBox1->hide();
        DriverList->hide();
        hidePayInfo->hide();
    } else if (page == 2) {
        DriverList->show();
        hidePayInfo->show();
        ScrollBox1->hide();
        DriverGrid->hide();
    }
}

void TFrameDriverList::SaveOptions()
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(OptionsKey(), true))
        return;
    auto wb = [&](const char *n, QCheckBox *b) { reg.WriteInteger(QString::fromLatin1(n), b->isChecked() ? 1 : 0); };
    reg.WriteInteger(QStringLiteral("width"), width());
    reg.WriteInteger(QStringLiteral("height"), height());
    wb("vacantcars", LMDCheckBox2);
    wb("showhints", ShowDriverNameAsHint);
    wb("loggedononly", LoggedOnDriversOnly);
    wb("showDriverMapColour", showDriverMapColour);
    wb("highlightDriverMapColour", HighlightDriverMapColour);
    reg.WriteInteger(QStringLiteral("driverdetailview"), PageControl1->currentIndex());
    wb("showprealloc", ShowPreallocJobs);
    wb("showname", ShowName);
    wb("hidevehicle", HideVehicleGroup);
    wb("vacantcarsBottom", LMDCheckBox3);
    wb("vacantDriversFirst", VacantDriversFirst);
    reg.WriteInteger(QStringLiteral("vcwidth"), VacantCarPanel->isVisible() ? VacantCarPanel->width() : vcWidth);
    reg.WriteInteger(QStringLiteral("vcheight"), VacantCarPanel->isVisible() ? VacantCarPanel->height() : vcHeight);
    reg.WriteInteger(QStringLiteral("CLDSelected"), QColorToColor(CLDSelected));
    reg.WriteInteger(QStringLiteral("fontsize"), FontSize->value());
    wb("onlymyvacant", OnlyMyVacantCars);
    wb("showgpssuburb", ShowGPSSuburb);
    wb("vacantignoreadvanced", VacantIgnoreAdvanced);
    reg.WriteInteger(QStringLiteral("detailfontsize"), detailFontSize->value());
    reg.WriteInteger(QStringLiteral("detailrowheight"), detailRowHeight->value());
    reg.WriteInteger(QStringLiteral("detailviewfontsize"), detailViewFontSize->value());
    wb("groupedShowGPSSuburb", groupedShowGPSSuburb);
    wb("groupedShowDestinationSuburb", groupedShowDestinationSuburb);
    wb("groupedShowDestinationState", groupedShowDestinationState);
    wb("groupedShowSuburb", groupedShowSuburb);
    for (const auto &c : columns) {
        if (c.id < 0)
            break;
        reg.WriteInteger(QStringLiteral("DLcol%1").arg(c.id), c.width);
        reg.WriteInteger(QStringLiteral("DLenabled%1").arg(c.id), c.enabled ? 1 : 0);
    }
    for (int i = 0; i < rowModel->columnCount() && i < activecolumns.size(); ++i)
        reg.WriteInteger(QStringLiteral("DLcol%1").arg(activecolumns[i].id), DriverList->columnWidth(i));
}

bool TFrameDriverList::CloseDriverListFrame()
{
    if (closed)
        return true;
    closed = true;
    for (QTimer *t : {refreshTimer, RefreshDriverStatusTimer, RefreshDriverRanksTimer, LateJobCheck,
                      LaunchMessageDriver})
        t->stop();
    if (registered && JobListHandler)
        JobListHandler->RemoveJobListHandler(&TFrameDriverList::JobListObserver, this);
    vacant = std::make_unique<TVacantCars>();
    if (FQivDespatch && FQivDespatch->IsOnMainScreen(this))
        SaveOptions();
    if (registered && DriverListHandler)
        DriverListHandler->RemoveDriverListHandler(&TFrameDriverList::DriverChangedObserver, this);
    registered = false;
    return true;
}

bool TFrameDriverList::JobListObserver(int, void *obj, int, int, TListJob *)
{
    auto *f = static_cast<TFrameDriverList *>(obj);
    if (f->vacantDate != 0)
        f->vacant->ScanAdvancedJobs();
    return true;
}

bool TFrameDriverList::DriverChangedObserver(void *obj, TdriverDetails *item, bool)
{
    return static_cast<TFrameDriverList *>(obj)->DriverListDriverChanged(item);
}

// ---- hooks ---------------------------------------------------------------

bool TFrameDriverList::DriverListKeyPress(QChar key)
{
    if (key == QLatin1Char('=')) {
        ScreenServices.ShowDriverDetails(FQivDespatch ? FQivDespatch->selectedDriver : 0);
        return true;
    }
    if (key == QLatin1Char('s') || key == QLatin1Char('S')) {
        QWidget *focus = QApplication::focusWidget();
        const bool edit = focus && (focus->inherits("QLineEdit") || focus->inherits("QTextEdit") ||
                                    focus->inherits("QPlainTextEdit") || focus->inherits("QAbstractSpinBox"));
        if (!edit && FQivDespatch && FQivDespatch->selectedDriver > 0) {
            if (!LaunchMessageDriver->isActive())
                LaunchMessageDriver->start();
            return true;
        }
    }
    return false;
}

void TFrameDriverList::LaunchMessageDriverTimer()
{
    LaunchMessageDriver->stop();
    ScreenServices.ShowMessageDriver(FQivDespatch ? FQivDespatch->selectedDriver : 0, QString(), 0);
}

int TFrameDriverList::RowOfDriver(int drno) const
{
    for (size_t i = 0; i < drivers.size(); ++i)
        if (drivers[i]->drv && drivers[i]->drv->drNumber == drno)
            return int(i);
    return -1;
}

bool TFrameDriverList::DriverListSelectDriver(int drno)
{
    const int row = drno > 0 ? RowOfDriver(drno) : -1;
    if (row >= 0) {
        LMDButton2->setVisible(true);
        LMDButton1->setVisible(true);
        selected = row;
    } else {
        LMDButton2->setVisible(false);
        LMDButton1->setVisible(false);
    }
    DriverGrid->viewport()->update();
    DriverList->viewport()->update();
    return true;
}

void TFrameDriverList::frmDriverListSelectNextDriver()
{
    const int n = int(drivers.size());
    if (n < 2)
        return;
    if (selected < -1)
        selected = -1;
    int next = selected + 1;
    if (next >= n)
        next = 0;
    if (drivers[next]->drv)
        ShellServices.SelectDriver(drivers[next]->drv->drNumber);
}

void TFrameDriverList::frmDriverListSelectPrevDriver()
{
    const int n = int(drivers.size());
    if (n < 2)
        return;
    if (selected < -1)
        selected = -1;
    int prev = selected - 1;
    if (prev < 0)
        prev = n - 1;
    if (drivers[prev]->drv)
        ShellServices.SelectDriver(drivers[prev]->drv->drNumber);
}

bool TFrameDriverList::DriverListVisibleDriver(int drno) const
{
    return RowOfDriver(drno) >= 0;
}

bool TFrameDriverList::DriverListAvailableRefresh()
{
    RequestRefresh();
    if (vacantDate > 0)
        vacant->ScanAdvancedJobs();
    return true;
}

void TFrameDriverList::VacantCarLoadDate(TDateTime day)
{
    vacant->VacantCarLoadDate(day);
    // The lists change their day only while the panel is switched on.
    const TVacantCarLists *lists = VacantLists();
    vacantDate = lists ? lists->vacantDate : day;
}

bool TFrameDriverList::DriverListAllocateDateChange(TDateTime date)
{
    const TDateTime today = ServerDay();
    if (std::floor(date) <= today) {
        if (VacantIgnoreAdvanced->isChecked())
            VacantCarLoadDate(std::floor(Now()));
        else if (vacantDate > 0)
            VacantCarLoadDate(0);
    } else
        VacantCarLoadDate(std::floor(date));
    const bool two = ShowPreallocJobs->isChecked();
    for (auto &c : drivers) {
        if (!c->drv || !c->btn)
            continue;
        const int img = GetImageIndexFromDriver(two, *c->drv);
        if (img != c->imageIndex) {
            c->imageIndex = img;
            c->btn->twoColourIcons = two;
            c->btn->glyph = img;
        }
        c->btn->setText(GetDriverButtonCaption(c->drv));
        c->btn->update();
    }
    return true;
}

bool TFrameDriverList::DriverListDriverChanged(TdriverDetails *d)
{
    if (!d)
        return true;
    const bool two = ShowPreallocJobs->isChecked();
    for (auto &c : drivers) {
        if (c->drv != d)
            continue;
        c->imageIndex = GetImageIndexFromDriver(two, *d);
        if (c->btn) {
            c->btn->twoColourIcons = two;
            c->btn->glyph = c->imageIndex;
            c->btn->setText(GetDriverButtonCaption(d));
            c->btn->update();
        }
        break;
    }
    if (vacantDate > 0) {
        bool found = false;
        if (JobListHandler)
            for (const auto &j : JobListHandler->_activeJobList)
                if (j->time_a != 0 && j->drno == d->drNumber && std::floor(j->time) == std::floor(vacantDate)) {
                    found = true;
                    break;
                }
        if (found)
            vacant->RemoveAdvancedClear(d);
        else
            vacant->AdvancedClear(d);
    } else {
        const int l = d->drloggedon;
        const bool free = d->drJobs == 0 && AllocatedOf(d->drNumber) == 0 && d->drMulti == 0;
        if (l == 6 || ((l == 0 || l == 3 || l == 5 || l == 8) && free))
            vacant->AddClear(d);
        else
            vacant->RemoveClear(d);
    }
    DriverList->viewport()->update();
    return true;
}

void TFrameDriverList::RefreshDriverStatusInfo()
{
    if (!RefreshDriverStatusTimer->isActive())
        RefreshDriverStatusTimer->start();
}

void TFrameDriverList::RefreshDriverStatusTimerTimer()
{
    const bool two = ShowPreallocJobs->isChecked();
    for (auto &c : drivers) {
        if (!c->drv)
            continue;
        const int img = GetImageIndexFromDriver(two, *c->drv);
        if (img != c->imageIndex) {
            c->imageIndex = img;
            if (c->btn) {
                c->btn->twoColourIcons = two;
                c->btn->glyph = img;
                c->btn->update();
            }
        }
    }
    if (PageControl1->currentIndex() == 2)
        RefreshLongDriverList();
    RefreshDriverStatusTimer->stop();
}

void TFrameDriverList::updateCompliant(const QList<int> &)
{
    RecursivebtnColourReset();
}

void TFrameDriverList::RecursivebtnColourReset()
{
    const bool complianceOn = !ShellServices.currentCompliance().isEmpty();
    const QColor bfm = ColorToQColor(PrefDrvBFMFont);
    for (auto &c : drivers) {
        TDriverButton *b = c->btn;
        if (!b)
            continue;
        b->face = ThemeColour(TemplateTag);
        b->bold = false;
        TdriverDetails *d = DriverOf(b->Tag);
        if (d && complianceOn && !d->CheckCompliance()) {
            b->textColour = ClientIsState ? QColor(255, 0, 0) : ThemeColour(108);
        } else if (d) {
            b->bold = complianceOn;
            const TColor over = d->GetDriverOverRideColour();
            if (showDriverMapColour->isChecked() && over != clNone)
                b->textColour = ColorToQColor(over);
            else if (HighlightDriverMapColour->isChecked() && over != clNone) {
                b->face = ColorToQColor(over);
                b->textColour = ColorToQColor(d->getDriverOverRideFontColour());
            } else if (d->isBFM && bfm.isValid()) {
                b->textColour = bfm;
                b->bold = true;
            } else
                b->textColour = ThemeColour(TemplateTag + 1);
        }
        if (d)
            b->glyph = GetImageIndexFromDriver(ShowPreallocJobs->isChecked(), *d);
        b->twoColourIcons = ShowPreallocJobs->isChecked();
        b->update();
    }
    PageControl1->update();
    RequestRefresh();
}

// ---- refresh -------------------------------------------------------------

void TFrameDriverList::RequestRefresh()
{
    if (!refreshTimer->isActive())
        refreshTimer->start();
}

// The rebuild a request left waiting, run at once. Inside a rebuild (its
// waits pump events) the timer stays on and rebuilds after it.
void TFrameDriverList::RunWaitingRefresh()
{
    if (refreshTimer->isActive() && !RefreshDriversRunning)
        refreshTimerTimer();
}

void TFrameDriverList::refreshTimerTimer()
{
    refreshTimer->stop();
    refreshTimer->setInterval(2000);
    RefreshDrivers();
}

int TFrameDriverList::AllocatedOf(int drno) const
{
    return JobListHandler && drno >= 0 && drno < DriverTableSize ? JobListHandler->driverCounters[drno].allocated : 0;
}

int TFrameDriverList::PreallocatedOf(int drno) const
{
    return JobListHandler && drno >= 0 && drno < DriverTableSize ? JobListHandler->driverCounters[drno].preAllocated
                                                                   : 0;
}

TListCounters TFrameDriverList::CountersOf(const TdriverDetails &d) const
{
    TListCounters c;
    if (JobListHandler && d.drNumber >= 0 && d.drNumber < DriverTableSize) {
        const auto &k = JobListHandler->driverCounters[d.drNumber];
        c.allocated = k.allocated;
        c.pickedUp = k.pickedUp;
        c.completed = k.completed;
        c.firstAction = DriverStartTimes[d.drNumber];
    }
    return c;
}

int TFrameDriverList::GetImageIndexFromDriver(bool newimages, const TdriverDetails &d) const
{
    const bool shift = !PrefDisableCompliance && !ShellServices.currentCompliance().isEmpty() && !d.CheckCompliance();
    return DriverImageIndex(newimages, d, PreallocatedOf(d.drNumber), AllocatedOf(d.drNumber), shift, CurrentTheme);
}

TCaptionOptions TFrameDriverList::CaptionOptions() const
{
    TCaptionOptions o;
    o.showName = ShowName->isChecked();
    o.showSuburb = groupedShowSuburb->isChecked();
    o.showGPSSuburb = groupedShowGPSSuburb->isChecked();
    o.showDestinationSub = groupedShowDestinationSuburb->isChecked();
    o.showDestinationState = groupedShowDestinationState->isChecked();
    return o;
}

TColourOptions TFrameDriverList::ColourOptions() const
{
    TColourOptions o;
    o.showDriverMapColour = showDriverMapColour->isChecked();
    o.highlightDriverMapColour = HighlightDriverMapColour->isChecked();
    o.complianceOn = !ShellServices.currentCompliance().isEmpty();
    o.bfmFont = ColorToQColor(PrefDrvBFMFont);
    return o;
}

QString TFrameDriverList::GetDriverButtonCaption(const TdriverDetails *d) const
{
    return DriverButtonCaption(d, CaptionOptions());
}

QIcon TFrameDriverList::DriverIcon(bool twoColour, int index)
{
    static QList<QIcon> one, two;
    if (one.isEmpty()) {
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 6; ++i) {
                QPixmap pm(16, 16);
                pm.fill(Qt::transparent);
                QPainter p(&pm);
                p.setRenderHint(QPainter::Antialiasing);
                p.setBrush(Variant(IconColour(i), v));
                p.setPen(Qt::black);
                p.drawEllipse(1, 1, 13, 13);
                one.append(QIcon(pm));
            }
        // pairs: log-on colour (red / green), work colour
        const QColor work[4][2] = {{QColor(192, 192, 192), QColor(192, 192, 192)},
                                   {QColor(0, 170, 0), QColor(0, 170, 0)},
                                   {QColor(240, 220, 0), QColor(0, 170, 0)},
                                   {QColor(240, 220, 0), QColor(240, 220, 0)}};
        for (int v = 0; v < 3; ++v)
            for (int on = 0; on < 2; ++on)
                for (int w = 0; w < 4; ++w) {
                    QPixmap pm(24, 24);
                    pm.fill(Qt::transparent);
                    QPainter p(&pm);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::black);
                    p.setBrush(Variant(on ? QColor(0, 170, 0) : QColor(230, 0, 0), v));
                    p.drawEllipse(1, 1, 10, 21);
                    p.setBrush(Variant(work[w][0], v));
                    p.drawPie(12, 1, 11, 21, 90 * 16, 180 * 16);
                    p.setBrush(Variant(work[w][1], v));
                    p.drawPie(12, 1, 11, 21, 270 * 16, 180 * 16);
                    two.append(QIcon(pm));
                }
    }
    const QList<QIcon> &set = twoColour ? two : one;
    return index >= 0 && index < set.size() ? set[index] : QIcon();
}

void TFrameDriverList::InitDrivers()
{
    for (auto &c : drivers) {
        delete c->btn.data();
        c->btn = nullptr;
        c->drv = nullptr;
    }
    drivers.clear();
}

void TFrameDriverList::ClearGroupDecorations()
{
    for (int i = groupDecorations.size() - 1; i >= 0; --i)
        delete groupDecorations[i];
    groupDecorations.clear();
}

void TFrameDriverList::ApplyButtonStyle(TDriverButton *b, const TButtonMetrics &m)
{
    b->fontSize = FontSize->value();
    b->setFixedSize(m.width, m.height);
    b->twoColourIcons = ShowPreallocJobs->isChecked();
}

void TFrameDriverList::ApplyNewButton(TFrmDriverContainer &c, TdriverDetails *d, const TButtonMetrics &m)
{
    auto *b = new TDriverButton(ScrollContent);
    b->Tag = d->drNumber;
    b->face = ThemeColour(TemplateTag);
    b->textColour = ThemeColour(TemplateTag + 1);
    ApplyButtonStyle(b, m);
    b->move(24, 16);
    const TColor over = d->GetDriverOverRideColour();
    if (showDriverMapColour->isChecked() && over != clNone)
        b->textColour = ColorToQColor(over);
    if (HighlightDriverMapColour->isChecked() && over != clNone) {
        b->face = ColorToQColor(over);
        b->textColour = ColorToQColor(d->getDriverOverRideFontColour());
    }
    if (d->isBFM && PrefDrvBFMFont != clNone) {
        b->textColour = ColorToQColor(PrefDrvBFMFont);
        b->bold = true;
    }
    b->setToolTip(ShowDriverNameAsHint->isChecked() ? d->drname.str() : QString());
    b->setText(GetDriverButtonCaption(d));
    b->hide();
    b->setAcceptDrops(true);
    b->installEventFilter(this);
    connect(b, &QAbstractButton::clicked, this, [this, b] {
        SelectDriverBtnClick(b, QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    c.imageIndex = GetImageIndexFromDriver(ShowPreallocJobs->isChecked(), *d);
    b->glyph = c.imageIndex;
    c.drv = d;
    c.btn = b;
}

void TFrameDriverList::RefreshDrivers()
{
    if (RefreshDriversRunning)
        return;
    RefreshDriversRunning = true;
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{RefreshDriversRunning};
    ++RefreshCount;
    const int page = PageControl1->currentIndex();
    if (page == 0) {
        ScrollContent->setUpdatesEnabled(false);
        ClearGroupDecorations();
    }
    const TButtonMetrics m = ButtonMetrics(FontSize->value(), ShowName->isChecked(), groupedShowSuburb->isChecked());
    const bool two = ShowPreallocJobs->isChecked();
    bool restyle = true;
    if (!drivers.empty() && drivers[0]->btn) {
        const TDriverButton *b = drivers[0]->btn;
        restyle = !(b->fontSize == FontSize->value() && b->width() == m.width && b->height() == m.height &&
                    b->twoColourIcons == two);
    }
    const int remembered = selected >= 0 && selected < int(drivers.size()) && drivers[selected]->drv
                               ? drivers[selected]->drv->drNumber
                               : 0;
    QHash<int, int> index;
    for (size_t i = 0; i < drivers.size(); ++i) {
        drivers[i]->updated = false;
        if (drivers[i]->drv)
            index.insert(drivers[i]->drv->drNumber, int(i));
    }
    const bool loggedOnOnly = LoggedOnDriversOnly->isChecked();
    const int zoneCount = qMin(ZoneNameList.count(), 51);
    if (DriverListHandler) {
        for (int i = 0; i < PrefDespatchChannel.count() && i <= 200; ++i) {
            if (!MyChannels[i])
                continue;
            const TRadioChannel *ch = PrefDespatchChannel.object(i).get();
            if (!ch)
                continue;
            for (int j = 0; j < zoneCount && j <= 50; ++j) {
                if (j >= ch->drzones.size() || !ch->drzones[j])
                    continue;
                for (TdriverDetails *d : DriverListHandler->channels[j]) {
                    if (!d)
                        continue;
                    if (loggedOnOnly && d->drloggedon == 4)
                        continue;
                    if (PrefDriverOnlyValidStart && d->drstart == 0)
                        continue;
                    auto it = index.find(d->drNumber);
                    if (it != index.end()) {
                        TFrmDriverContainer &c = *drivers[*it];
                        TDriverButton *b = c.btn;
                        c.drv = d;
                        if (b) {
                            b->face = ThemeColour(TemplateTag);
                            b->textColour = ThemeColour(TemplateTag + 1);
                            if (restyle)
                                ApplyButtonStyle(b, m);
                            const int img = GetImageIndexFromDriver(two, *d);
                            if (img != c.imageIndex) {
                                c.imageIndex = img;
                                b->glyph = img;
                            }
                            const QString cap = GetDriverButtonCaption(d);
                            if (cap.compare(b->text(), Qt::CaseInsensitive) != 0)
                                b->setText(cap);
                            const TColor over = d->GetDriverOverRideColour();
                            if (showDriverMapColour->isChecked() && over != clNone &&
                                ColorToQColor(over) != b->textColour)
                                b->textColour = ColorToQColor(over);
                            if (HighlightDriverMapColour->isChecked() && over != clNone) {
                                b->face = ColorToQColor(over);
                                b->textColour = ColorToQColor(d->getDriverOverRideFontColour());
                            }
                        }
                        c.updated = true;
                    } else {
                        auto c = std::make_unique<TFrmDriverContainer>();
                        c->updated = true;
                        ApplyNewButton(*c, d, m);
                        index.insert(d->drNumber, int(drivers.size()));
                        drivers.push_back(std::move(c));
                        vacant->MyVacantDriversAdd(d);
                    }
                }
            }
        }
    }
    // remove rows not seen
    int keptSelected = remembered;
    for (size_t i = 0; i < drivers.size();) {
        if (drivers[i]->updated) {
            ++i;
            continue;
        }
        const int drno = drivers[i]->drv ? drivers[i]->drv->drNumber : 0;
        if (drno == remembered && remembered != 0) {
            keptSelected = 0;
            selected = -1;
            DriverListSelectDriver(0);
        }
        delete drivers[i]->btn.data();
        vacant->CheckMyVacantDrivers(drno);
        drivers.erase(drivers.begin() + long(i));
    }
    // order
    const TDateTime today = ServerDay();
    auto vacantFirst = [&](const std::unique_ptr<TFrmDriverContainer> &a, const std::unique_ptr<TFrmDriverContainer> &b) {
        return CompareVacantFirst(*a->drv, AllocatedOf(a->drv->drNumber), *b->drv, AllocatedOf(b->drv->drNumber),
                                  VacantFirstOrder, today) < 0;
    };
    if (page == 1) {
        VacantFirstOrder = VacantDriversFirst->isChecked();
        std::stable_sort(drivers.begin(), drivers.end(), vacantFirst);
    } else if (page == 2) {
        VacantFirstOrder = false;
    } else if (HideVehicleGroup->isChecked()) {
        std::stable_sort(drivers.begin(), drivers.end(), vacantFirst);
    } else {
        std::stable_sort(drivers.begin(), drivers.end(), [](const auto &a, const auto &b) {
            return CompareVehicleGroup(*a->drv, *b->drv) < 0;
        });
    }
    // the selection follows its driver
    if (keptSelected > 0)
        selected = RowOfDriver(keptSelected);
    if (page == 0)
        LayoutGrouped();
    else if (page == 1)
        RefreshDetailedDriverList();
    else if (page == 2)
        RefreshLongDriverList();
    if (FQivDespatch)
        FQivDespatch->lastDriverCount = int(drivers.size());
    if (!VacantIgnoreAdvanced->isChecked())
        VacantCarLoadDate(0);
    else
        VacantCarLoadDate(FQivDespatch && FQivDespatch->currentAllocatedDate > 0
                              ? std::floor(FQivDespatch->currentAllocatedDate)
                              : std::floor(Now()));
    if (page == 0) {
        ScrollContent->setUpdatesEnabled(true);
        ScrollContent->update();
    } else
        DriverList->viewport()->update();
}

void TFrameDriverList::LayoutGrouped()
{
    ScrollBox1->show();
    const TButtonMetrics m = ButtonMetrics(FontSize->value(), ShowName->isChecked(), groupedShowSuburb->isChecked());
    QList<QString> classes;
    for (auto &c : drivers)
        classes.append(c->drv ? c->drv->drclass.str() : QString());
    QLabel probe;
    QFont hf = probe.font();
    hf.setBold(true);
    const int headingHeight = QFontMetrics(hf).height();
    const int boxWidth = ScrollBox1->viewport()->width();
    int range = 0;
    const auto items = GroupedLayout(classes, HideVehicleGroup->isChecked(), m, ShowName->isChecked(),
                                     groupedShowSuburb->isChecked(), boxWidth, headingHeight, &range);
    for (const TGroupedItem &it : items) {
        if (it.row < 0) {
            auto *l = new QLabel(it.heading, ScrollContent);
            l->setFont(hf);
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, ThemeColour(101));
            l->setPalette(pal);
            l->move(it.rect.topLeft());
            l->adjustSize();
            l->show();
            l->raise();
            groupDecorations.append(l);
            auto *line = new QFrame(ScrollContent);
            line->setGeometry(10, it.lineY, qMax(0, boxWidth - 15), 1);
            line->setAutoFillBackground(true);
            QPalette lp = line->palette();
            lp.setColor(QPalette::Window, QColor(79, 94, 107));
            line->setPalette(lp);
            line->show();
            groupDecorations.append(line);
            continue;
        }
        TDriverButton *b = drivers[it.row]->btn;
        if (!b)
            continue;
        b->move(it.rect.topLeft());
        if (b->isHidden()) {
            b->show();
            vacant->MyVacantDriversAdd(drivers[it.row]->drv);
        }
    }
    ScrollContent->resize(qMax(1, boxWidth), qMax(1, range));
    QPalette sp = ScrollContent->palette();
    sp.setColor(QPalette::Window, ThemeColour(77));
    ScrollContent->setPalette(sp);
}

void TFrameDriverList::RefreshDetailedDriverList()
{
    const TGridSize g = DetailedGridSize(DriverGrid->font(), detailViewFontSize->value(),
                                         DriverGrid->viewport()->width(), int(drivers.size()));
    tileModel->cols = g.cols;
    tileModel->rows = g.rows;
    tileModel->Reset();
    DriverGrid->horizontalHeader()->setDefaultSectionSize(g.colWidth);
    DriverGrid->verticalHeader()->setDefaultSectionSize(g.rowHeight);
    DriverGrid->viewport()->update();
}

void TFrameDriverList::RefreshLongDriverList()
{
    rowModel->Reset();
    for (int i = 0; i + 1 < activecolumns.size(); ++i)
        DriverList->setColumnWidth(i, activecolumns[i].width);
    DLSortMe();
}

void TFrameDriverList::FixActiveColumns()
{
    activecolumns = ActiveColumns(columns);
    rowModel->Reset();
    for (int i = 0; i + 1 < activecolumns.size(); ++i)
        DriverList->setColumnWidth(i, activecolumns[i].width);
    DriverList->viewport()->update();
}

void TFrameDriverList::driverlist2columnsClick()
{
    for (int i = 0; i + 1 < activecolumns.size(); ++i)
        for (auto &c : columns)
            if (c.id == activecolumns[i].id)
                c.width = DriverList->columnWidth(i);
    for (int i = 0; i + 1 < activecolumns.size(); ++i)
        activecolumns[i].width = DriverList->columnWidth(i);
}

void TFrameDriverList::DLSortMe()
{
    if (SortIdSorts(dl_sortorder)) {
        const int keep = selected >= 0 && selected < int(drivers.size()) && drivers[selected]->drv
                             ? drivers[selected]->drv->drNumber
                             : 0;
        const int id = dl_sortorder;
        const bool rev = dl_reverseSort == 1;
        std::stable_sort(drivers.begin(), drivers.end(), [&](const auto &a, const auto &b) {
            const TListCounters ca = a->drv ? CountersOf(*a->drv) : TListCounters();
            const TListCounters cb = b->drv ? CountersOf(*b->drv) : TListCounters();
            const int r = CompareForSort(id, a->drv, b->drv, ca, cb);
            return rev ? -r < 0 : r < 0;
        });
        if (keep > 0)
            selected = RowOfDriver(keep);
    }
    rowModel->Reset();
    for (int i = 0; i + 1 < activecolumns.size(); ++i)
        DriverList->setColumnWidth(i, activecolumns[i].width);
    DriverList->viewport()->update();
}

void TFrameDriverList::SelectSortColumn(int column)
{
    driverlist2columnsClick();
    const int id = column >= 0 && column + 1 < activecolumns.size() ? SortIdOfColumn(activecolumns[column].id) : -1;
    if (id == dl_sortorder)
        dl_reverseSort = dl_reverseSort == 1 ? 0 : 1;
    else
        dl_reverseSort = 0;
    dl_sortorder = id;
    DLSortMe();
}

void TFrameDriverList::PageControl1Change(int page)
{
    if (page == 0) {
        QPalette p = ScrollBox1->palette();
        p.setColor(QPalette::Window, ThemeColour(77));
        ScrollBox1->setPalette(p);
        ScrollBox1->show();
        DriverGrid->hide();
        DriverList->hide();
    } else if (page == 1) {
        ScrollBox1->hide();
        DriverGrid->show();
        DriverList->hide();
    } else {
        ScrollBox1->hide();
        DriverGrid->hide();
        DriverList->show();
        RefreshLongDriverList();
    }
    hidePayInfo->setVisible(page == 2);
    RequestRefresh();
}

// ---- late-job check ------------------------------------------------------

void TFrameDriverList::LateJobCheckTimer()
{
    if (!JobListHandler)
        return;
    if (JobListHandler->busy) {
        LateJobCheck->setInterval(1000);
        return;
    }
    LateJobCheck->setInterval(60000);
    if (DriverListHandler)
        for (const auto &d : DriverListHandler->driverList) {
            d->drlatep = 0;
            d->drlatedrop = 0;
            d->drlateishp = 0;
            d->drlateishdrop = 0;
            d->drPreAlloc = 0;
            d->drMulti = 0;
        }
    vacant->Repaint();
    const TDateTime now = ServerNow();
    for (const auto &row : JobListHandler->_activeJobList) {
        TListJob &j = *row;
        if (vacantDate > 0 && std::floor(j.time) != std::floor(vacantDate))
            continue;
        if (j.time_a == 0) {
            if (j.drno > 0) {
                if (TdriverDetails *d = DriverOf(j.drno))
                    ++d->drPreAlloc;
                for (int k = 1; k <= 5; ++k)
                    if (j.mdrno[k] > 0)
                        if (TdriverDetails *d = DriverOf(j.mdrno[k]))
                            ++d->drPreAlloc;
            }
            continue;
        }
        if (PrefAllowMultiDriver)
            for (int k = 1; k <= 5; ++k)
                if (j.mdrno[k] > 0)
                    if (TdriverDetails *d = DriverOf(j.mdrno[k]))
                        ++d->drMulti;
        CheckJobLateness(j, now);
    }
    if (PageControl1->currentIndex() == 1)
        DriverGrid->viewport()->update();
}

// ---- clicks --------------------------------------------------------------

void TFrameDriverList::SelectDriverBtnClick(TDriverButton *b, bool shift)
{
    if (!b)
        return;
    const int drno = b->Tag;
    selectedDr = drno;
    TdriverDetails *d = DriverOf(drno);
    const QString disp = d ? d->GetDriverDisplayNumber() : QString::number(drno);
    RecursivebtnColourReset();
    b->face = ThemeColour(TemplateTag + 4);
    if (d) {
        const TColor over = d->GetDriverOverRideColour();
        if (showDriverMapColour->isChecked() && over != clNone)
            b->textColour = ColorToQColor(over);
        else if (!(HighlightDriverMapColour->isChecked() && over != clNone)) {
            if (d->isBFM && PrefDrvBFMFont != clNone) {
                b->textColour = ColorToQColor(PrefDrvBFMFont);
                b->bold = true;
            } else
                b->textColour = ThemeColour(TemplateTag + 5);
        }
    }
    b->update();
    const TDateTime now = ServerNow();
    if (dblClickDrTime > 0 && dblClickDrno.compare(disp.left(5), Qt::CaseInsensitive) == 0 &&
        std::floor((now - dblClickDrTime) * 86400.0) < 2) {
        ScreenServices.ShowDriverDetails(drno);
        dblClickDrno.clear();
        dblClickDrTime = 0;
    } else {
        dblClickDrno = disp.left(5);
        dblClickDrTime = now;
    }
    selected = RowOfDriver(drno);
    selectedDr = drno;
    if (shift && HasSelectedJob()) {
        DCRecommend(drno);
        return;
    }
    ShellServices.SelectDriver(drno);
    ScreenServices.RecommendForDriver(drno);
}

void TFrameDriverList::GridClick(int e)
{
    if (e < 0 || e >= int(drivers.size()) || !drivers[e]->drv)
        return;
    selected = e;
    DriverGrid->viewport()->update();
    const int drno = drivers[e]->drv->drNumber;
    ShellServices.SelectDriver(drno);
    ScreenServices.RecommendForDriver(drno);
}

void TFrameDriverList::ListClick(int e, bool shift)
{
    if (e < 0 || e >= int(drivers.size()) || !drivers[e]->drv)
        return;
    TdriverDetails *d = drivers[e]->drv;
    const int drno = d->drNumber;
    const QString first = d->despno.str().left(5);
    const TDateTime now = ServerNow();
    if (dblClickDrTime > 0 && first.compare(dblClickDrno, Qt::CaseInsensitive) == 0 &&
        std::floor((now - dblClickDrTime) * 86400.0) < 2) {
        ScreenServices.ShowDriverDetails(drno);
        dblClickDrno.clear();
        dblClickDrTime = 0;
    } else {
        dblClickDrno = first;
        dblClickDrTime = now;
    }
    selected = RowOfDriver(drno);
    DriverList->viewport()->update();
    if (shift && HasSelectedJob()) {
        DCRecommend(drno);
        return;
    }
    ShellServices.SelectDriver(drno);
    ScreenServices.RecommendForDriver(drno);
}

void TFrameDriverList::RightClickAllocate(int target)
{
    int book, bday;
    if (PrefDisableRightClickAllocate || !ShellServices.SelectedJob(book, bday))
        return;
    TListJob *job = FindJob(book, bday);
    if (!job)
        return;
    if (job->drno > 0 && job->time_a > 0 && !PrefNoSplitRightClick) {
        SplitToDriver(target, job, book, bday, ScrollBox1->mapToGlobal(QPoint(0, 0)));
        return;
    }
    if (job->drno != 0 && job->drno != target)
        return;
    AllocateToDriver(target, job, book, bday);
}

// The allocation of a job not yet allocated elsewhere, by a drop or a right
// click: pre-allocated to `target` when it has no driver, its times asked for
// when the booking wants them, then confirmed. The job is found again after
// each request (the link pumps events).
void TFrameDriverList::AllocateToDriver(int target, TListJob *job, int book, int bday)
{
    if (job->drno <= 0) {
        if (!DCPreallocate(target, job))
            return;
        job = FindJob(book, bday);
        if (!job)
            return;
        job->drno = target;
    }
    if (PrefConfirmTimesOnAlloc && ContainsT(job->bflags)) {
        TDateTime from = 0, to = 0;
        if (!ScreenServices.ShowSetTime(job, from, to, false))
            return;
        job = FindJob(book, bday);
        if (!job)
            return;
    }
    DCConfirm(job, false);
}

// The split dialog (the advanced one when set) for an allocated job brought to
// `target`, shown at `at`: the job is moved or split to the driver it gives.
void TFrameDriverList::SplitToDriver(int target, TListJob *job, int book, int bday, QPoint at)
{
    TdriverDetails *dd = DriverOf(target);
    if (!dd)
        return;
    int perc = 0;
    bool move = false;
    const int r = AdvancedSplit ? ScreenServices.AdvancedSplitDialog(at, job, perc, move, dd->despno, dd->drNumber)
                                : ScreenServices.SplitJobDialog(at, job, perc, move, dd->despno, dd->drNumber);
    job = FindJob(book, bday);
    if (!job || r <= 0 || r == job->drno)
        return;
    if (move)
        DCMoveJob(r, job);
    else
        DCSplitJob(r, job, perc);
}

// ---- drops ---------------------------------------------------------------

int TFrameDriverList::TargetAt(int view, QWidget *w, QPoint pos) const
{
    if (view == 0) {
        auto *b = qobject_cast<TDriverButton *>(w);
        return b ? b->Tag : 0;
    }
    int entry = -1;
    if (view == 1) {
        const QModelIndex i = DriverGrid->indexAt(pos);
        if (i.isValid())
            entry = i.row() * tileModel->cols + i.column();
    } else {
        const QModelIndex i = DriverList->indexAt(pos);
        if (i.isValid())
            entry = i.row();
    }
    if (entry < 0 || entry >= int(drivers.size()) || !drivers[entry]->drv)
        return 0;
    return drivers[entry]->drv->drNumber;
}

void TFrameDriverList::DropJob(int view, int target, int book, int bday, bool fromUnalloc, bool fromBox,
                               const QList<TMultijob> &multiple, QWidget *dropControl)
{
    TListJob *job = FindJob(book, bday);
    if (!job)
        return;
    if (fromUnalloc) {
        AllocateToDriver(target, job, book, bday);
        return;
    }
    if (fromBox) {
        if (job->drno2 > 0 && job->drno2 != target) {
            MessageDialog(MsgKind::Error,
                          QStringLiteral("Job is preallocated to driver %1, \rif you want to allocate it to this "
                                         "driver deallocate it first")
                              .arg(job->despno2.str()),
                          MsgButtons::Ok);
            return;
        }
        int perc = 0;
        bool move = false;
        if (!PrefNoSplitHub) {
            if (target == job->drno) {
                DCBoxAllocate(target, book, bday, false, 0);
                return;
            }
            const QPoint at = (view == 2 ? static_cast<QWidget *>(DriverList) : static_cast<QWidget *>(DriverGrid))
                                  ->mapToGlobal(QPoint(0, 0));
            TdriverDetails *dd = DriverOf(target);
            const QString despno = dd ? dd->despno.str() : QString();
            int r;
            if (AdvancedSplit)
                r = ScreenServices.AdvancedSplitDialog(at, job, perc, move,
                                                       view == 0 ? despno : QString::number(target), target);
            else
                r = ScreenServices.SplitJobDialog(at, job, perc, move, despno, target);
            if (r <= 0)
                return;
        }
        if (PrefNoSplitHub && !multiple.isEmpty()) {
            for (const TMultijob &m : multiple)
                DCBoxAllocate(target, m.book, m.bday, false, 0);
        } else
            DCBoxAllocate(target, book, bday, false, perc);
        return;
    }
    if (PrefMoveOnAllocateDrag) {
        DCMoveJob(target, job);
        return;
    }
    if (job->drno2 > 0 && !AdvancedSplit)
        return;
    QWidget *ctl = dropControl ? dropControl : static_cast<QWidget *>(DriverGrid);
    SplitToDriver(target, job, book, bday,
                  QPoint(ctl->mapToGlobal(QPoint(0, 0)).x(), ScrollBox1->mapToGlobal(QPoint(0, 0)).y()));
}

void TFrameDriverList::HandleDragOver(QObject *watched, QEvent *event)
{
    auto *e = static_cast<QDragMoveEvent *>(event);
    const auto *dd = qobject_cast<const TDragDrop *>(e->mimeData());
    bool accept = false;
    if (watched == ScrollContent || watched == ScrollBox1->viewport()) {
        accept = dd && (dd->fromUnalloc || dd->fromBox);
    } else if (auto *b = qobject_cast<TDriverButton *>(watched)) {
        (void)b;
        accept = dd && dd->HasLj();
    } else if (watched == DriverGrid->viewport()) {
        accept = e->mimeData() && TargetAt(1, DriverGrid, e->position().toPoint()) > 0;
    } else if (watched == DriverList->viewport()) {
        accept = e->mimeData() && TargetAt(2, DriverList, e->position().toPoint()) > 0;
        if (accept) {
            selected = DriverList->indexAt(e->position().toPoint()).row();
            DriverList->viewport()->update();
        }
    }
    if (accept)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TFrameDriverList::HandleDrop(QObject *watched, QEvent *event)
{
    auto *e = static_cast<QDropEvent *>(event);
    const auto *dd = qobject_cast<const TDragDrop *>(e->mimeData());
    if (!dd || !dd->HasLj() || !JobListHandler) {
        e->ignore();
        return;
    }
    int view = -1;
    QWidget *ctl = nullptr;
    if (auto *b = qobject_cast<TDriverButton *>(watched)) {
        view = 0;
        ctl = b;
    } else if (watched == DriverGrid->viewport()) {
        view = 1;
        ctl = DriverGrid;
    } else if (watched == DriverList->viewport()) {
        view = 2;
        ctl = DriverList;
    }
    if (view < 0) {
        e->ignore();
        return;
    }
    const int target = TargetAt(view, view == 0 ? ctl : nullptr, e->position().toPoint());
    if (target <= 0) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    const TMultijob key = dd->LjKey();
    const bool fromUnalloc = dd->fromUnalloc, fromBox = dd->fromBox;
    const QList<TMultijob> multiple = dd->MultipleKeys();
    auto hold = std::make_shared<TDespatchBusyHold>();
    QPointer<QWidget> control = ctl;
    QMetaObject::invokeMethod(
        this,
        [this, hold, view, target, key, fromUnalloc, fromBox, multiple, control]() mutable {
            DropJob(view, target, key.book, key.bday, fromUnalloc, fromBox, multiple, control.data());
            hold.reset();
        },
        Qt::QueuedConnection);
}

bool TFrameDriverList::CanStartDriverDrag(Qt::KeyboardModifiers mods) const
{
    return !DespatchBusy && !(mods & Qt::ShiftModifier) && !PrefNoDragDrop;
}

void TFrameDriverList::StartDriverDrag(int drno)
{
    const int row = RowOfDriver(drno);
    if (row < 0 || !drivers[row]->drv)
        return;
    auto *data = new TDragDrop;
    data->drv = drivers[row]->drv;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

void TFrameDriverList::HoverColours(TDriverButton *b, bool enter)
{
    TdriverDetails *d = DriverOf(b->Tag);
    if (enter)
        b->face = ThemeColour(TemplateTag + 6);
    else if (b->Tag == selectedDr)
        b->face = ThemeColour(TemplateTag + 4);
    else
        b->face = ThemeColour(TemplateTag);
    const QColor def = enter ? QColor(Qt::black) : ThemeColour(TemplateTag + (b->Tag == selectedDr ? 5 : 1));
    const TColor over = d ? d->GetDriverOverRideColour() : clNone;
    if (d && !ShellServices.currentCompliance().isEmpty() && !d->CheckCompliance())
        b->textColour = ThemeColour(108);
    else if (d && showDriverMapColour->isChecked() && over != clNone)
        b->textColour = ColorToQColor(over);
    else if (d && HighlightDriverMapColour->isChecked() && over != clNone) {
        b->face = ColorToQColor(over);
        b->textColour = ColorToQColor(d->getDriverOverRideFontColour());
    } else if (d && d->isBFM && PrefDrvBFMFont != clNone) {
        b->textColour = ColorToQColor(PrefDrvBFMFont);
        b->bold = true;
    } else
        b->textColour = def;
    b->update();
}

bool TFrameDriverList::ButtonMouse(TDriverButton *b, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(event);
        downpos = m->button() == Qt::LeftButton ? m->position().toPoint() : QPoint();
        return false;
    }
    case QEvent::MouseMove:
        return DriverDragMove(0, b, static_cast<QMouseEvent *>(event), downpos);
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(event);
        downpos = QPoint();
        if (m->button() == Qt::RightButton) {
            RightClickAllocate(b->Tag);
            return true;
        }
        return false;
    }
    case QEvent::Enter:
        HoverColours(b, true);
        return false;
    case QEvent::Leave:
        HoverColours(b, false);
        return false;
    default:
        return false;
    }
}

// The one drag start of the three views: a move with the left button held
// that has gone 50 pixels from where the button went down drags the driver
// under that point. True when the move was taken as the drag's start.
bool TFrameDriverList::DriverDragMove(int view, QWidget *w, QMouseEvent *m, QPoint &downPos)
{
    if (!(m->buttons() & Qt::LeftButton) || downPos.isNull() ||
        (m->position().toPoint() - downPos).manhattanLength() < 50)
        return false;
    const int target = TargetAt(view, w, downPos);
    downPos = QPoint();
    if (target > 0 && CanStartDriverDrag(m->modifiers()))
        StartDriverDrag(target);
    return true;
}

void TFrameDriverList::MouseWheel(int delta)
{
    QScrollBar *bar = ScrollBox1->verticalScrollBar();
    bar->setValue(bar->value() - delta);
}

bool TFrameDriverList::eventFilter(QObject *watched, QEvent *event)
{
    // Filters are installed while the components are made; events that arrive
    // before the last view exists are left alone.
    if (!ScrollBox1 || !DriverGrid || !DriverList)
        return QFrame::eventFilter(watched, event);
    const QEvent::Type t = event->type();
    if (t == QEvent::DragEnter || t == QEvent::DragMove) {
        HandleDragOver(watched, event);
        return true;
    }
    if (t == QEvent::Drop) {
        HandleDrop(watched, event);
        return true;
    }
    if (auto *b = qobject_cast<TDriverButton *>(watched))
        return ButtonMouse(b, event);
    if (watched == ScrollBox1->viewport() && t == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(event);
        MouseWheel(w->angleDelta().y());
        return true;
    }
    if (watched == ScrollBox1->viewport() && t == QEvent::Resize && running) {
        ClearGroupDecorations();
        QMetaObject::invokeMethod(this, [this] { RefreshDrivers(); }, Qt::QueuedConnection);
        return false;
    }
    if (watched == DriverGrid->viewport()) {
        if (t == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(event);
            const int target = TargetAt(1, DriverGrid, m->position().toPoint());
            if (m->modifiers() & Qt::ShiftModifier) {
                if (target > 0 && HasSelectedJob())
                    DCRecommend(target);
                return true;
            }
            gridDownPos = m->button() == Qt::LeftButton ? m->position().toPoint() : QPoint();
            return false;
        }
        if (t == QEvent::MouseMove)
            return DriverDragMove(1, DriverGrid, static_cast<QMouseEvent *>(event), gridDownPos);
        if (t == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(event);
            gridDownPos = QPoint();
            if (m->button() == Qt::RightButton) {
                const QModelIndex i = DriverGrid->indexAt(m->position().toPoint());
                const int target = TargetAt(1, DriverGrid, m->position().toPoint());
                if (target > 0) {
                    selected = i.row() * tileModel->cols + i.column();
                    DriverGrid->viewport()->update();
                    RightClickAllocate(target);
                    const int row = RowOfDriver(target);
                    if (row >= 0) {
                        DriverGrid->setCurrentIndex(tileModel->index(row / tileModel->cols, row % tileModel->cols));
                        GridClick(row);
                    }
                }
                return true;
            }
            return false;
        }
    }
    if (watched == DriverList->viewport()) {
        if (t == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(event);
            const int target = TargetAt(2, DriverList, m->position().toPoint());
            if (m->button() != Qt::LeftButton || target <= 0)
                return false;
            if (!FQivDespatch || FQivDespatch->selectedDriver != target)
                ShellServices.SelectDriver(target);
            if (m->modifiers() & Qt::ShiftModifier) {
                if (HasSelectedJob())
                    DCRecommend(target);
                return true;
            }
            listDownPos = m->position().toPoint();
            return false;
        }
        if (t == QEvent::MouseMove)
            return DriverDragMove(2, DriverList, static_cast<QMouseEvent *>(event), listDownPos);
        if (t == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(event);
            listDownPos = QPoint();
            if (m->button() == Qt::RightButton) {
                const int target = TargetAt(2, DriverList, m->position().toPoint());
                if (target > 0)
                    RightClickAllocate(target);
                return true;
            }
            return false;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TFrameDriverList::ShowDriverNameAsHintChange()
{
    for (auto &c : drivers) {
        if (!c->btn)
            continue;
        TdriverDetails *d = DriverOf(c->btn->Tag);
        c->btn->setToolTip(ShowDriverNameAsHint->isChecked() && d ? d->drname.str() : QString());
    }
}

void TFrameDriverList::VacantDriversFirstChange(QObject *box)
{
    if (box == groupedShowSuburb) {
        const bool on = groupedShowSuburb->isChecked();
        groupedShowGPSSuburb->setEnabled(on);
        groupedShowDestinationSuburb->setEnabled(on);
        groupedShowDestinationState->setEnabled(on);
    }
    RequestRefresh();
}

void TFrameDriverList::FrameResizeCheck()
{
    if (height() < 10)
        resize(width(), 12);
    if (width() < 10)
        resize(12, height());
}

void TFrameDriverList::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    FrameResizeCheck();
    if (running && PageControl1->currentIndex() == 1)
        RefreshDetailedDriverList();
}

// ---- register ------------------------------------------------------------

TFrameMade TFrameDriverList::Make(QWidget *owner)
{
    auto *f = new TFrameDriverList(owner);
    TFrameMade made{f, {}};
    made.hooks.obj = f;
    auto self = [](QObject *o) { return static_cast<TFrameDriverList *>(o); };
    made.hooks.pCreate = [self](QWidget *, QObject *o) { return self(o)->InitDriverListFrame(); };
    made.hooks.pDestroy = [self](QObject *o) { return self(o)->CloseDriverListFrame(); };
    made.hooks.pKeypress = [self](QObject *o, QChar &key, quint16 &, Qt::KeyboardModifiers) {
        return self(o)->DriverListKeyPress(key);
    };
    made.hooks.pSelectDriver = [self](QObject *o, int drno) { return self(o)->DriverListSelectDriver(drno); };
    made.hooks.pDrivAvailableRefresh = [self](QObject *o, int) { return self(o)->DriverListAvailableRefresh(); };
    made.hooks.pAllocateDateChange = [self](QObject *o, TDateTime d) {
        return self(o)->DriverListAllocateDateChange(d);
    };
    made.hooks.pDriverStatusRefresh = [self](QObject *o) {
        self(o)->RefreshDriverStatusInfo();
        return true;
    };
    return made;
}

void TFrameDriverList::Register()
{
    FrameRegistry.Register(QStringLiteral("driverlist"), &TFrameDriverList::Make);
}
