// A refusal whose reason is megabytes long, as a server's error page or a
// dump can be, or holds marks stacked on its letters: the message box made
// for it, shown, and its "Show Details..." opened, on each of the reasons
// that froze the console:
//
//   0-2   300 KB word, 1 MB word, 10 MB word   one unbroken word
//   3     10 MB of words                       words and blanks, no line break
//   4     a million lines                      short lines ending in CR LF
//   5-7   2,000 and 20,000 marks on a letter,  accents stacked on one letter
//         10 MB of marks on a letter           (a 30 KB reply of "&#769;"
//                                              brings 30,000)
//   8-9   10 MB of marked words, 10 MB of      marks spread over the text:
//         words, ten marks a letter            one to three, and ten, on each
//                                              letter
//   10    10 MB of mixed directions            pointed Hebrew and vowelled
//                                              Arabic words among left-to-
//                                              right words and numbers
//   11-17 the shapes of 2, 3, 4 and 7-10 at    a 60 MB word, 60 MB of words,
//         60 MB (ten million lines for 4):     ...: the largest reason a
//                                              reply read into memory (64
//                                              MB at most) carries
//
// Each shape runs in a process of its own (the box, and apart the
// baseline), so that its peak memory is its own:
//   O   the box: MakeMessageBox, shown and painted (grabbed), then its
//       details opened and painted; milliseconds from the call to the
//       details painted (of which MakeMessageBox alone, shown apart);
//   E   then the details taken to the text's end (Ctrl+End: the whole text
//       wrapped, which the details do a slice at a time while the event
//       loop runs, or at once for the end); milliseconds after O, shown
//       apart;
//   B   the baseline, in a process that did the same first steps: the text
//       copied once with its line ends made LF (as the box does), and read
//       through once;
//   M   the peak resident memory each added over what it held with the
//       text made (the box's: its end reached too) (both first opened and closed a small box of a long text,
//       so that the toolkit's own start-up costs are paid before; every
//       block of 128 KB and more is mapped on its own and given back when
//       freed, so that the peak is what was held).
//   Goals: O <= 1000 ms, and M of the box <= 3 x M of the baseline, for
//   each shape (medians of the rounds, 3 by default).
//
// Run: build/bench/messagebox/bench_messagebox [rounds [shape ...]]
// (shapes by number, 0 to 17, as above). MESSAGEBOX_BENCH_PLANT_MS=<ms>
// adds a busy wait of that many milliseconds to each box opened, and
// MESSAGEBOX_BENCH_PLANT_MB=<MB> that many megabytes written and held: known
// costs the goal lines must read as "missed".
#include "BenchGoals.h"
#include "BenchStats.h"
#include "LatenessProbe.h"
#include "ProcessMemory.h"

#include "platform/MessageDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TShape {
    const char *name;
    qsizetype size;      // UTF-16 code units, about
    const char16_t *head;  // after "Refused: "
    const char16_t *piece; // then repeated to the size
};

