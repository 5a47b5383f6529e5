#pragma once
// A step of the tests that drive a set-time dialog, a job's or a manifest's
// docket: waiting for the server's prices.
#include "GuiWait.h"

#include "screens/settime/SetTimeDialog.h"

#include <gtest/gtest.h>

// Waits until the dialog has no repricing running or queued.
inline void WaitForPrices(SetTimeDialog &d)
{
    EXPECT_TRUE(WaitFor([&] { return !d.model().runningPrice && !d.priceQueued(); }));
}
