#pragma once
// A zone dialog reads its files once its own loop runs
// (platform/DialogOpening.h), and until they are read its controls, all but
// Cancel, are held disabled: an edit before then would act on rows not read
// yet, and a save would write them over the file. Released, the controls
// come back and the focus goes to the first of them that takes it, as the
// dialog's open would have given it.
#include <QList>
#include <QPointer>
#include <QWidget>

class TZoneEditingHold
{
public:
    // Holds every control of `dialog` that is enabled now but `cancel`.
    void Hold(QWidget *dialog, const QWidget *cancel);
    // Gives the held controls back (once the files have been read).
    void Release();

private:
    QPointer<QWidget> m_dialog;
    QPointer<const QWidget> m_cancel;
    QList<QPointer<QWidget>> m_held;
};