const TShape kShapes[] = {
    {"300 KB word", 300 * 1024, u"", u"0123456789"},
    {"1 MB word", 1024 * 1024, u"", u"0123456789"},
    {"10 MB word", 10 * 1024 * 1024, u"", u"0123456789"},
    {"10 MB of words", 10 * 1024 * 1024, u"", u"the driver is not logged on "},
    {"a million lines", 1000000 * 6, u"", u"line\r\n"},
    // Accents stacked on one letter, each placed by the font above the one
    // before.
    {"2,000 marks on a letter", 2000, u"a", u"\u0301"},
    {"20,000 marks on a letter", 20000, u"a", u"\u0301"},
    {"10 MB of marks on a letter", 10 * 1024 * 1024, u"a", u"\u0301"},
    // Marks spread over words: one to three on each letter, and ten.
    {"10 MB of marked words", 10 * 1024 * 1024, u"",
     u"a\u0301e\u0300\u0323o\u0308\u0301\u0303 d\u0301r\u0325i\u0308v\u0303er n\u0301o\u0308t\u0323 "},
    {"10 MB of words, ten marks a letter", 10 * 1024 * 1024, u"",
     u"a\u0301\u0300\u0308\u0303\u0323\u0325\u0301\u0300\u0308\u0303b\u0301\u0300\u0308\u0303\u0323\u0325\u0301\u0300\u0308\u0303 "},
    // Right-to-left words with their points and vowel marks among
    // left-to-right words and numbers.
    {"10 MB of mixed directions", 10 * 1024 * 1024, u"",
     u"job 1042 \u05E0\u05B8\u05D4\u05B7\u05D2 \u0627\u0644\u0633\u0651\u064E\u0627\u0626\u0650\u0642 "
     u"driver 7 \u05DC\u05B9\u05D0 \u0645\u064F\u062A\u0651\u064E\u0635\u0650\u0644 "},
    // Each shape again at 60 MB: the largest reason a reply read into
    // memory (64 MB at most) carries.
    {"60 MB word", 60 * 1024 * 1024, u"", u"0123456789"},
    {"60 MB of words", 60 * 1024 * 1024, u"", u"the driver is not logged on "},
    {"ten million lines", 10000000 * 6, u"", u"line\r\n"},
    {"60 MB of marks on a letter", 60 * 1024 * 1024, u"a", u"\u0301"},
    {"60 MB of marked words", 60 * 1024 * 1024, u"",
     u"a\u0301e\u0300\u0323o\u0308\u0301\u0303 d\u0301r\u0325i\u0308v\u0303er n\u0301o\u0308t\u0323 "},
    {"60 MB of words, ten marks a letter", 60 * 1024 * 1024, u"",
     u"a\u0301\u0300\u0308\u0303\u0323\u0325\u0301\u0300\u0308\u0303b\u0301\u0300\u0308\u0303\u0323\u0325\u0301\u0300\u0308\u0303 "},
    {"60 MB of mixed directions", 60 * 1024 * 1024, u"",
     u"job 1042 \u05E0\u05B8\u05D4\u05B7\u05D2 \u0627\u0644\u0633\u0651\u064E\u0627\u0626\u0650\u0642 "
     u"driver 7 \u05DC\u05B9\u05D0 \u0645\u064F\u062A\u0651\u064E\u0635\u0650\u0644 "},
};
constexpr int kShapeCount = int(sizeof kShapes / sizeof kShapes[0]);

QString Reason(const TShape &shape)
{
    const QString piece = QString::fromUtf16(shape.piece);
    QString s = QStringLiteral("Refused: ") + QString::fromUtf16(shape.head);
    s.reserve(shape.size + piece.size() + 16);
    while (s.size() < shape.size)
        s += piece;
    return s + QStringLiteral("END");
}

// Frees what the heap can give back and makes the peak the memory held now.
bool FreeAndResetPeak()
{
    malloc_trim(0);
    return ResetPeak();
}

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

struct TOpened {
    double madeMs = 0; // MakeMessageBox
    double openMs = 0; // to the details painted
    double endMs = 0;  // then to the text's end painted
};

// Opens a box of `text` with its details, each painted, then takes the
// details to the text's end; false when the box has no details to open.
bool OpenBox(const QString &text, double plantMs, int plantMB, TOpened &opened)
{
    MessageRequest r;
    r.kind = MsgKind::Error;
    r.caption = QStringLiteral("Error");
    r.text = text;
    QElapsedTimer t;
    t.start();
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(r);
    opened.madeMs = Ms(t);
    box->show();
    QApplication::processEvents();
    box->grab();
    QAbstractButton *details = nullptr;
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::ActionRole)
            details = b;
    if (!details)
        return false;
    details->click();
    QApplication::processEvents();
    box->grab();
    if (plantMs > 0)
        BusyWait(plantMs);
    opened.openMs = Ms(t);
    QWidget *view = box->findChild<QWidget *>(QStringLiteral("messageDetailsText"));
    if (!view)
        return false;
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(view, &end);
    QApplication::processEvents();
    box->grab();
    opened.endMs = Ms(t) - opened.openMs;
    if (plantMB > 0) {
        std::vector<char> held(size_t(plantMB) * 1024 * 1024);
        std::memset(held.data(), 1, held.size());
        volatile char sink = held[held.size() / 2];
        (void)sink;
    }
    box->close();
    return true;
}

// The baseline's work: the text copied once with LF line ends, read through.
qsizetype CopyOnce(const QString &text)
{
    // In one pass (replacing each CR LF in place moves the rest of ten
    // million lines up ten million times: tens of seconds).
    QString copy(text.size(), Qt::Uninitialized);
    QChar *to = copy.data();
    for (const QChar *from = text.constData(), *end = from + text.size(); from < end; ++from, ++to) {
        *to = *from == QLatin1Char('\r') ? QLatin1Char('\n') : *from;
        if (*from == QLatin1Char('\r') && from + 1 < end && from[1] == QLatin1Char('\n'))
            ++from;
    }
    copy.truncate(to - copy.constData());
    qsizetype sum = 0;
    for (QChar c : std::as_const(copy))
        sum += c.unicode();
    return sum;
}

