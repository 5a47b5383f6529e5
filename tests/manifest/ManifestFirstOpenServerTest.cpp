// The manifest builder's first open on the demo site: the window shows at
// once with what the open reads (the manifests, the first rows) and paints
// once the memory of its picture has been written in the turns after, rather
// than writing it all in the paint of the open's turn.
#include "ManifestBuilderFixture.h"

#include "screens/common/FirstPaint.h"

#include <QBackingStore>

#include <gtest/gtest.h>

namespace {

TEST_F(ManifestBuilderServerTest, TheFirstOpenShowsAtOnceAndPaintsOnceItsPictureIsWritten)
{
    ScreenServices.ShowManifestBuilder();
    TFManifestBuilder *w = TFManifestBuilder::Instance();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(FirstPaintHeld(w)) << "the first paint waits for its picture's memory";
    EXPECT_GE(w->ComboBox1->findData(5320), 0) << "the manifests are read in the open";
    ASSERT_TRUE(WaitFor([&] { return !FirstPaintHeld(w); }));
    ASSERT_TRUE(WaitFor([&] { return w->backingStore() && w->backingStore()->size() == w->size(); }))
        << "painted once let go";
    EXPECT_TRUE(w->updatesEnabled());
    // Opened again while open: brought to the front as it is.
    ScreenServices.ShowManifestBuilder();
    EXPECT_EQ(TFManifestBuilder::Instance(), w);
    EXPECT_FALSE(FirstPaintHeld(w));
}

} // namespace
