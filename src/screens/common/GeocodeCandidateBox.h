#pragma once
// An editable address box whose geocode candidates drop down under it. The
// list is a window that never takes the focus, so typing goes on in the box
// while the list follows it; with the list down the arrow keys walk it and
// Enter or Escape close it. Each entry carries the candidate's position.
//
// The look-up is the server's "geocode" command on the request link, which
// pumps events while it waits: the box (and its dialog) may be gone when it
// returns, so callers hold a QPointer to themselves across it.
#include <QObject>

#include <pugixml.hpp>

#include <functional>
#include <vector>

class QComboBox;
class QListView;

// One geocode candidate.
struct TAddr {
    double lat = 0;
    double lon = 0;
};

class TGeocodeCandidateBox : public QObject
{
public:
    // Makes the box editable without completion and hangs the list under it.
    explicit TGeocodeCandidateBox(QComboBox *box);

    // Called for each key press of a character from 32 to 254 or backspace.
    std::function<void()> onTyped;

    // Sends the "geocode" look-up of the text ("despatch", 10 seconds) and
    // takes its reply; false when no reply came (the list stays as it was).
    bool LookUp(const QString &text);
    // Replaces the candidates by the "addr" elements of a geocode reply
    // (past a first node that is not "qiv", into "qiv" and "geocode"; names
    // compared without regard to case), keeping the box's text and caret,
    // with nothing chosen; drops the list down (an open list stays open).
    void TakeReply(const pugi::xml_document &reply);
    // The position of an entry; none out of range.
    const TAddr *Candidate(int index) const;
    // Drops the list down (again, after the dialog moved) or closes it.
    void Drop();
    void Close();
    bool Dropped() const;

    QComboBox *const box;
    QListView *const list;
    std::vector<TAddr> candidates;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