// One measurement in this process: "<ms> <MB above the text> <ms made>
// <ms to the end>" on stdout (the last two 0 for the baseline).
int RunOne(int shape, bool box, double plantMs, int plantMB)
{
    // Every block of 128 KB and more mapped on its own and given back when
    // freed (not the heap's growing threshold, under which a freed copy's
    // pages would be reused unseen): what is held shows in the resident size.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The toolkit's start-up paid first: a box of a long text, details open.
    QString warm;
    for (int i = 0; i < 3000; ++i)
        warm += QStringLiteral("line %1 of a reason\n").arg(i);
    TOpened opened;
    if (!OpenBox(warm, 0, 0, opened))
        return 2;
    opened = TOpened();
    const QString text = Reason(kShapes[shape]);
    if (!FreeAndResetPeak())
        return 2;
    const qint64 before = StatusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    double ms;
    if (box) {
        if (!OpenBox(text, plantMs, plantMB, opened))
            return 2;
        ms = opened.openMs;
    } else {
        if (CopyOnce(text) == 0)
            return 2;
        ms = Ms(t);
    }
    const qint64 peak = StatusKb("VmHWM:");
    if (before < 0 || peak < 0)
        return 2;
    std::printf("%.3f %.3f %.3f %.3f\n", ms, double(peak - before) / 1024.0, opened.madeMs, opened.endMs);
    return 0;
}

struct TReading {
    double ms = -1, mb = -1, made = 0, end = 0;
};

TReading Spawn(const QString &self, int shape, bool box)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, {QStringLiteral("--one"), QString::number(shape), box ? QStringLiteral("box") : QStringLiteral("copy")});
    TReading r;
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return r;
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() == 4) {
        r.ms = parts[0].toDouble();
        r.mb = parts[1].toDouble();
        r.made = parts[2].toDouble();
        r.end = parts[3].toDouble();
    }
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DESPATCH_HEADLESS", "1");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double plantMs = qEnvironmentVariableIsSet("MESSAGEBOX_BENCH_PLANT_MS")
                               ? std::clamp(qEnvironmentVariable("MESSAGEBOX_BENCH_PLANT_MS").toDouble(), 0.0, 10000.0)
                               : 0.0;
    const int plantMB = std::clamp(qEnvironmentVariableIntValue("MESSAGEBOX_BENCH_PLANT_MB"), 0, 4096);
    if (argc == 4 && std::strcmp(argv[1], "--one") == 0) {
        const int shape = std::atoi(argv[2]);
        if (shape < 0 || shape >= kShapeCount)
            return 2;
        return RunOne(shape, std::strcmp(argv[3], "box") == 0, plantMs, plantMB);
    }

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<int> shapes;
    for (int i = 2; i < argc; ++i)
        if (const int s = std::atoi(argv[i]); s >= 0 && s < kShapeCount)
            shapes.push_back(s);
    if (shapes.empty())
        for (int s = 0; s < kShapeCount; ++s)
            shapes.push_back(s);

    const QString self = QCoreApplication::applicationFilePath();
    BenchGoals goals;
    for (int s : shapes) {
        std::vector<double> boxMs, boxMB, copyMs, copyMB, madeMs, endMs;
        for (int round = 0; round < rounds; ++round) {
            const TReading b = Spawn(self, s, true), c = Spawn(self, s, false);
            if (b.ms < 0 || c.ms < 0) {
                std::fprintf(stderr, "%s: a run measured nothing\n", kShapes[s].name);
                return 2;
            }
            boxMs.push_back(b.ms);
            boxMB.push_back(b.mb);
            copyMs.push_back(c.ms);
            copyMB.push_back(c.mb);
            madeMs.push_back(b.made);
            endMs.push_back(b.end);
        }
        const double om = Median(boxMs), ob = Median(boxMB), bm = Median(copyMs), bb = Median(copyMB);
        const std::string name = kShapes[s].name;
        std::printf("%-16s box and details O %8.1f ms (made in %6.1f ms; its end E %7.1f ms after), %7.1f MB above "
                    "the text; copied once B %6.1f ms, %6.1f MB (%d rounds)\n",
                    name.c_str(), om, Median(madeMs), Median(endMs), ob, bm, bb, rounds);
        goals.atMost("box and details open, " + name + " (median)", om, 1000, "ms");
        // The baseline holds one copy: at least a megabyte is counted, so
        // that a small text's copy lost in the heap's slack is no measure of 0.
        goals.atMost("memory box / copy once, " + name + " (median)", ob / std::max(bb, 1.0), 3, "x");
    }
    return goals.print();
}
