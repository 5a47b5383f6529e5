/*
 * Runs the details panel that opens under a clicked grid row, and the buttons on it. currentRow is
 * the shared state: a 1-based row number that can change with each rebuild, plus book and bday,
 * which identify the job. ps_gridClick sets it, refreshRowDetails finds the job again by that key
 * and fills the panel, and CloseDetails takes it back. Notes arrive later through loadNotesTimer,
 * so filling the panel does not wait for them. Button handlers look the job up through OpenedJob
 * and mostly work on a copy, because the pointer may not outlive a call that pumps events.
 */
#include "screens/pricing/TFPricingSummaryPardo2.h"
#include "screens/pricing/TFPricingSummaryPardo2Helpers.h"
#include "screens/pricing/CloseJudgement.h"

// ---------------------------------------------------------------------------
// Details

bool TFPricingSummaryPardo2::MultiSelect() const
{
    return ps_grid->selectionMode() == QAbstractItemView::ExtendedSelection;
}

// The row height goes back before row is set to -1, since the number is what finds the stretched
// row. The bounds check covers a model that has shrunk since the row was opened. book and bday
// keep their old values, so open has to be tested before they are used.
void TFPricingSummaryPardo2::CloseDetails()
{
    if (currentRow.row > 0 && currentRow.row - 1 < model->rowCount())
        ps_grid->setRowHeight(currentRow.row - 1, defaultRowHeight);
    currentRow.row = -1;
    currentRow.open = false;
    rowDetails->hide();
    rowDetails->setEnabled(false);
    loadNotesTimer->stop();
}

void TFPricingSummaryPardo2::ps_gridClick(int row, Qt::KeyboardModifiers modifiers)
{
    loadNotesTimer->stop();
    const bool multi = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    // A second plain click on the open row only lines the panel up again; it neither refills it
    // nor calls the main window.
    if (!multi && currentRow.open && currentRow.row == row && rowDetails->isVisible()) {
        rowDetails->move(0, ps_grid->rowViewportPosition(row - 1) + defaultRowHeight);
        return;
    }
    CloseDetails();
    if (multi)
        return;
    // Rows count from 1 here and from 0 in filteredList and the model: a click on row 3 reads
    // entry 2.
    if (row < 1 || row > filteredList.size() || !filteredList[row - 1])
        return;
    currentRow.row = row;
    currentRow.open = true;
    currentRow.book = filteredList.Book(row - 1);
    currentRow.bday = filteredList.Bday(row - 1);
    ps_grid->setCurrentIndex(model->index(row - 1, qMax(0, ps_grid->currentIndex().column())));
    refreshRowDetails();
}

