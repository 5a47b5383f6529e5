#include "platform/Scanner.h"

#include "platform/InputPrompt.h"
#include "platform/LoopWait.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryFile>
#include <QProgressDialog>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QElapsedTimer>

#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// SANE's drivers are written for a session that ends their life: at sane_exit
// the dll backend unloads them, and some (tamarack) free their device list
// there without forgetting it, freeing it again at the next listing if they
// stayed loaded. So a session normally ends with sane_exit and the next one
// loads its drivers afresh. A driver thread that outlived its page (a driver
// that did not end its reader at sane_close) must not have its driver
// unloaded under it, nor that driver started again: SANE then stays
// initialised, with its drivers loaded, until the program ends. Read and set
// only while a session holds SaneLock.
bool gSaneKeptOpen = false;

// The name of the thread that scans a page. A driver's own threads start
// with the name of the thread that created them, which is how the scan finds
// the threads a driver started for its page.
constexpr char ScanThreadName[] = "despatch-scan";

// Threads of this process named `name`, other than the calling one.
std::set<pid_t> ThreadsNamed(const char *name)
{
    std::set<pid_t> out;
    const pid_t self = gettid();
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent *e = readdir(dir)) {
        const pid_t tid = pid_t(std::atoi(e->d_name));
        if (tid <= 0 || tid == self)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", int(tid));
        if (FILE *f = std::fopen(path, "re")) {
            char comm[32] = {};
            if (std::fgets(comm, sizeof comm, f)) {
                comm[std::strcspn(comm, "\n")] = '\0';
                if (std::strcmp(comm, name) == 0)
                    out.insert(tid);
            }
            std::fclose(f);
        }
    }
    closedir(dir);
    return out;
}

enum class ThreadState { Gone, Waiting, Busy };

// Whether the thread has ended, waits in the kernel for I/O or time (running
// no code of its own, so holding none of the C library's locks), or is busy:
// running, or waiting for a lock (which it may take next).
ThreadState StateOf(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
    FILE *f = std::fopen(path, "re");
    if (!f)
        return ThreadState::Gone;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read)
        return ThreadState::Gone;
    // "tid (name) state ...": the name may hold blanks and brackets
    const char *close = std::strrchr(line, ')');
    if (!close || close[1] != ' ')
        return ThreadState::Busy;
    const char state = close[2];
    if (state == 'Z' || state == 'X' || state == 'x')
        return ThreadState::Gone;
    if (state != 'S' && state != 'D')
        return ThreadState::Busy;
    // the call it waits in: the first number, or "running"
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", int(tid));
    f = std::fopen(path, "re");
    if (!f)
        return ThreadState::Gone;
    long call = -1;
    const bool known = std::fscanf(f, "%ld", &call) == 1;
    std::fclose(f);
    if (!known || call < 0 || call == SYS_futex)
        return ThreadState::Busy;
    return ThreadState::Waiting;
}

// SANE is one library state per process: one session at a time, whichever
// thread opens it (a look-up for scanners runs on a worker thread while the
// despatcher may scan). Held recursively, as a session opened within another
// on the same thread always was. Never destroyed: a look-up may still run
// while the program ends. gSaneKeptOpen is read and set under it.
std::recursive_mutex &SaneLock()
{
    static auto *lock = new std::recursive_mutex;
    return *lock;
}

// sane_init for the life of the object (or the program's, once kept open).
class TSaneSession {
public:
    TSaneSession() : hold_(SaneLock())
    {
        if (gSaneKeptOpen) {
            status_ = SANE_STATUS_GOOD;
            return;
        }
        SANE_Int version = 0;
        status_ = sane_init(&version, nullptr);
    }
    ~TSaneSession()
    {
        if (ok() && !gSaneKeptOpen)
            sane_exit();
    }
    // SANE stays initialised past this session, to the program's end.
    void KeepOpen()
    {
        if (ok())
            gSaneKeptOpen = true;
    }
    TSaneSession(const TSaneSession &) = delete;
    TSaneSession &operator=(const TSaneSession &) = delete;
    bool ok() const { return status_ == SANE_STATUS_GOOD; }
    QString error() const { return QString::fromLatin1(sane_strstatus(status_)); }

private:
    std::lock_guard<std::recursive_mutex> hold_;
    SANE_Status status_;
};

QString StatusText(SANE_Status s)
{
    return QString::fromLatin1(sane_strstatus(s));
}

QString Text(SANE_String_Const s)
{
    return s ? QString::fromUtf8(s) : QString();
}

