/*
 * Answers how far apart two suburbs of a company are, either by road from a triangular table or in
 * a straight line from coordinates. GetDistance is the usual entry: it looks the pair up in the
 * downloaded grid, or passes it to GetDistanceFromFile once UseLocalDistanceFiles is set. Both
 * paths share GridPlace for aliases and ranges and DistanceGridIndex for the position, so they
 * differ only in where the entry is read. The grid must be loaded before the memory path finds a
 * pair, whereas the local files open themselves at the first lookup. In the lookups 0 stands for
 * no known distance and 1 for the same place.
 */
#include "model/DistanceGrid.h"

#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/Tools.h"
#include "core/Trace.h"
#include "core/XmlHelpers.h"
#include "platform/DataFolders.h"
#include "platform/MessageDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <array>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cmath>
#include <memory>

std::vector<std::int16_t> DistanceGrid;
int DistanceGridSize = 0;
bool UseLocalDistanceFiles = false;
bool DistanceFilesOpened = false;

namespace {

constexpr int MaxCode = 25000;

// The open grid file of each company and the N of that file.
std::array<std::unique_ptr<QFile>, 16> g_files;
// N is kept per company because DistanceGridSize holds just the last file opened. Both arrays are
// indexed by company after a check against MaxCompanies, so their length has to cover it.
std::array<int, 16> g_fileSize{};

// The code whose distances a suburb uses.
int Alias(int company, int code)
{
    // One step only: the alias of an alias is not followed. An unknown suburb keeps its own code.
    const TSuburbPtr s = GetSuburb(company, code);
    return s && s->use > 0 ? s->use : code;
}

// Where two suburbs of a company stand in a grid of n codes.
enum class TGridPlace { Outside, SamePlace, Pair };
// Outside: a code out of range (no distance); SamePlace: both use one code;
// Pair: a and b are the codes whose distance the grid holds, a < b.
TGridPlace GridPlace(int company, int from, int to, int n, int &a, int &b)
{
    // The original codes must be in range too, even when an alias would bring them inside the
    // grid.
    if (from < 1 || to < 1 || from > MaxCode || to > MaxCode || from > n || to > n)
        return TGridPlace::Outside;
    a = Alias(company, from);
    b = Alias(company, to);
    if (a == b)
        return TGridPlace::SamePlace;
    // The table stores each pair once, so both directions read the same entry.
    if (a > b)
        std::swap(a, b);
    // Checked again because an alias can itself lie beyond the grid.
    return a < 1 || b > n ? TGridPlace::Outside : TGridPlace::Pair;
}

// Smallest r with r * r >= v. The floating-point root is only a first guess; the two loops correct
// it up or down in whole numbers, so 12 gives 4 and 9 gives exactly 3.
qint64 CeilSqrt(qint64 v)
{
    if (v <= 0)
        return 0;
    qint64 r = qint64(std::sqrt(double(v)));
    while (r * r < v)
        ++r;
    while (r > 0 && (r - 1) * (r - 1) >= v)
        --r;
    return r;
}

void OpenDistanceFiles()
{
    const int companies = CompanyCount > 1 ? qMin(CompanyCount, 16) : 1;
    for (int c = 0; c < companies; ++c) {
        auto f = std::make_unique<QFile>(DistanceFileName(c));
        // A company without a readable file keeps a null slot, and its lookups give 0.
        if (!f->open(QIODevice::ReadOnly))
            continue;
        g_fileSize[size_t(c)] = DistanceGridSizeForFile(f->size());
        DistanceGridSize = g_fileSize[size_t(c)];
        g_files[size_t(c)] = std::move(f);
    }
    // Set even when no file opened, so lookups do not retry until ResetDistanceGrid.
    DistanceFilesOpened = true;
}

} // namespace

// Needs 1 <= a < b <= n. For n = 4, the pair 1,2 gives 4 - 1 + 2 - 5 = 0 and 3,4 gives 12 - 6 + 4
// - 5 = 5, the last of six entries.
qint64 DistanceGridIndex(qint64 n, qint64 a, qint64 b)
{
    return n * a - a * (a + 1) / 2 + b - (n + 1);
}

