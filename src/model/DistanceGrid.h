#pragma once
// Suburb-to-suburb road distances from the distance grid, and straight-line
// distances from the suburbs' coordinates.
//
// The grid is the strict upper triangle of the symmetric N x N table of
// distances between suburb codes 1..N, row by row, as little-endian signed
// 16-bit values: the pair a < b is entry N*a - a(a+1)/2 + b - (N+1). It is
// either downloaded whole at log-in (LoadDistanceGrid) or read entry by entry
// from one local file per company, which a separate updater program keeps
// (RunDistanceGridUpdate).
#include <QString>

#include <cstdint>
#include <vector>

// The downloaded grid: exactly the entries received.
extern std::vector<std::int16_t> DistanceGrid;
// N of the downloaded grid (or of the last grid file opened); 0 until then.
extern int DistanceGridSize;
// Distances come from the local grid files.
extern bool UseLocalDistanceFiles;
extern bool DistanceFilesOpened;

// Downloads the grid from the server into memory; shows "failed to load
// distance" when that fails.
void LoadDistanceGrid();
// Starts the local updater program "QivDistanceGridUpdate" of the working
// folder, when there is one, and switches to the local grid files.
void RunDistanceGridUpdate();
int GetDistance(int company, int from, int to);
int GetDistanceFromFile(int company, int from, int to);
int GetStraightDistance(int company, int from, int to);
int GetStraightDistanceToPoint(int company, int code, double latitude, double longitude);
// The grid entry index of a pair a < b of a grid of size n.
qint64 DistanceGridIndex(qint64 n, qint64 a, qint64 b);
// N of a downloaded grid of `entries` entries, and of a grid file of `bytes` bytes.
int DistanceGridSizeForEntries(qint64 entries);
int DistanceGridSizeForFile(qint64 bytes);

// The local data folder (common data folder + "/QivDespatch", then the
// company's setting suffix, then the sub-folder), created when missing.
QString GetDespatchDataFolder(const QString &subFolder);
// The local grid file of a company.
QString DistanceFileName(int company);

// Forgets the grid and closes the grid files (log-out, tests).
void ResetDistanceGrid();
