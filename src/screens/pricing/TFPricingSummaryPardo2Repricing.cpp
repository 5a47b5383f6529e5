/*
 * Sends price changes and closes for the jobs shown in the summary grid. Each reprice claims the
 * FPSjobsQivP link through BeginJobsRequest, appends instant price sections built from job data,
 * sends them to "despatch" and shows a message when that fails or is refused. The link's one
 * document holds first the request and then the reply, so the request is captured before sending
 * where the two must be compared. Closing goes through DCComplete instead, one job at a time, and
 * rebuilds the list at the end.
 */
#include "screens/pricing/TFPricingSummaryPardo2.h"
#include "screens/pricing/TFPricingSummaryPardo2Helpers.h"
#include "screens/pricing/CloseJudgement.h"

// ---------------------------------------------------------------------------
// Repricing

bool TFPricingSummaryPardo2::IsEditableCell(int column, int row) const
{
    // Rows count from 1 here, so row 1 is filteredList[0], while columns count from 0.
    if (row < 1 || row > filteredList.size() || !rowDetails->isVisible() || column < 0 || column >= gridColumns.size())
        return false;
    const TListJob *job = filteredList[row - 1];
    return job && SummaryCellEditable(gridColumns[column], *job);
}

// Must return true before anything is appended to the link's document. A busy link still needs
// that document for the request under way, so the call is refused rather than the document reset.
bool TFPricingSummaryPardo2::BeginJobsRequest()
{
    if (FPSjobsQivP->busy)
        return false;
    FPSjobsQivP->InitXML(QStringLiteral("qiv"));
    return true;
}

void TFPricingSummaryPardo2::CommitEdit(int book, int bday, const QString &caption, const QString &text)
{
    if (text.isEmpty())
        return;
    TListJob *row = FindShown(book, bday);
    if (!row)
        return;
    // The edit is applied to a copy, so a rejected or unchanged value leaves the shown row as it
    // was.
    auto copy = CopyOf(*row);
    const TSummaryEditResult r = ApplySummaryEdit(*copy, caption, text);
    if (r.outcome == TSummaryEdit::BadTime) {
        ShowErrorMessage(QStringLiteral("Please enter a valid time (e.g. HHMM)"));
        return;
    }
    if (r.outcome == TSummaryEdit::BadNumber) {
        ShowErrorMessage(QStringLiteral("Error converting time/number to job"));
        return;
    }
    if (r.outcome == TSummaryEdit::Unchanged)
        return;
    bool override = r.override;
    // Yes means reprice and sends override as false; any other answer sends it as true.
    if (r.askManualPrice && HasManualPrice(*copy))
        override = MessageDialog(MsgKind::Warning,
                                 QStringLiteral("Cost/Charge has previously been overriden, do you still want to reprice the job?"),
                                 MsgButtons::YesNo) != MsgResult::Yes;
    if (!BeginJobsRequest()) {
        ShowErrorMessage(RefusalText(QStringLiteral("Error updating job"), FailedRequestReason(FPSjobsQivP.get())));
        return;
    }
    AppendInstantPrice(FPSjobsQivP->xml.document_element(), *copy, copy->wtpu, copy->wtdel, true, override);
    copy.reset();
    if (const TReplyJudgement j = SendAndJudge(*FPSjobsQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::Section);
        !j)
        ShowErrorMessage(RefusalText(QStringLiteral("Error updating job"), j.reason));
}

