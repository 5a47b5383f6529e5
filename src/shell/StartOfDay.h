#pragma once
// The start-of-day loading that runs when the log-in window closes with OK:
// companies, service area names and every company's suburbs, the reference
// tables, the site settings, the driver roster, the server's configuration
// values, the distance grid and the job-count settings, in a fixed order with
// a progress step before each group.
#include <QString>

#include <functional>

// What the loading reports while it runs: `step` appends ".." to the status
// text and lets the window repaint; `text` replaces the status text.
struct TStartOfDayProgress {
    std::function<void()> step;
    std::function<void(const QString &)> text;
};

// Company codes and names ("qivpsmallfiles" `company`); false without a reply.
bool LoadCompanies();
// Service area names ("qivpsmallfiles" `servarea`); false without a reply.
bool LoadServiceAreaNames();
// Every company's suburbs (company 0 alone when CompanyCount is 0); one
// progress step after each company's reply.
void LoadSuburbs(const TStartOfDayProgress &progress);
void LoadCompanySuburbs(int company, const TStartOfDayProgress &progress);
// The ten server configuration values, in order, with what is derived from them.
void LoadConfigurationValues();

// The whole loading after "Initialising .". False when the driver roster did
// not load: nothing after it has run then.
bool RunStartOfDay(const TStartOfDayProgress &progress);
