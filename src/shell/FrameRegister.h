#pragma once
// The register of work frames. The screen layout ("despatch.xml") names its
// frames by element ("driverlist", "unallocated", ...); the floating frame
// windows (TFLaunch) by kind 1..12. Each frame's own library registers one
// factory per element name when the program starts. A frame class declares
// the hooks it answers once, as a table of its own routines, and its factory
// is MakeWithHooks:
//
//     const TCallbackRegister &TFrameDriverList::Hooks()
//     {
//         static const TCallbackRegister hooks{
//             .pCreate = [](QWidget *, QObject *o) { return HookFrame<TFrameDriverList>(o)->Init...(); },
//             ...};
//         return hooks;
//     }
//     FrameRegistry.Register("driverlist", &MakeWithHooks<TFrameDriverList>);
//
// The factory fills every hook its frame has. The builder that places the
// frame (a layout element, a floating kind, Ctrl+Q, Ctrl+D) then keeps only
// the hooks that its own row of FrameElementTable / FloatingKindTable names,
// so one frame class can be wired differently in different places (the job
// details window of kind 3 gets no pShowJobByNo; kind 8 only three hooks).
//
// An element with no factory registered yet gets a placeholder frame: an
// empty panel labelled with the frame's name, with no hooks, still placed,
// named, sized and saved like the real one would be.
//
// Frames are named (QObject::objectName) after their class without the "T"
// and their ordinal among the main window's frames of that class:
// "FrameDriverList1", "FrameDriverList2". Saved sizes use these names.
//
// Calls that the main window makes on frames of a kind (compliance filter,
// driver selection, colour reset ...) go through TFrameCalls, which a frame
// class may also derive from; every call does nothing by default.
#include "core/SharedRecords.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>

// What a factory makes: the frame (owned by `owner`) and its hooks, with
// hooks.obj the frame.
struct TFrameMade {
    QWidget *frame = nullptr;
    TCallbackRegister hooks;
};
using TFrameFactory = std::function<TFrameMade(QWidget *owner)>;

// The factory of a frame class F that declares its hooks in F::Hooks(): the
// frame made on `owner`, with those hooks and obj the new frame.
template <class F>
TFrameMade MakeWithHooks(QWidget *owner)
{
    auto *f = new F(owner);
    TFrameMade made{f, F::Hooks()};
    made.hooks.obj = f;
    return made;
}
// The frame a hook is called for.
template <class F>
F *HookFrame(QObject *obj)
{
    return static_cast<F *>(obj);
}

// Hook bits of the builders' tables.
enum THookBit : unsigned {
    hkCreate = 1u << 0, hkDestroy = 1u << 1, hkRefresh = 1u << 2, hkKeypress = 1u << 3,
    hkShowJob = 1u << 4, hkShowJobByNo = 1u << 5, hkResize = 1u << 6, hkSelectDriver = 1u << 7,
    hkSelectJob = 1u << 8, hkFormMoved = 1u << 9, hkMessageToDriver = 1u << 10,
    hkDrivAvailableRefresh = 1u << 11, hkAllocateDateChange = 1u << 12, hkDriverStatusRefresh = 1u << 13,
};
// A register holding only the hooks of `mask` (obj kept).
TCallbackRegister MaskHooks(const TCallbackRegister &all, unsigned mask);

// One frame element of the screen layout.
struct TFrameElement {
    const char *element;    // lower case
    const char *className;  // "TFrameDriverList"
    unsigned hooks;         // the hooks the layout builder keeps
    bool readsColour;       // queries does not read `colour`
};
// Every frame element, "drivermessages" included (an alias of "queries").
const QList<TFrameElement> &FrameElementTable();
const TFrameElement *FindFrameElement(const QString &element);  // case-insensitive

// One kind of floating frame window.
struct TFloatingKind {
    int kind;
    const char *element;   // the frame element whose factory makes the frame
    const char *caption;
    const char *registryPrefix;
    unsigned hooks;
    bool processKeys;
};
const TFloatingKind *FindFloatingKind(int kind);  // null for unknown kinds

// Calls the main window makes on frames of particular kinds.
class TFrameCalls {
public:
    virtual ~TFrameCalls() = default;
    virtual void updateCompliant(const QList<int> &required) { (void)required; }
    virtual void RefigureClear() {}
    virtual void RecursivebtnColourReset() {}
    virtual void RefreshCurrentJob() {}
    // The theme was switched (after ApplyTheme coloured the controls): the
    // frame takes the new theme's colours for what it paints itself.
    virtual void ThemeChanged() {}
    // The driver selection target (driver list frames).
    virtual void SelectNextDriver() {}
    virtual void SelectPrevDriver() {}
    virtual bool VisibleDriver(int drno) { (void)drno; return true; }
    // A rebuild of the shown drivers that waits on the frame's timer runs
    // now (driver list frames).
    virtual void RunWaitingRefresh() {}
};
// The frame's calls, or a shared do-nothing instance.
TFrameCalls &FrameCalls(QObject *frame);
// Colours a window and everything in it from the theme in force, as the
// theme switch and the main window's start both do: the controls by their
// tags (ApplyTheme), then each frame in it takes the theme's colours for
// what it paints itself (ThemeChanged), and the window is repainted.
void FollowTheme(QWidget *window);

class TFrameRegistry {
public:
    // Registers (or replaces) the factory of an element name.
    void Register(const QString &element, TFrameFactory factory);
    void Unregister(const QString &element);
    bool Has(const QString &element) const;
    // Makes the frame of `element` owned by `owner`: the factory's frame, or a
    // placeholder with no hooks. The frame carries the property "frameElement".
    TFrameMade Make(const QString &element, QWidget *owner) const;
    void clear() { m_factories.clear(); }

private:
    QMap<QString, TFrameFactory> m_factories;  // lower-case element
};
extern TFrameRegistry FrameRegistry;

// The element a frame was made for ("" when not made by the register).
QString FrameElementOf(const QObject *frame);

// The placeholder frame of a layout element this console has no factory for:
// a grey box reading "unknown frame kind <element>".
class TPlaceholderFrame : public QWidget, public TFrameCalls {
    Q_OBJECT
public:
    TPlaceholderFrame(const QString &className, const QString &element, QWidget *owner);
    QString className() const { return m_className; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_className;
    QString m_element;
};

// The Windows key code of a Qt key (letters and digits as their capital
// character, F1 = 0x70, arrows 37..40 ...); 0 for keys without one. Frames'
// key hooks receive these codes.
quint16 WindowsKeyCode(int qtKey);
