#pragma once

#include <QEvent>
#include <QObject>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

inline long long MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Watching a window: at its first paint, prints the milliseconds since `startNs` (a MonotonicNs()
// taken before this process was started) and ends the process there, since what comes after the
// first paint is not measured.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(long long startNs) : startNs(startNs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            std::printf("%.3f\n", static_cast<double>(MonotonicNs() - startNs) / 1e6);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    long long startNs;
};

} // namespace bench
