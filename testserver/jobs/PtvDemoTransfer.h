#pragma once
// The demo site's route-planner transfer file: an SQLite file written at
// every start in a temporary folder of the server, with three new exports of
// today's demo jobs. The layout's "ptv" element is pointed at it when the
// layout is served.
#include <pugixml.hpp>

class ServerContext;

// Sets `server` of the "ptv" child of `layout`'s "options" to "sqlite:" and
// the demo transfer file's path, unless the stored layout names a server.
void FillPtvTransferServer(ServerContext &server, pugi::xml_node layout);