// Works from the key, not the row number, so ps_gridClick and refreshGrid can both call it
// whatever the order of the rows has become. A job that is no longer shown closes the panel.
void TFPricingSummaryPardo2::refreshRowDetails()
{
    // The opened job may have moved since the last call, so whichever row was stretched for it is
    // put back first.
    for (int r = 0; r < model->rowCount(); ++r)
        if (ps_grid->rowHeight(r) != defaultRowHeight)
            ps_grid->setRowHeight(r, defaultRowHeight);
    if (!currentRow.open) {
        rowDetails->hide();
        rowDetails->setEnabled(false);
        return;
    }
    const int book = currentRow.book, bday = currentRow.bday;
    TListJob *job = FindShown(book, bday);
    if (!job) {
        currentRow.row = -1;
        currentRow.open = false;
        rowDetails->hide();
        rowDetails->setEnabled(false);
        return;
    }
    const int n = int(filteredList.IndexOf(book, bday));
    currentRow.row = n + 1;
    if (ps_grid->currentIndex().row() != n)
        ps_grid->setCurrentIndex(model->index(n, qMax(0, ps_grid->currentIndex().column())));
    // The row grows to hold its own line and the panel below it: with a 20 pixel default and a 180
    // pixel panel it becomes 200, and the panel starts 20 below the row's top.
    ps_grid->setRowHeight(n, rowDetails->height() + defaultRowHeight);
    rowDetails->move(0, ps_grid->rowViewportPosition(n) + defaultRowHeight);

    auto place = [](const QString &state, const QString &pcode) {
        return pcode.trimmed().isEmpty() ? QString() : state + QStringLiteral(", ") + pcode;
    };
    fromadd[0]->setText(job->fname);
    fromadd[1]->setText(job->faddr);
    fromadd[2]->setText(job->fromsub);
    fromadd[3]->setText(place(job->fstate, job->fpcode));
    toadd[0]->setText(job->tname);
    toadd[1]->setText(job->taddr);
    toadd[2]->setText(job->tosub);
    toadd[3]->setText(place(job->tstate, job->tpcode));
    cref1->setText(job->cref1);
    cref2->setText(job->cref2);
    baseCost->setText(MoneyText(job->baseCost));
    // Fuel is not read from a field but is what the nett adds to the base: nett 110 on base 100
    // shows 10. The charge side works the same way.
    costFuel->setText(MoneyText(job->nettCost - job->baseCost));
    NettCost->setText(MoneyText(job->nettCost));
    baseCharge->setText(MoneyText(job->baseCharge));
    chargefuel->setText(MoneyText(job->nettCharge - job->baseCharge));
    nettCharge->setText(MoneyText(job->nettCharge));
    // loadNotesTimerTimer only appends, so the previous job's notes must go here.
    notesList->clear();
    QColor marginColour;
    margincurrentRowLabel->setText(SummaryMarginText(*job, &marginColour));
    PaintMoneyBox(margincurrentRowLabel, marginColour);
    multilegLabel->setVisible(job->stops.size() > 2);
    if (ClosedView()) {
        btncloseJob->hide();
        invoicedpaidlbl->show();
        const bool locked = job->invoiced || job->paid;
        btneditjob->setEnabled(!locked);
        editTimeBtn->setEnabled(!locked);
        invoicedpaidlbl->setText(job->invoiced && job->paid ? QStringLiteral("*** INVOICED AND PAID ***")
                                 : job->invoiced            ? QStringLiteral("*** INVOICED ***")
                                 : job->paid                ? QStringLiteral("*** PAID ***")
                                                            : QString());
    } else {
        btncloseJob->show();
        invoicedpaidlbl->hide();
        btneditjob->setEnabled(true);
        editTimeBtn->setEnabled(true);
    }
    FitPanelWidth();
    ps_grid->viewport()->update();
    rowDetails->show();
    rowDetails->setEnabled(true);
    rowDetails->raise();
    // Last, with the panel complete and shown: the main window's job display
    // waits on the server and pumps events meanwhile, so the notes may load
    // (into a visible list) and the lists may be rebuilt (`job` may be gone).
    loadNotesTimer->start();
    ShowJobInMain(book, bday);
}

void TFPricingSummaryPardo2::ShowJobInMain(int book, int bday)
{
    if (FQivDespatch)
        FQivDespatch->ShowJob(book, bday, false, false);
}

void TFPricingSummaryPardo2::FitPanelWidth()
{
    int w = 1;
    for (int c = 0; c < model->columnCount(); ++c)
        w += ps_grid->columnWidth(c) + 1;
    if (w > ps_grid->width() - 19 && ps_grid->verticalScrollBar()->isVisible())
        w -= 20;
    w = qMax(w, 10);
    // The panel is as wide as the columns, but its contents keep to the part
    // of it the grid shows: with wide columns the costs and "Close Job" stay
    // at the grid's right edge instead of past the window's.
    QLayout *contents = rowDetails->layout();
    // The plain margins go back before measuring, because the size hint includes them; the extra
    // right margin of an earlier call would otherwise count as needed width.
    contents->setContentsMargins(PanelMargins);
    const int least = rowDetails->minimumSizeHint().width();
    const int panel = qMax(w - 4, least);
    // The part of the panel beyond the viewport becomes right margin, but never so much that the
    // contents get less than least. For panel 1200, viewport 1000 and least 700 it is 200; with
    // least 1100 it is only 100.
    const int unseen = qMax(0, qMin(panel - ps_grid->viewport()->width(), panel - least));
    contents->setContentsMargins(PanelMargins + QMargins(0, 0, unseen, 0));
    rowDetails->setFixedWidth(panel);
}

