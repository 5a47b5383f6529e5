#pragma once
// The manifest store of ManifestCommands.cpp, for the other modules that
// make or re-sequence manifests.
#include <QPair>
#include <QString>

class ServerContext;

namespace ManifestStore {

// A new manifest (ids from 5530 on, the next manifest number), not allocated;
// its id.
int Create(ServerContext &server, int day, const QString &description, int driver, int company,
           const QString &user, const QString &startTime);
// Puts the stored job on a manifest at a sequence and publishes it; false
// when there is no such job.
bool Place(ServerContext &server, int book, int day, int manid, int seq);
// The suburb's position (company 0 when the company has none of that code);
// (0, 0) when unknown.
QPair<double, double> SuburbPosition(ServerContext &server, int company, int code);
bool Exists(ServerContext &server, int manid);

} // namespace ManifestStore
