#pragma once
// One event code the server offers for a job: its code and name, the
// descriptions to choose from, whether using it completes (or cancels) the
// job and whether a dollar value must be entered with it.
#include <QString>
#include <QStringList>
#include <pugixml.hpp>

#include <memory>
#include <vector>

class TQivEvent
{
public:
    QString code;
    QString name;
    QStringList msg;         // the "msg" attribute of each child named "msg", in order
    bool complete = false;
    bool valueReq = false;   // attribute "value"
    QString when;            // "Pickup", "Delivery", "POD" or "Any Time"

    // Reads an `eventcode` element.
    void LoadEvent(const pugi::xml_node &node);
    // "code - name", the text a code is listed by.
    QString ListName() const;
};

// The event codes of an "available" reply: from the root's first child down
// the first children to the element named "eventcode"; accepted when its
// STATUS is "SUCCESS" and it has a child. False when not accepted.
bool ReadEventCodes(const pugi::xml_node &root, std::vector<std::unique_ptr<TQivEvent>> &events);
