// The manifest builder's first open on the demo site: the window shows at
// once with what the open reads (the manifests, the first rows) and paints
// once the memory of its picture has been written in the turns after, rather
// than writing it all in the paint of the open's turn.
#include "ManifestBuilderFixture.h"

#include "screens/common/FirstPaint.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Counts the builder's own paints from the moment it is made, and those that
// came while its first paint was still held.
struct TBuilderPaints : QObject {
    TBuilderPaints() { qApp->installEventFilter(this); }
    ~TBuilderPaints() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType() && o == TFManifestBuilder::Instance()) {
            ++paints;
            if (FirstPaintHeld(static_cast<QWidget *>(o)))
                ++whileHeld;
        }
        return false;
    }
    int paints = 0;
    int whileHeld = 0;
};

// The writers stopped for as long as it lives.
struct TWritingStopped {
    TWritingStopped() { StopFirstPaintWriting(true); }
    ~TWritingStopped() { StopFirstPaintWriting(false); }
};

TEST_F(ManifestBuilderServerTest, TheFirstOpenShowsAtOnceAndPaintsOnceItsPictureIsWritten)
{
    // The writing at both ends of its pace: stopped until the test lets it
    // go (pages so dear that the open and its fill end first), and at the
    // machine's own (pages so cheap that it ends within the open's waits for
    // the server).
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "the writing stopped until let go" : "the writing at the machine's pace");
        TBuilderPaints seen;
        std::optional<TWritingStopped> stop;
        if (stopped)
            stop.emplace();
        ScreenServices.ShowManifestBuilder();
        TFManifestBuilder *w = TFManifestBuilder::Instance();
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible()) << "shown at once";
        EXPECT_GE(w->ComboBox1->findData(5320), 0) << "the manifests are read in the open";
        if (stopped) {
            EXPECT_TRUE(FirstPaintHeld(w)) << "the first paint waits for its picture's memory";
            // The turns of the whole fill pass, and a repaint is asked: the
            // window still paints nothing.
            ASSERT_TRUE(WaitFor([&] { return !w->lists.Filling() && !w->UTotalStops->text().isEmpty(); }));
            w->update();
            QCoreApplication::processEvents();
            EXPECT_TRUE(FirstPaintHeld(w));
            EXPECT_EQ(seen.paints, 0) << "no paint before its picture is written";
            stop.reset();
        }
        ASSERT_TRUE(WaitFor([&] { return !FirstPaintHeld(w); }));
        EXPECT_TRUE(WaitFor([&] { return seen.paints > 0; })) << "painted once let go";
        EXPECT_EQ(seen.whileHeld, 0) << "no paint before its picture is written";
        EXPECT_TRUE(w->updatesEnabled());
        // Opened again while open: brought to the front as it is.
        ScreenServices.ShowManifestBuilder();
        EXPECT_EQ(TFManifestBuilder::Instance(), w);
        EXPECT_FALSE(FirstPaintHeld(w));
        QPointer<TFManifestBuilder> closed = w;
        w->close();
        ASSERT_TRUE(WaitFor([&] { return closed.isNull(); }));
    }
}

} // namespace
