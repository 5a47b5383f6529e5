/*
 * Turns an element name or a floating kind into a working frame, and holds the tables of which
 * hooks each place keeps. A row comes from FindFrameElement or FindFloatingKind, the frame with
 * its full hooks from FrameRegistry.Make, and MaskHooks narrows those hooks to the row's mask.
 * Factories must be registered before Make is called, or a placeholder comes back. The rest serves
 * existing frames: reaching their TFrameCalls, recolouring them and translating keys.
 */
#include "shell/FrameRegister.h"
#include "core/Themes.h"

#include <QPainter>

TFrameRegistry FrameRegistry;

namespace {

constexpr unsigned Base = hkCreate | hkDestroy | hkKeypress;

} // namespace

// Starts from an empty register and copies only what the mask names, so a hook left out keeps its
// default value whatever the factory supplied. A new THookBit needs its own line here, or its hook
// is dropped even where a table names it. With Base | hkMessageToDriver, bits 0, 1, 3 and 10, four
// hooks are copied.
TCallbackRegister MaskHooks(const TCallbackRegister &all, unsigned mask)
{
    TCallbackRegister r;
    r.obj = all.obj;
    if (mask & hkCreate) r.pCreate = all.pCreate;
    if (mask & hkDestroy) r.pDestroy = all.pDestroy;
    if (mask & hkRefresh) r.pRefresh = all.pRefresh;
    if (mask & hkKeypress) r.pKeypress = all.pKeypress;
    if (mask & hkShowJob) r.pShowJob = all.pShowJob;
    if (mask & hkShowJobByNo) r.pShowJobByNo = all.pShowJobByNo;
    if (mask & hkResize) r.pResize = all.pResize;
    if (mask & hkSelectDriver) r.pSelectDriver = all.pSelectDriver;
    if (mask & hkSelectJob) r.pSelectJob = all.pSelectJob;
    if (mask & hkFormMoved) r.pFormMoved = all.pFormMoved;
    if (mask & hkMessageToDriver) r.pMessageToDriver = all.pMessageToDriver;
    if (mask & hkDrivAvailableRefresh) r.pDrivAvailableRefresh = all.pDrivAvailableRefresh;
    if (mask & hkAllocateDateChange) r.pAllocateDateChange = all.pAllocateDateChange;
    if (mask & hkDriverStatusRefresh) r.pDriverStatusRefresh = all.pDriverStatusRefresh;
    return r;
}

const QList<TFrameElement> &FrameElementTable()
{
    // Built on the first call and never changed afterwards, so the row pointers FindFrameElement
    // returns stay valid while the program runs.
    static const QList<TFrameElement> table = {
        {"chat", "TFrameChat", Base, true},
        {"unallocated", "TFrameUnallocated",
         Base | hkRefresh | hkSelectJob | hkFormMoved | hkAllocateDateChange, true},
        {"allocated", "TFrameAllocated",
         Base | hkRefresh | hkSelectDriver | hkSelectJob | hkFormMoved | hkDrivAvailableRefresh
             | hkAllocateDateChange, true},
        {"allocatedstops", "TFrameAllocatedStops",
         Base | hkRefresh | hkSelectDriver | hkSelectJob | hkFormMoved | hkDrivAvailableRefresh, true},
        {"allallocated", "TFrameAllAllocated",
         Base | hkRefresh | hkSelectDriver | hkSelectJob | hkFormMoved | hkDrivAvailableRefresh
             | hkAllocateDateChange, true},
        {"completed", "TFrameCompleted", Base | hkRefresh | hkSelectDriver | hkSelectJob | hkFormMoved, true},
        {"dropbox", "TframeDropBox", Base | hkRefresh | hkSelectJob, true},
        {"messagelist", "TFrameMessageList", Base | hkMessageToDriver, true},
        {"driverlist", "TFrameDriverList",
         Base | hkSelectDriver | hkDrivAvailableRefresh | hkAllocateDateChange | hkDriverStatusRefresh, true},
        {"jobdetails", "TframeJobDetails", Base | hkRefresh | hkShowJob | hkShowJobByNo, true},
        {"queries", "TFrameQueries", Base | hkDrivAvailableRefresh, false},
        {"drivermessages", "TFrameQueries", Base | hkDrivAvailableRefresh, false},
        {"hheading", "TFrameHMenu", Base | hkRefresh, true},
        {"location", "TframeDriverLocation", Base | hkSelectDriver | hkDrivAvailableRefresh, true},
        {"earnings", "TframeDriverEarnings", Base | hkSelectDriver | hkDrivAvailableRefresh, true},
        {"assetlist", "TFrameAsset", Base | hkSelectDriver | hkAllocateDateChange, true},
        // Not a layout element: the job map and run-sheet map of the floating kind 12.
        {"jobmap", "TFrameJobMap", hkCreate | hkDestroy, true},
    };
    return table;
}

