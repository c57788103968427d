// Times the log window's two costs: a line logged through CLog::Log into the window's buffer (the
// window shown and installed as the receiver, no log file), and one timer tick with its repaint.
//
//   log-bench [--burst N] [--repeats N]
//
// For each line limit it logs a burst of N lines (100000 by default) and prints the lines per
// second, then, with the buffer full, the median time of one tick: one new line, the tick, and the
// paint it causes. "Log only" is the same burst with no receiver, for comparison.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CLog.h"
#include "FormLog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Counts the paints of the list and the time spent in them.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Logs count lines of the kind a clean produces.
double LogBurst(int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        CLog::Instance()->Log("File %s%d.obj deleted", "/home/u/projects/quarnel/build/src/unit",
                              i);
    }
    return Seconds(Clock::now() - start);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Run(int limit, int burst, int repeats) {
    CLog::Destroy();
    TfrmLog form;
    form.SetLogLinesLimit(limit);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "log-bench: window not exposed\n");
        std::exit(1);
    }
    auto* view = form.findChild<QListView*>("ListView");
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    CLog::Instance()->callback = TfrmLog::OnLog;
    CLog::Instance()->callbackData = &form;

    const double burstSeconds = LogBurst(burst);
    std::printf("limit %8d: burst of %d lines: %.3f s, %.0f lines/s, %zu held\n", limit, burst,
                burstSeconds, burst / burstSeconds, form.LineCount());

    // The first tick after the burst brings the count up (a relayout) and paints.
    counter.paints = 0;
    QElapsedTimer first;
    first.start();
    form.tmrUpdateTimer();
    QCoreApplication::processEvents();
    std::printf("limit %8d: first tick after the burst: %.2f ms, %d paint(s)\n", limit,
                first.nsecsElapsed() / 1e6, counter.paints);

    // Fill the buffer, then time ticks over it: one line in (one out), one tick, its paint.
    if (form.LineCount() < static_cast<size_t>(limit)) {
        const int missing = limit - static_cast<int>(form.LineCount());
        const double fillSeconds = LogBurst(missing);
        QElapsedTimer tick;
        tick.start();
        form.tmrUpdateTimer();
        QCoreApplication::processEvents();
        std::printf(
            "limit %8d: filling %d more lines: %.0f lines/s; the tick to %zu rows: %.2f ms\n",
            limit, missing, missing / fillSeconds, form.LineCount(), tick.nsecsElapsed() / 1e6);
    }
    std::vector<double> ticks;
    counter.paints = 0;
    for (int i = 0; i < repeats; ++i) {
        CLog::Instance()->Log("File %s deleted", "/home/u/projects/quarnel/build/one-more.obj");
        QElapsedTimer tick;
        tick.start();
        form.tmrUpdateTimer();
        QCoreApplication::processEvents();
        ticks.push_back(tick.nsecsElapsed() / 1e6);
    }
    std::printf("limit %8d: tick over a full buffer of %zu lines: median %.3f ms, max %.3f ms, "
                "%.2f paint(s) a tick\n",
                limit, form.LineCount(), Median(ticks),
                *std::max_element(ticks.begin(), ticks.end()),
                static_cast<double>(counter.paints) / repeats);

    // Ticks while the buffer grows: the count changes every time.
    form.btnClearClick();
    form.SetLogLinesLimit(limit);
    QCoreApplication::processEvents();
    const int perTick = std::max(1, std::min(limit, burst) / repeats);
    ticks.clear();
    for (int i = 0; i < repeats; ++i) {
        LogBurst(perTick);
        QElapsedTimer tick;
        tick.start();
        form.tmrUpdateTimer();
        QCoreApplication::processEvents();
        ticks.push_back(tick.nsecsElapsed() / 1e6);
    }
    std::printf("limit %8d: tick as the buffer grows by %d lines to %zu: median %.3f ms, max %.3f "
                "ms\n",
                limit, perTick, form.LineCount(), Median(ticks),
                *std::max_element(ticks.begin(), ticks.end()));
    CLog::Destroy();
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    int burst = 100000;
    int repeats = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--burst") == 0) {
            burst = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--repeats") == 0) {
            repeats = std::atoi(argv[i + 1]);
        }
    }
    if (burst <= 0 || repeats <= 0) {
        std::fprintf(stderr, "usage: log-bench [--burst N] [--repeats N]\n");
        return 2;
    }

    CLog::Destroy();
    LogBurst(burst); // warms up the time formatting
    const double plain = LogBurst(burst);
    std::printf("log only (no receiver): %.0f lines/s\n", burst / plain);
    for (int limit : {10000, 1000000}) {
        Run(limit, burst, repeats);
    }
    return 0;
}
