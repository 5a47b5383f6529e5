/*
 * Connects four job-modify look-ups to their ScreenServices entries by plain assignment, so
 * screens can call them through those entries; nothing is opened or loaded here.
 */
#include "screens/lookups/JobModLookups.h"

#include "commands/ScreenServices.h"
#include "screens/jobmodify/TFCubicDimentions.h"
#include "screens/jobmodify/TFJobModSetSuburb.h"
#include "screens/lookups/TFAddressSearch.h"
#include "screens/lookups/TFQivSearchCustomer.h"

void RegisterJobModLookups()
{
    ScreenServices.onPickStopSuburb = PickStopSuburb;
    ScreenServices.onSearchCustomer = SearchCustomer;
    ScreenServices.onSearchFrequentAddress = SearchFrequentAddress;
    ScreenServices.onShowCubicDimensions = ShowCubicDimensions;
}