const TFrameElement *FindFrameElement(const QString &element)
{
    for (const TFrameElement &e : FrameElementTable())
        if (element.compare(QLatin1String(e.element), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

const TFloatingKind *FindFloatingKind(int kind)
{
    // These masks are separate from FrameElementTable even for the same element: dropbox keeps
    // hkRefresh and hkSelectJob in a layout, but only Base as kind 8. A change to one table does
    // not reach the other.
    static const TFloatingKind kinds[] = {
        {1, "unallocated", "Unallocated work", "wtUnallocated",
         Base | hkRefresh | hkSelectJob | hkFormMoved | hkAllocateDateChange, true},
        {2, "allocated", "Allocated work", "wtAllocated",
         Base | hkRefresh | hkSelectDriver | hkSelectJob | hkFormMoved | hkDrivAvailableRefresh
             | hkAllocateDateChange, true},
        {3, "jobdetails", "Job Details", "wtJobDetails", Base | hkRefresh | hkShowJob, false},
        {4, "driverlist", "Driver List", "wtDriverList",
         Base | hkSelectDriver | hkDrivAvailableRefresh | hkAllocateDateChange | hkDriverStatusRefresh, false},
        {5, "messagelist", "Driver Messages", "wtMessages", Base | hkMessageToDriver, false},
        {6, "queries", "Queries", "wtQueries", Base, false},
        {7, "location", "", "", Base | hkSelectDriver | hkDrivAvailableRefresh, false},
        {8, "dropbox", "Hub Work", "wtDropBoxList", Base, true},
        {9, "allallocated", "", "",
         Base | hkRefresh | hkSelectDriver | hkSelectJob | hkFormMoved | hkDrivAvailableRefresh
             | hkAllocateDateChange, true},
        {10, "earnings", "Driver Earnings", "wtEarnings", Base | hkSelectDriver | hkDrivAvailableRefresh, false},
        {11, "allocatedstops", "Drivers Stop Sequence", "wtAllocatedStops",
         Base | hkRefresh | hkSelectDriver | hkSelectJob | hkFormMoved | hkDrivAvailableRefresh, true},
        {12, "jobmap", "Job Map", "wtJobMap", hkCreate | hkDestroy, false},
    };
    for (const TFloatingKind &k : kinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// TFrameCalls is no QObject, so dynamic_cast crosses from one base of the frame to the other. A
// null frame, or one without that base, falls through to the shared instance; callers need no
// check, but its VisibleDriver answers true for every driver number.
TFrameCalls &FrameCalls(QObject *frame)
{
    static TFrameCalls none;
    if (auto *calls = dynamic_cast<TFrameCalls *>(frame))
        return *calls;
    return none;
}

void FollowTheme(QWidget *window)
{
    if (!window)
        return;
    ApplyTheme(window);
    // findChildren searches the whole tree below the window but leaves out the window itself,
    // which therefore gets no ThemeChanged. The list is made beforehand, so a ThemeChanged that
    // deleted another widget would leave a dead pointer in it.
    for (QWidget *child : window->findChildren<QWidget *>())
        if (auto *calls = dynamic_cast<TFrameCalls *>(child))
            calls->ThemeChanged();
    window->update();
}

void TFrameRegistry::Register(const QString &element, TFrameFactory factory)
{
    m_factories.insert(element.toLower(), std::move(factory));
}

void TFrameRegistry::Unregister(const QString &element)
{
    m_factories.remove(element.toLower());
}

bool TFrameRegistry::Has(const QString &element) const
{
    return m_factories.contains(element.toLower());
}

TFrameMade TFrameRegistry::Make(const QString &element, QWidget *owner) const
{
    // The alias is resolved before the lookup: a drivermessages frame comes from the queries
    // factory, and FrameElementOf reports "queries" for it.
    QString key = element.toLower();
    if (key == QLatin1String("drivermessages"))
        key = QStringLiteral("queries");
    TFrameMade made;
    const auto it = m_factories.constFind(key);
    // An empty std::function would throw when called, so it counts as no factory.
    if (it != m_factories.constEnd() && *it)
        made = (*it)(owner);
    // Also reached when a factory returns no frame; the result is then reset so that none of its
    // hooks survive on the placeholder. The label shows the name as the caller wrote it, the class
    // name comes from the table row.
    if (!made.frame) {
        const TFrameElement *e = FindFrameElement(key);
        made = TFrameMade{};
        made.frame = new TPlaceholderFrame(e ? QString::fromLatin1(e->className) : QStringLiteral("TFrame"), element,
                                           owner);
    }
    made.hooks.obj = made.frame;
    made.frame->setProperty("frameElement", key);
    return made;
}

QString FrameElementOf(const QObject *frame)
{
    return frame ? frame->property("frameElement").toString() : QString();
}

TPlaceholderFrame::TPlaceholderFrame(const QString &className, const QString &element, QWidget *owner)
    : QWidget(owner)
    , m_className(className)
    , m_element(element)
{
    setAutoFillBackground(true);
    setMinimumSize(0, 0);
    // Said on standard error too: a layout naming a kind this console cannot
    // build leaves a grey box where the site expects a frame.
    qWarning("%s", qPrintable(text()));
}

QString TPlaceholderFrame::text() const
{
    return QStringLiteral("unknown frame kind %1").arg(m_element);
}

void TPlaceholderFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so a 100 by 50
    // panel is outlined with 99 by 49 to keep the right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text());
}

quint16 WindowsKeyCode(int qtKey)
{
    // The three ranges rely on Qt numbering these keys consecutively: Key_C gives 'A' + 2 = 67,
    // and Key_F5, 4 past Key_F1, gives 0x74.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return quint16('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return quint16('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return quint16(0x70 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    // Shift+Tab arrives from Qt as Backtab, and the keypad's Enter has a Qt key of its own; each
    // shares the code of its plain twin.
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}
