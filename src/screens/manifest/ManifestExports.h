#pragma once
// Files made from the builder: the chosen manifest as XML ("Export
// Manifest") or as a workbook ("Export to Excel"); the available jobs as a
// CSV file ("Export CSV") or a workbook ("Export Excel"), each job with the
// driver pay the server estimates for it ("driverpay"); and the checks of
// doubtful addresses ("Validate Addresses", "Validate Address").
#include "model/TListJob.h"
#include "model/TListManifest.h"

#include <QString>
#include <QStringList>
#include <pugixml.hpp>

#include <vector>

class TManifestBuilderHost;
class TSheetWriter;

// ---- driver pay ----
// "%d.%.02d" of hundredths, keeping the sign (-123 is "-1.23").
QString PayText(qint64 hundredths);
// The server's estimate of the driver pay for a job; empty when no matching
// answer came. `linkFailed` is set when no reply came at all.
QString EstimatePay(const TListJob &job, bool *linkFailed = nullptr);

// ---- the manifest ----
void BuildManifestXml(const TListManifest &m, pugi::xml_document &doc);
// A manifest's workbook: the title row, the heading row and a row per job;
// the job number goes in as text, or as a number with `bookAsNumber`.
void FillManifestSheet(const tman &man, const QList<std::shared_ptr<TListJob>> &jobs, TSheetWriter &sheet,
                       bool bookAsNumber);
// The builder's: the job number as text.
void FillManifestSheet(const TListManifest &m, TSheetWriter &sheet);
void ExportManifestXml(TManifestBuilderHost &w);
void ExportManifestExcel(TManifestBuilderHost &w);

// ---- the available jobs ----
// The header of the exports: the 23 shared columns, with the CSV file's
// coordinates, "Caller" (with the site's setting) and "Priority".
QStringList AvailableExportHeader(bool csv);
// One job's values (a job with two stops at least).
QStringList AvailableExportValues(const TListJob &job, const QString &pay, bool csv);
// A CSV field: quoted (quotes doubled) when it holds a comma, a quote or any
// character up to the space; bare otherwise.
QString CsvField(const QString &value);
QByteArray CsvLine(const QStringList &fields);
void ExportAvailableCSV(TManifestBuilderHost &w);
void ExportAvailableExcel(TManifestBuilderHost &w);

// ---- address checks ----
void ValidateAddresses(TManifestBuilderHost &w);
void ValidateAddress(TManifestBuilderHost &w);

void RegisterManifestExports();
