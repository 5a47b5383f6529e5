#pragma once
// Matching job rows against a job filter (a list of TJobFilter criteria) and
// the text that describes a filter. Criteria of one kind are alternatives
// (OR); kinds are all required (AND). An empty filter matches every job and
// is described by an empty text. Both routines sort the list in place: by
// kind, then by value ignoring the case of A to Z.
#include "core/SharedRecords.h"

#include <QList>
#include <QString>

class TListJob;

using TJobFilterList = QList<TJobFilter>;

// The description of one criterion ('Customer = "ABC"'); empty for a kind
// outside 1..22.
QString DescribeFilterCriterion(const TJobFilter &criterion);
QString DescribeJobFilter(TJobFilterList &filter);
bool JobMatchesCriterion(const TListJob &job, const TJobFilter &criterion);
bool JobMatchesFilter(const TListJob &job, TJobFilterList &filter);
// The same for a list already in that order (SortJobFilter), which it leaves
// alone: for matching many jobs against one filter.
void SortJobFilter(TJobFilterList &filter);
bool JobMatchesSortedFilter(const TListJob &job, const TJobFilterList &filter);
