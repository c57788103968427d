#include "FormLog.h"

#include "AccessibleInterfaces.h"
#include "ButtonKeys.h"
#include "CLog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "Guarded.h"
#include "LogLinesModel.h"
#include "ScopedLock.h"
#include "StandInFont.h"
#include "ui_FormLog.h"

TfrmLog* frmLog = nullptr;

namespace {
constexpr int kDefaultLinesLimit = 1024;
constexpr int kUpdateIntervalMs = 250;
} // namespace

TfrmLog::TfrmLog(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), ui(std::make_unique<Ui::TfrmLog>()) {
    InstallAccessibleInterfaces();
    ButtonKeys::Install();
    ui->setupUi(this);
    // Its lines are read, never ticked or pressed.
    MarkReadOnlyLines(ui->ListView);
    // The designed fixed-pitch font, or its stand-in asked for by name where the system lacks it
    // (a fallback found by Qt can be a serif face with taller rows).
    ui->ListView->setFont(StandInFont(ui->ListView->font()));
    // Only the main window's closing ends the program, even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    model = std::make_unique<LogLinesModel>(linesMutex, lines);
    ui->ListView->setModel(model.get());
    // The list sits on the window's own colour, as a panel would.
    QPalette palette = ui->ListView->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    ui->ListView->setPalette(palette);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect placed(QPoint(), size());
        placed.moveCenter(screen->geometry().center());
        move(placed.topLeft());
    }

    // A line cut at the window's edge can still be read whole: its tool tip on hover, whichever
    // window is active, and Ctrl+C copies the selected lines.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    auto* copy = new QAction(ui->ListView);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    ui->ListView->addAction(copy);
    connect(copy, &QAction::triggered, this, Guarded(this, &TfrmLog::CopySelectedLines));

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(kUpdateIntervalMs);
    connect(tmrUpdate, &QTimer::timeout, this, Guarded(this, &TfrmLog::tmrUpdateTimer));
    connect(ui->btnClear, &QPushButton::clicked, this, Guarded(this, &TfrmLog::btnClearClick));
    tmrUpdate->start();
}

TfrmLog::~TfrmLog() {
    // The log outlives this window at shutdown; a line logged then must not reach freed memory.
    if (CLog::Exists() && CLog::Instance()->callbackData == this) {
        CLog::Instance()->callback = nullptr;
        CLog::Instance()->callbackData = nullptr;
    }
}

void TfrmLog::showEvent(QShowEvent* event) {
    // Before the window is mapped, so that it appears where it stays.
    if (!event->spontaneous()) {
        keepInsideScreen();
    }
    QWidget::showEvent(event);
}

namespace {
// What the window manager's frame adds to a window's size. Before a window is mapped its own
// frame is not known yet: then that of another framed window of the program, which the same
// window manager frames alike.
QSize FrameExtra(const QWidget& window) {
    if (window.frameGeometry() != window.geometry()) {
        return window.frameGeometry().size() - window.size();
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &window && other->isVisible() && other->frameGeometry() != other->geometry()) {
            return other->frameGeometry().size() - other->size();
        }
    }
    return {};
}
} // namespace

void TfrmLog::keepInsideScreen() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    // The designed 742 x 323 with its minimum width of 600 becomes 1484 device pixels wide at a
    // scale factor of 2: where the screen has less room the window gets narrower or lower.
    const QRect area = screen->availableGeometry();
    const QSize frameExtra = FrameExtra(*this);
    const QSize room = area.size() - frameExtra;
    setMinimumSize(minimumSize().boundedTo(room));
    resize(size().boundedTo(room));
    const QRect frame = frameGeometry();
    const QSize framed = size() + frameExtra;
    // Not std::clamp: a layout that cannot shrink that far leaves the window larger than the
    // area, and then its top-left corner stays inside.
    const int x =
        std::max(area.left(), std::min(frame.x(), area.left() + area.width() - framed.width()));
    const int y =
        std::max(area.top(), std::min(frame.y(), area.top() + area.height() - framed.height()));
    move(x, y);
}

void TfrmLog::OnLog(void* context, const char* line) {
    auto* form = static_cast<TfrmLog*>(context);
    ScopedLock<Mutex> lock(form->linesMutex);
    form->lines.push_back(line);
    form->linesDirty = true;
}

void TfrmLog::SetLogLinesLimit(int n) {
    linesLimit = n < 0 ? kDefaultLinesLimit : n;
    ScopedLock<Mutex> lock(linesMutex);
    lines.SetLimit(static_cast<std::size_t>(linesLimit));
}

void TfrmLog::tmrUpdateTimer() {
    if (!isVisible() || !linesDirty) {
        return;
    }
    ScopedLock<Mutex> lock(linesMutex);
    model->SetRowCount(static_cast<int>(lines.size()));
    // Lines may have left the front while the count stayed: every row can have changed.
    ui->ListView->viewport()->update();
    linesDirty = false;
}

void TfrmLog::btnClearClick() {
    ScopedLock<Mutex> lock(linesMutex);
    lines.Clear();
    model->SetRowCount(static_cast<int>(lines.size()));
    ui->ListView->viewport()->update();
}

void TfrmLog::CopySelectedLines() {
    QModelIndexList rows = ui->ListView->selectionModel()->selectedRows();
    if (rows.isEmpty() && ui->ListView->currentIndex().isValid()) {
        rows.append(ui->ListView->currentIndex());
    }
    std::sort(rows.begin(), rows.end());
    QStringList texts;
    for (const QModelIndex& row : rows) {
        texts.append(row.data(Qt::DisplayRole).toString());
    }
    if (!texts.isEmpty()) {
        QGuiApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
    }
}

std::size_t TfrmLog::LineCount() const {
    ScopedLock<Mutex> lock(linesMutex);
    return lines.size();
}
