#pragma once
// "Done, without STATUS" (testcontrol <nostatus/>): the server carries a
// request out as usual and answers it as a server that reads no STATUS of its
// own would: the sections that were done come back without their STATUS.
#include <QString>

#include <pugixml.hpp>

class ServerContext;

// Takes the STATUS word of done sections ("SUCCESS", or the notes' "ok")
// out of the reply of a request to `module`, when a <nostatus/> fault
// scripted for it matches one of its sections. Refused sections keep theirs.
void DropDoneStatus(ServerContext &server, const QString &module, pugi::xml_document &reply);