bool Usable(const SANE_Option_Descriptor *d)
{
    return d && d->name && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

int OptionCount(SANE_Handle h)
{
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return 0;
    return count;
}

// Colour mode where the device lists it.
void SetColourMode(SANE_Handle h)
{
    const int n = OptionCount(h);
    for (int i = 1; i < n; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, i);
        if (!Usable(d) || std::strcmp(d->name, SANE_NAME_SCAN_MODE) != 0 || d->type != SANE_TYPE_STRING ||
            d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
            continue;
        for (const SANE_String_Const *s = d->constraint.string_list; s && *s; ++s) {
            if (QString::fromUtf8(*s).compare(QLatin1String(SANE_VALUE_SCAN_MODE_COLOR), Qt::CaseInsensitive) != 0)
                continue;
            QByteArray value(qMax<int>(d->size, int(std::strlen(*s)) + 1), '\0');
            std::memcpy(value.data(), *s, std::strlen(*s));
            sane_control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
            return;
        }
    }
}

// 150 dpi where the device offers it.
void SetResolution(SANE_Handle h)
{
    constexpr int dpi = 150;
    const int n = OptionCount(h);
    for (int i = 1; i < n; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(h, i);
        if (!Usable(d) || std::strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) != 0 ||
            (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size != sizeof(SANE_Word))
            continue;
        const bool fixed = d->type == SANE_TYPE_FIXED;
        const SANE_Word want = fixed ? SANE_FIX(dpi) : dpi;
        bool offered = false;
        switch (d->constraint_type) {
        case SANE_CONSTRAINT_NONE:
            offered = true;
            break;
        case SANE_CONSTRAINT_RANGE: {
            const SANE_Range *r = d->constraint.range;
            offered = r && want >= r->min && want <= r->max && (r->quant == 0 || (want - r->min) % r->quant == 0);
            break;
        }
        case SANE_CONSTRAINT_WORD_LIST:
            for (SANE_Int k = 1; d->constraint.word_list && k <= d->constraint.word_list[0]; ++k)
                offered = offered || d->constraint.word_list[k] == want;
            break;
        default:
            break;
        }
        if (offered) {
            SANE_Word value = want;
            sane_control_option(h, i, SANE_ACTION_SET_VALUE, &value, nullptr);
        }
        return;
    }
}

// One scan on the worker thread; Cancel sets the flag the scan checks.
class TScanJob {
public:
    explicit TScanJob(const QString &device) : device_(device) {}

    void run()
    {
        pthread_setname_np(pthread_self(), ScanThreadName);
        SANE_Handle h = nullptr;
        SANE_Status st = sane_open(device_.toUtf8().constData(), &h);
        if (st != SANE_STATUS_GOOD) {
            error = StatusText(st);
            return;
        }
        if (!cancelled_) {
            SetColourMode(h);
            SetResolution(h);
            readPage(h);
            // A device may end a cancelled page as if it were complete.
            if (cancelled_ && error.isEmpty())
                error = StatusText(SANE_STATUS_CANCELLED);
        } else {
            error = StatusText(SANE_STATUS_CANCELLED);
        }
        SettleDriverThreads();
        sane_cancel(h);
        sane_close(h);
        for (pid_t tid : driverThreads)
            if (StateOf(tid) != ThreadState::Gone)
                threadsLeft_ = true;
    }

    // True when a thread the driver started for the page was still there
    // after the device was closed.
    bool threadsLeft() const { return threadsLeft_; }

    // Only the flag: the scan's own thread cancels the device at its next
    // page or read. Scanner drivers are not all safe against a second thread
    // calling in while a read runs (the test driver could hang for good).
    void cancel() { cancelled_ = true; }

    int percent() const { return percent_; }

    QList<TScanFrame> frames;
    QString error;

private:
    // Some drivers end a page by cancelling their reader thread
    // asynchronously (SANE's test driver does): cancelled while it allocates
    // or frees memory, the reader dies holding the allocator's lock and the
    // driver's wait for it never ends. So before a call that may end the page
    // (sane_cancel, or the read after the page's last byte) the scan waits
    // until each thread the driver started for the page has ended or waits
    // in the kernel for I/O or time; one still busy after a few seconds is
    // cancelled all the same, as SANE allows.
    void SettleDriverThreads()
    {
        QElapsedTimer waited;
        waited.start();
        for (auto it = driverThreads.begin(); it != driverThreads.end();) {
            switch (StateOf(*it)) {
            case ThreadState::Gone:
                it = driverThreads.erase(it);
                break;
            case ThreadState::Waiting:
                ++it;
                break;
            case ThreadState::Busy:
                if (waited.elapsed() > SettleLimitMs)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                break;
            }
        }
    }

    // Notes the threads the driver started in sane_start.
    SANE_Status StartPage(SANE_Handle h)
    {
        const std::set<pid_t> before = ThreadsNamed(ScanThreadName);
        const SANE_Status st = sane_start(h);
        for (pid_t tid : ThreadsNamed(ScanThreadName))
            if (!before.count(tid))
                driverThreads.insert(tid);
        return st;
    }

    static constexpr int SettleLimitMs = 5000;
    std::set<pid_t> driverThreads;
    bool threadsLeft_ = false;

    void readPage(SANE_Handle h)
    {
        for (;;) {
            // Cancel is checked before each page and each read.
            if (cancelled_) {
                error = StatusText(SANE_STATUS_CANCELLED);
                return;
            }
            SANE_Status st = StartPage(h);
            if (st != SANE_STATUS_GOOD) {
                error = StatusText(st);
                return;
            }
            SANE_Parameters p;
            st = sane_get_parameters(h, &p);
            if (st != SANE_STATUS_GOOD) {
                error = StatusText(st);
                return;
            }
            TScanFrame f;
            switch (p.format) {
            case SANE_FRAME_GRAY: f.format = TScanFrame::Gray; break;
            case SANE_FRAME_RGB: f.format = TScanFrame::Rgb; break;
            case SANE_FRAME_RED: f.format = TScanFrame::Red; break;
            case SANE_FRAME_GREEN: f.format = TScanFrame::Green; break;
            case SANE_FRAME_BLUE: f.format = TScanFrame::Blue; break;
            default:
                error = QStringLiteral("Unknown frame format");
                return;
            }
            f.depth = p.depth;
            f.pixelsPerLine = p.pixels_per_line;
            f.bytesPerLine = p.bytes_per_line;
            f.lines = p.lines;
            const qint64 expected = p.lines > 0 ? qint64(p.lines) * p.bytes_per_line : 0;
            QByteArray buffer(32768, '\0');
            for (;;) {
                if (cancelled_) {
                    error = StatusText(SANE_STATUS_CANCELLED);
                    return;
                }
                // the page's data is all here: the next read ends it
                if (expected > 0 && f.data.size() >= expected)
                    SettleDriverThreads();
                SANE_Int got = 0;
                st = sane_read(h, reinterpret_cast<SANE_Byte *>(buffer.data()), SANE_Int(buffer.size()), &got);
                if (st == SANE_STATUS_EOF)
                    break;
                if (st != SANE_STATUS_GOOD) {
                    error = StatusText(st);
                    return;
                }
                f.data.append(buffer.constData(), got);
                if (expected > 0)
                    percent_ = int(qMin<qint64>(99, f.data.size() * 100 / expected));
            }
            frames << f;
            if (p.last_frame)
                return;
        }
    }

    QString device_;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> percent_{0};
};

int Sample(const TScanFrame &f, const uchar *line, int index)
{
    switch (f.depth) {
    case 1: {
        const bool bit = (line[index / 8] >> (7 - index % 8)) & 1;
        // A grey bit of 1 is black; a colour bit of 1 is the full channel.
        return f.format == TScanFrame::Gray ? (bit ? 0 : 255) : (bit ? 255 : 0);
    }
    case 16: {
        quint16 v = 0;
        std::memcpy(&v, line + 2 * index, 2);
        return v >> 8;
    }
    default:
        return line[index];
    }
}

} // namespace