// A triangle of N codes has N(N-1)/2 entries, and the rounded-up root of twice that is N again:
// 499500 entries give the root of 999000, so 1000. Other results go up to the next thousand; 0
// stays 0. The index formula depends on this N, so it must match the layout of the data.
int DistanceGridSizeForEntries(qint64 entries)
{
    qint64 n = CeilSqrt(2 * entries);
    if (n % 1000 != 0)
        n = (n / 1000 + 1) * 1000;
    return int(n);
}

// Two bytes an entry make N(N-1) bytes, so the root gives N directly, without rounding to
// thousands: 12 bytes mean N = 4.
int DistanceGridSizeForFile(qint64 bytes)
{
    return int(CeilSqrt(bytes));
}

QString GetDespatchDataFolder(const QString &subFolder)
{
    QString path = GetCommonAppDataFolder() + QStringLiteral("/QivDespatch");
    if (!RegistrySuffix.isEmpty())
        path += QLatin1Char('/') + RegistrySuffix;
    if (!subFolder.isEmpty())
        path += QLatin1Char('/') + subFolder;
    path = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // After a failure the path is still returned, so callers find out when they open the file.
    if (!QDir().mkpath(path))
        ShowErrorMessage(QStringLiteral("Failed to create directory ") + path);
    return path;
}

// Asking for the name also creates the folder. With several companies each has a sub-folder named
// by its code; an index out of range falls back to the common folder.
QString DistanceFileName(int company)
{
    if (CompanyCount > 1)
        return GetDespatchDataFolder(company >= 0 && company < MaxCompanies ? CompanyCodes[size_t(company)]
                                                                             : QString())
            + QStringLiteral("/distance");
    return GetDespatchDataFolder(QString()) + QStringLiteral("/distance");
}

void ResetDistanceGrid()
{
    DistanceGrid.clear();
    // clear() alone would keep the memory reserved.
    DistanceGrid.shrink_to_fit();
    DistanceGridSize = 0;
    UseLocalDistanceFiles = false;
    DistanceFilesOpened = false;
    for (auto &f : g_files)
        f.reset();
    g_fileSize.fill(0);
}

// The global grid and its size are replaced only at the very end, so any early return leaves the
// previous grid in use.
void LoadDistanceGrid()
{
    Trace(__FILE__, __LINE__, QStringLiteral("LoadDistanceGrid"), 1);
    if (!FQivP) {
        ShowMessage(QStringLiteral("failed to load distance"));
        return;
    }
    // A link busy with another request keeps that request's document.
    if (FQivP->busy) {
        ShowMessage(RefusalText(QStringLiteral("failed to load distance"), LinkBusyReason()));
        return;
    }
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("distance");
    SetAttr(e, "company", "0");
    // The grid comes into a temporary file of this request's own, which a
    // download that does not end whole leaves none of.
    QString received;
    if (!FQivP->MessageQivFile(QStringLiteral("rawdistance"), 4, 600, received, QStringLiteral("the distance grid"))) {
        if (!EndedByClosing(FQivP))
            ShowMessage(RefusalText(QStringLiteral("failed to load distance"), FailedRequestReason(FQivP)));
        return;
    }
#ifdef __GLIBC__
    // The download passes through many transient buffers; hand their memory
    // back before the grid takes its share.
    malloc_trim(0);
#endif
    QFile file(received);
    if (!file.open(QIODevice::ReadOnly)) {
        QFile::remove(received);
        ShowMessage(QStringLiteral("failed to load distance"));
        return;
    }
    const qint64 c = file.size() / 2;
    // Read straight into the grid: no second copy of the data is held.
    std::vector<std::int16_t> grid;
    grid.resize(size_t(c));
    const qint64 wanted = c * 2;
    qint64 got = 0;
    char *base = reinterpret_cast<char *>(grid.data());
    // One read may deliver less than asked for, so it repeats until the file is complete or gives
    // nothing more.
    while (got < wanted) {
        const qint64 n = file.read(base + got, wanted - got);
        if (n <= 0)
            break;
        got += n;
    }
    file.close();
    file.remove();
    // Drops the entries that were not read; lookups past the end then give 0.
    grid.resize(size_t(got / 2));
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        for (auto &v : grid)
            v = qFromLittleEndian(v);
    DistanceGrid = std::move(grid);
    // Sized from the whole file rather than from what was read, because a smaller N would shift
    // the position of every row after the first.
    DistanceGridSize = DistanceGridSizeForEntries(c);
}

