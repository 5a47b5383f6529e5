#pragma once
// Address labels of a driver's jobs, four to an A4 sheet in two columns: one
// per job, or one per piece (numbered 2, 3, ... and then 1, as the walk goes).
#include "reports/ReportComposer.h"

#include <vector>

class TListJob;

class TFDriverJobLabel
{
public:
    TFDriverJobLabel(const std::vector<const TListJob *> &jl, bool pieceLabel);
    TReportDocument Compose() const;

    std::vector<const TListJob *> jl;
    bool pieceLabel;

private:
    TReportBand Band(const TListJob &lj, int piece, int totalPieces) const;
};