QString TScanDevice::label() const
{
    const QString maker = (vendor + QLatin1Char(' ') + model).trimmed();
    return maker.isEmpty() ? name : maker + QStringLiteral(" (") + name + QLatin1Char(')');
}

QList<TScanDevice> ScannerDevices(QString *why)
{
    TSaneSession session;
    if (!session.ok()) {
        if (why)
            *why = session.error();
        return {};
    }
    const SANE_Device **list = nullptr;
    const SANE_Status st = sane_get_devices(&list, SANE_TRUE);
    QList<TScanDevice> out;
    if (st != SANE_STATUS_GOOD) {
        if (why)
            *why = StatusText(st);
        return out;
    }
    for (const SANE_Device **d = list; d && *d; ++d)
        out << TScanDevice{Text((*d)->name), Text((*d)->vendor), Text((*d)->model), Text((*d)->type)};
    if (out.isEmpty() && why)
        *why = QStringLiteral("No scanner was found");
    return out;
}

QFuture<TScannerSearch> FindScanners()
{
    auto promise = std::make_shared<QPromise<TScannerSearch>>();
    QFuture<TScannerSearch> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise] {
        TScannerSearch found;
        found.devices = ScannerDevices(&found.why);
        promise->addResult(found);
        promise->finish();
    });
    return future;
}