void TFPricingSummaryPardo2::GridScrolled()
{
    if (!rowDetails->isVisible() || currentRow.row < 1)
        return;
    const int top = ps_grid->rowAt(0) + 1;  // grid row at the top
    const int v = ps_grid->viewport()->height() / defaultRowHeight;
    // The panel stays only while its row lies between the top row and top + v - 9. With a 600
    // pixel viewport and 20 pixel rows v is 30, so with row 5 at the top, rows 5 to 26 stay open
    // and row 27 closes.
    if (currentRow.row < top || currentRow.row > top + v - 9) {
        CloseDetails();
        return;
    }
    if (ps_grid->currentIndex().row() + 1 == currentRow.row)
        rowDetails->move(0, ps_grid->rowViewportPosition(currentRow.row - 1) + defaultRowHeight);
}

// Asks the server for the opened job's notes and appends them to notesList. The timer is stopped
// first, so one start gives one run unless the link is busy.
void TFPricingSummaryPardo2::loadNotesTimerTimer()
{
    loadNotesTimer->stop();
    if (!OpenedJob())
        return;
    TFQivP *link = FPSNotesQivP.get();
    if (link->busy) {
        loadNotesTimer->setInterval(50);
        loadNotesTimer->start();
        return;
    }
    const int book = currentRow.book, bday = currentRow.bday;
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link->xml.document_element().append_child("listnotes");
    SetAttrInt(e, "book", book);
    SetAttrInt(e, "bday", bday);
    if (!link->MessageQiv(QStringLiteral("despatch"), 1, 1, 100))
        return;
    // The row may have closed or moved on while the list came.
    if (!OpenedJob() || currentRow.book != book || currentRow.bday != bday)
        return;
    pugi::xml_node section;
    for (pugi::xml_node c = link->xml.document_element().first_child(); c && !section; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            section = c;
    for (pugi::xml_node n = section.first_child(); n && notesList->isVisible(); n = n.next_sibling()) {
        if (n.type() != pugi::node_element || QString::fromUtf8(n.name()).compare(QLatin1String("note"), Qt::CaseInsensitive))
            continue;
        const QString code = GetAttrText(n, "code"), optr = GetAttrText(n, "optr");
        if (!SummaryNoteListed(code, optr))
            continue;
        const TDateTime stamp = GetAttrDateTime(n, "stamp");
        auto *item = new QTreeWidgetItem(notesList);
        item->setText(1, stamp > 0 ? ToQDateTime(stamp).toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString());
        item->setText(2, optr);
        item->setText(3, GetNodeText(n));
    }
}

void TFPricingSummaryPardo2::editTimeBtnClick()
{
    const TListJob *job = OpenedJob();
    if (!job)
        return;
    const int book = job->book, bday = job->bday;
    // The warning and the dialog can let the list change under them, so from here on only the copy
    // and the saved key are used.
    auto copy = CopyOf(*job);
    if (copy->stops.size() > 2 &&
        MessageDialog(MsgKind::Warning, QStringLiteral("This is a multi-leg job, the set times screen will only effect the first leg"),
                      MsgButtons::OkCancel) != MsgResult::Ok)
        return;
    TDateTime from = copy->time_ap;
    // With stops the end time is the last stop's time_ld; time_c serves only a job without any.
    TDateTime to = copy->stops.empty() ? copy->time_c : copy->stops.back()->time_ld;
    ScreenServices.ShowSetTime(copy.get(), from, to, false);
    if (ClosedView())
        reloadClosedJob(book, bday);
    else
        ShowJobInMain(book, bday);
}

void TFPricingSummaryPardo2::btneditjobClick()
{
    const TListJob *job = OpenedJob();
    if (!job)
        return;
    const int book = job->book, bday = job->bday;
    const bool closed = ClosedView();
    auto copy = CopyOf(*job);
    btneditjob->setEnabled(false);
    ScreenServices.ModifyListJob(copy.get(), closed, closed);
    if (closed)
        reloadClosedJob(book, bday);
    btneditjob->setEnabled(true);
}

// The driver pay of the opened job shared with other drivers; the dialog
// works on a copy of the row, which a push may replace meanwhile.
void TFPricingSummaryPardo2::quickSplitBtnClick()
{
    const TListJob *job = OpenedJob();
    if (!job)
        return;
    auto copy = CopyOf(*job);
    // Turns null if the window is destroyed while the dialog is open; the button would then be
    // gone too.
    QPointer<TFPricingSummaryPardo2> self(this);
    quickSplitBtn->setEnabled(false);
    ScreenServices.ShowDriverQuickSplit(copy.get());
    if (self)
        quickSplitBtn->setEnabled(true);
}

void TFPricingSummaryPardo2::notesBtnClick()
{
    const TListJob *job = OpenedJob();
    if (!job)
        return;
    const int book = job->book, bday = job->bday;
    if (book == 0) {
        ShowErrorMessage(QStringLiteral("No job selected"));
        return;
    }
    const QString client = job->client;
    std::unique_ptr<TNote> note = CommandServices.AddJobNote(book, client, QString());
    if (!note)
        return;
    if (!FQivP || !FQivP->AddQivPNote(book, bday, note.get()))
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to create note"), NoteRefusalOf(FQivP)));
}

void TFPricingSummaryPardo2::btncloseJobClick()
{
    const TListJob *job = OpenedJob();
    if (!job || ClosedView())
        return;
    auto copy = CopyOf(*job);
    // Emptied first, so that any text in it afterwards belongs to this call. A success leaves the
    // grid as it is; nothing is removed here.
    DCLastError.clear();
    const auto done = DCComplete(copy.get());
    if (!done)
        ShowErrorMessage(RefusalText(QStringLiteral("Job %1 was not closed.").arg(copy->book), CompleteFailure(done)));
}

// Returns false without a message when no job is open; otherwise the file goes to the opened job,
// named by its book and day.
bool TFPricingSummaryPardo2::UploadFile(const QString &filename)
{
    const TListJob *job = OpenedJob();
    if (!job)
        return false;
    TSignatureUpload sig;
    sig.remoteId = QString::number(job->book);
    sig.remoteDay = DayNumberToDate(job->bday);
    sig.stop = 1;
    sig.realstopno = -1;
    return UploadFileOrSayWhy(sig, filename);
}

void TFPricingSummaryPardo2::uploadbtnClick()
{
    uploadbtn->setEnabled(false);
    scanbtn->setEnabled(false);
    QString file;
    if (PromptOpenFile(QStringLiteral("Upload a document"), file, QString(),
                       QStringLiteral("Documents (*.jpg *.jpeg *.pdf *.gif);;All files (*)")) &&
        UploadFile(file))
        ShowInformationMessage(QStringLiteral("File uploaded successfully"));
    uploadbtn->setEnabled(true);
    // Follows m_scanner instead of plain true, so the button does not come on where m_scanner is
    // unset.
    scanbtn->setEnabled(m_scanner);
}

void TFPricingSummaryPardo2::scanbtnClick()
{
    uploadbtn->setEnabled(false);
    scanbtn->setEnabled(false);
    QString why;
    const QList<TScanDevice> devices = ScannerDevices(&why);
    QString device;
    if (devices.isEmpty()) {
        ShowErrorMessage(QStringLiteral("There was an error in the scanning process"));
    } else if (ChooseScanner(devices, device)) {
        QString filename;
        QImage page;
        QString scanWhy;
        if (ScanPage(device, page, this, &scanWhy)) {
            filename = SaveScanAsTempJpeg(page);
        } else if (scanWhy.contains(QLatin1String("open"), Qt::CaseInsensitive)) {
            ShowErrorMessage(QStringLiteral("There was an error in the scanning process"));
            uploadbtn->setEnabled(true);
            scanbtn->setEnabled(m_scanner);
            return;
        }
        UploadFile(filename);
        // The temporary file is removed whether or not the upload worked, but not before
        // UploadFile has returned.
        if (!filename.isEmpty())
            QFile::remove(filename);
    }
    uploadbtn->setEnabled(true);
    scanbtn->setEnabled(m_scanner);
}