void RunDistanceGridUpdate()
{
    const QString path = QDir::current().filePath(QStringLiteral("QivDistanceGridUpdate"));
    if (!QFileInfo::exists(path))
        return;
    // Set before the question, so answering No skips the update but still switches to the local
    // files.
    UseLocalDistanceFiles = true;
    if (IsMaintenanceLogin()
        && MessageDialog(MsgKind::Confirmation, QStringLiteral("Do you want to run the distance grid update?"),
                         MsgButtons::YesNo)
               != MsgResult::Yes)
        return;
    // The arguments go by position, with the suffix last because it may be absent.
    QStringList arguments{ServerAddress, QivPPort};
    if (!RegistrySuffix.isEmpty())
        arguments << RegistrySuffix;
    QProcess::startDetached(path, arguments, QDir::currentPath());
}

int GetDistance(int company, int from, int to)
{
    // Equal codes give 1 before any check, even for codes or companies that do not exist.
    if (from == to)
        return 1;
    if (UseLocalDistanceFiles)
        return GetDistanceFromFile(company, from, to);
    if (company < 0 || company >= MaxCompanies)
        return 0;
    int a = 0, b = 0;
    const TGridPlace place = GridPlace(company, from, to, DistanceGridSize, a, b);
    if (place != TGridPlace::Pair)
        return place == TGridPlace::SamePlace ? 1 : 0;
    const qint64 index = DistanceGridIndex(DistanceGridSize, a, b);
    // The grid holds only the entries received; a size rounded up past them
    // must not read beyond.
    if (index < 0 || index >= qint64(DistanceGrid.size()))
        return 0;
    return DistanceGrid[size_t(index)];
}

int GetDistanceFromFile(int company, int from, int to)
{
    if (!DistanceFilesOpened)
        OpenDistanceFiles();
    if (company < 0 || company >= MaxCompanies || !g_files[size_t(company)])
        return 0;
    const int n = g_fileSize[size_t(company)];
    int a = 0, b = 0;
    const TGridPlace place = GridPlace(company, from, to, n, a, b);
    if (place != TGridPlace::Pair)
        return place == TGridPlace::SamePlace ? 1 : 0;
    QFile &file = *g_files[size_t(company)];
    // An entry that cannot be reached or read whole counts as 1, unlike the grid in memory, which
    // gives 0 beyond its entries.
    if (!file.seek(2 * DistanceGridIndex(n, a, b)))
        return 1;
    char bytes[2];
    if (file.read(bytes, 2) != 2)
        return 1;
    return qFromLittleEndian<std::int16_t>(bytes);
}

// Uses each suburb's own coordinates, without the aliases of the grid. Rounding to a whole number
// can give 0 for close suburbs, the same value as for an unknown one.
int GetStraightDistance(int company, int from, int to)
{
    if (from == to)
        return 1;
    if (from < 0 || to < 0 || from > MaxCode || to > MaxCode || company < 0 || company >= MaxCompanies)
        return 0;
    const TSuburbPtr a = GetSuburb(company, from);
    const TSuburbPtr b = GetSuburb(company, to);
    if (!a || !b)
        return 0;
    return int(std::nearbyint(GreatCircleDistance(a->slat, a->slong, b->slat, b->slong)));
}

int GetStraightDistanceToPoint(int company, int code, double latitude, double longitude)
{
    if (code < 0 || code > MaxCode || company < 0 || company >= MaxCompanies)
        return 0;
    const TSuburbPtr s = GetSuburb(company, code);
    if (!s)
        return 0;
    return int(std::nearbyint(GreatCircleDistance(s->slat, s->slong, latitude, longitude)));
}