void TFPricingSummaryPardo2::F1Reprice()
{
    const int n = ps_grid->currentIndex().row();
    const TListJob *job = n >= 0 && n < filteredList.size() ? filteredList[n] : nullptr;
    if (!job || F1Refreshing)
        return;
    // Set while the request waits, so a second call in that time returns at once. Each way out
    // with the screen still alive must clear it.
    F1Refreshing = true;
    auto copy = CopyOf(*job);
    if (!BeginJobsRequest()) {
        ShowErrorMessage(RefusalText(QStringLiteral("Error contacting server"), FailedRequestReason(FPSjobsQivP.get())));
        F1Refreshing = false;
        return;
    }
    AppendInstantPrice(FPSjobsQivP->xml.document_element(), *copy, 0, 0, false, false);
    const int book = copy->book;
    QPointer<TFPricingSummaryPardo2> self(this);
    const TSentSections request = RequestSent(FPSjobsQivP->xml);
    const bool sent = SendForJudgement(*FPSjobsQivP, request, QStringLiteral("despatch"));
    // The screen may be destroyed during the wait, so no member may be touched before self is
    // checked.
    if (!self)
        return;
    F1Refreshing = false;
    // A refusal leaves the row as the server holds it.
    const TRepriceOutcome o =
        sent ? JudgeInstantPrices(request, FPSjobsQivP->xml.document_element(), {book}) : TRepriceOutcome();
    if (!sent)
        ShowErrorMessage(RefusalText(QStringLiteral("Error contacting server"), FailedRequestReason(FPSjobsQivP.get())));
    else if (!o.refused.isEmpty())
        ShowErrorMessage(RefusalText(QStringLiteral("Job %1 was not repriced with zero waiting time.").arg(book), o.reason));
}

// Gives row numbers counted from 1 in ascending order; callers subtract 1 and check the range
// before indexing filteredList.
QList<int> TFPricingSummaryPardo2::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : ps_grid->selectionModel()->selectedRows())
        rows << i.row() + 1;
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TFPricingSummaryPardo2::ZeroWaiting(TZeroWaits which)
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    if (!BeginJobsRequest()) {
        ShowErrorMessage(RefusalText(QStringLiteral("Error contacting server"), FailedRequestReason(FPSjobsQivP.get())));
        return;
    }
    QList<int> books;
    for (int r : rows) {
        const TListJob *job = r >= 1 && r <= filteredList.size() ? filteredList[r - 1] : nullptr;
        if (!job)
            continue;
        const TListJob &row = *job;
        // The wait that is not being zeroed is sent unchanged. With wtpu 15 and wtdel 20, Delivery
        // sends 15 and 0, Pickup sends 0 and 20, and the remaining choice sends 0 and 0.
        AppendInstantPrice(FPSjobsQivP->xml.document_element(), row, which == TZeroWaits::Delivery ? row.wtpu : 0,
                           which == TZeroWaits::Pickup ? row.wtdel : 0, false, false);
        books << row.book;
    }
    const TSentSections request = RequestSent(FPSjobsQivP->xml);
    if (!SendForJudgement(*FPSjobsQivP, request, QStringLiteral("despatch"))) {
        ShowErrorMessage(RefusalText(QStringLiteral("Error contacting server"), FailedRequestReason(FPSjobsQivP.get())));
        return;
    }
    const TRepriceOutcome o = JudgeInstantPrices(request, FPSjobsQivP->xml.document_element(), books);
    if (o.refused.isEmpty())
        return;
    // Indexed by the value of which, so the texts must stay in the order of the TZeroWaits values.
    static const char *const items[] = {"Zero all waiting time", "Zero Pickup waiting time", "Zero delivery waiting time"};
    ShowErrorMessage(RepriceRefusalText(QLatin1String(items[int(which)]), o));
}

void TFPricingSummaryPardo2::CloseSelected()
{
    if (ClosedView())
        return;
    const QList<int> rows = SelectedRows();
    CloseDetails();
    for (int r = 0; r < model->rowCount(); ++r)
        ps_grid->setRowHeight(r, defaultRowHeight);
    // Copies first: the list may change while each command waits.
    TOwnedList<TListJob> copies;
    for (int r : rows)
        if (const TListJob *job = r >= 1 && r <= filteredList.size() ? filteredList[r - 1] : nullptr)
            copies.push_back(CopyOf(*job));
    // Every job not closed is said in one message.
    QStringList notClosed;
    QString why;
    // Works from the last selected row up to the first. The message lists each job that failed,
    // but why is overwritten at each failure and so gives only the last reason.
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        // Cleared before each command so that an error left by the previous job is not carried
        // into this one.
        DCLastError.clear();
        const auto done = DCComplete(it->get());
        if (!done) {
            notClosed << QString::number((*it)->book);
            why = CompleteFailure(done);
        }
    }
    UpdatefilteredList();
    if (!notClosed.isEmpty())
        ShowErrorMessage(RefusalText(QStringLiteral("These jobs were not closed: ") + notClosed.join(QStringLiteral(", ")),
                                     why));
}