bool ChooseScanner(const QList<TScanDevice> &devices, QString &device)
{
    if (devices.isEmpty())
        return false;
    if (devices.size() == 1) {
        device = devices.first().name;
        return true;
    }
    QStringList labels;
    for (const TScanDevice &d : devices)
        labels << d.label();
    int index = 0;
    if (!InputChoice(QStringLiteral("Scan Image"), QStringLiteral("Scanner :"), labels, index) || index < 0 ||
        index >= devices.size())
        return false;
    device = devices.at(index).name;
    return true;
}

bool ScanPage(const QString &device, QImage &page, QWidget *parent, QString *why)
{
    TSaneSession session;
    if (!session.ok()) {
        if (why)
            *why = session.error();
        return false;
    }
    TScanJob job(device);
    QProgressDialog progress(QStringLiteral("Scanning..."), QStringLiteral("Cancel"), 0, 100, parent);
    progress.setObjectName(QStringLiteral("ScanProgress"));
    progress.setWindowTitle(QStringLiteral("Scan Image"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&job] { job.cancel(); });
    QThread *worker = QThread::create([&job] { job.run(); });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        progress.setValue(job.percent());
        // The finished signal is queued; a page that ends before the loop
        // runs must not leave the loop waiting for it.
        if (worker->isFinished())
            loop.quit();
    });
    tick.start(100);
    progress.show();
    worker->start();
    if (!worker->isFinished()) {
        const TLoopWait waiting;
        loop.exec();
    }
    worker->wait();
    delete worker;
    if (job.threadsLeft())
        session.KeepOpen();
    tick.stop();
    progress.close();
    if (!job.error.isEmpty()) {
        if (why)
            *why = job.error;
        return false;
    }
    page = ScanFramesToImage(job.frames);
    if (page.isNull()) {
        if (why)
            *why = QStringLiteral("The scanner sent no usable page");
        return false;
    }
    return true;
}

QString SaveScanAsTempJpeg(const QImage &page)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/despatch-scan-XXXXXX.jpg"));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    const bool saved = page.save(&file, "JPEG");
    file.close();
    if (saved)
        return file.fileName();
    QFile::remove(file.fileName());
    return {};
}

QImage ScanFramesToImage(const QList<TScanFrame> &frames)
{
    if (frames.isEmpty())
        return {};
    const TScanFrame &first = frames.first();
    if (first.pixelsPerLine <= 0 || first.bytesPerLine <= 0 ||
        (first.depth != 1 && first.depth != 8 && first.depth != 16))
        return {};
    const int lines = first.lines > 0 ? first.lines : int(first.data.size() / first.bytesPerLine);
    const int width = first.pixelsPerLine;
    if (lines <= 0)
        return {};
    for (const TScanFrame &f : frames)
        if (f.data.size() < qint64(lines) * f.bytesPerLine || f.pixelsPerLine != width || f.depth != first.depth)
            return {};
    if (frames.size() == 1 && first.format == TScanFrame::Gray) {
        QImage img(width, lines, QImage::Format_Grayscale8);
        for (int y = 0; y < lines; ++y) {
            const auto *line = reinterpret_cast<const uchar *>(first.data.constData()) + qint64(y) * first.bytesPerLine;
            uchar *out = img.scanLine(y);
            for (int x = 0; x < width; ++x)
                out[x] = uchar(Sample(first, line, x));
        }
        return img;
    }
    QImage img(width, lines, QImage::Format_RGB32);
    if (frames.size() == 1 && first.format == TScanFrame::Rgb) {
        for (int y = 0; y < lines; ++y) {
            const auto *line = reinterpret_cast<const uchar *>(first.data.constData()) + qint64(y) * first.bytesPerLine;
            auto *out = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < width; ++x)
                out[x] = qRgb(Sample(first, line, 3 * x), Sample(first, line, 3 * x + 1), Sample(first, line, 3 * x + 2));
        }
        return img;
    }
    // Three passes: one frame per channel.
    const TScanFrame *channel[3] = {nullptr, nullptr, nullptr};
    for (const TScanFrame &f : frames) {
        if (f.format == TScanFrame::Red)
            channel[0] = &f;
        else if (f.format == TScanFrame::Green)
            channel[1] = &f;
        else if (f.format == TScanFrame::Blue)
            channel[2] = &f;
    }
    if (!channel[0] || !channel[1] || !channel[2])
        return {};
    for (int y = 0; y < lines; ++y) {
        auto *out = reinterpret_cast<QRgb *>(img.scanLine(y));
        const uchar *l[3];
        for (int c = 0; c < 3; ++c)
            l[c] = reinterpret_cast<const uchar *>(channel[c]->data.constData()) + qint64(y) * channel[c]->bytesPerLine;
        for (int x = 0; x < width; ++x)
            out[x] = qRgb(Sample(*channel[0], l[0], x), Sample(*channel[1], l[1], x), Sample(*channel[2], l[2], x));
    }
    return img;
}
