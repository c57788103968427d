#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "CLog.h"
#include "FormLog.h"
#include "LogLine.h"

namespace {

// A log window installed as the log's receiver, the way the main window installs it.
class FormLogTest : public testing::Test {
protected:
    void SetUp() override {
        CLog::Destroy();
        form = std::make_unique<TfrmLog>();
        CLog::Instance()->callback = TfrmLog::OnLog;
        CLog::Instance()->callbackData = form.get();
        view = form->findChild<QListView*>("ListView");
        clear = form->findChild<QPushButton*>("btnClear");
        ASSERT_NE(view, nullptr);
        ASSERT_NE(clear, nullptr);
    }
    void TearDown() override { CLog::Destroy(); }

    // Logs "line first" .. "line last" through the log facility.
    static void LogLines(int first, int last) {
        for (int i = first; i <= last; ++i) {
            CLog::Instance()->Log("line %d", i);
        }
    }

    void Show() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    int Rows() const { return view->model()->rowCount(); }

    // The message of a row as the list shows it, without the time stamp.
    std::string Row(int row) const {
        const QString text = view->model()->data(view->model()->index(row, 0)).toString();
        return testtree::LogMessage(text.toStdString());
    }

    static std::string Line(int i) { return "line " + std::to_string(i); }

    std::unique_ptr<TfrmLog> form;
    QListView* view = nullptr;
    QPushButton* clear = nullptr;
};

} // namespace

TEST_F(FormLogTest, IsAHiddenStayOnTopWindowCentredWithTheListAboveTheButtons) {
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->LogLinesLimit(), 1024);
    EXPECT_EQ(form->LineCount(), 0u);
    EXPECT_FALSE(form->LinesDirty());

    Show();
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form->windowTitle(), "Log");
    // Centred as placed before the frame was known: off by at most half the frame.
    const QPoint offCentre =
        form->frameGeometry().center() - QGuiApplication::primaryScreen()->geometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 20) << offCentre.x() << "," << offCentre.y();

    EXPECT_EQ(view->font().family(), "Courier New");
    EXPECT_TRUE(view->uniformItemSizes());
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(view->palette().color(QPalette::Base), form->palette().color(QPalette::Window));
    EXPECT_EQ(clear->text(), "Clear");

    // Resizing stops at the minimum width and keeps the list filling the room above the
    // panel with the button, which stays at the bottom.
    const QWidget* panel = clear->parentWidget();
    ASSERT_NE(panel, form.get());
    for (const QSize size : {QSize(400, 500), QSize(900, 200)}) {
        form->resize(size);
        SCOPED_TRACE(std::to_string(form->width()) + "x" + std::to_string(form->height()));
        EXPECT_EQ(form->width(), std::max(size.width(), form->minimumWidth()));
        EXPECT_EQ(form->height(), size.height());
        EXPECT_EQ(view->geometry(), QRect(0, 0, form->width(), panel->y()));
        EXPECT_EQ(panel->geometry().bottom(), form->height() - 1);
        EXPECT_EQ(panel->width(), form->width());
        EXPECT_TRUE(panel->geometry().contains(clear->geometry().translated(panel->pos())));
    }
    EXPECT_GT(form->minimumWidth(), 400);
}

struct LimitCase {
    int limit;
    int logged;
    int kept; // the last `kept` lines logged
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << "limit " << c.limit << ", " << c.logged << " logged, " << c.kept << " kept";
}

class FormLogLimitTest : public FormLogTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(FormLogLimitTest, KeepsTheNewestLinesOldestFirst) {
    const LimitCase c = GetParam();
    form->SetLogLinesLimit(c.limit);
    Show();
    LogLines(1, c.logged);
    ASSERT_EQ(form->LineCount(), static_cast<size_t>(c.kept));
    form->tmrUpdateTimer();

    ASSERT_EQ(Rows(), c.kept);
    if (c.kept > 0) {
        const int first = c.logged - c.kept + 1;
        EXPECT_EQ(Row(0), Line(first));
        EXPECT_EQ(Row(1), Line(first + 1));
        EXPECT_EQ(Row(c.kept - 1), Line(c.logged));
    }
    EXPECT_FALSE(view->model()->data(view->model()->index(c.kept, 0)).isValid());
}

INSTANTIATE_TEST_SUITE_P(Limits, FormLogLimitTest,
                         testing::Values(LimitCase{2, 3, 2},        // N + 1 lines with limit N
                                         LimitCase{100, 101, 100},  //
                                         LimitCase{100, 50, 50},    // below the limit
                                         LimitCase{0, 5, 0},        // keeps nothing
                                         LimitCase{-1, 1025, 1024}, // negative acts as 1024
                                         LimitCase{-500, 1030, 1024}),
                         [](const testing::TestParamInfo<LimitCase>& info) {
                             const LimitCase& c = info.param;
                             return (c.limit < 0 ? "minus" + std::to_string(-c.limit)
                                                 : std::to_string(c.limit)) +
                                    "_logged" + std::to_string(c.logged);
                         });

TEST_F(FormLogTest, ListShowsTheRowsOfTheBufferFromTheTopWithoutScrollingOnItsOwn) {
    form->SetLogLinesLimit(100);
    Show();
    CLog::Instance()->Log("File %s deleted", "/home/u/proj/Fläche.obj");
    LogLines(2, 200);
    form->tmrUpdateTimer();
    QApplication::processEvents();

    // Drawn rows come from the buffer: the top row is the oldest line held.
    const QModelIndex top = view->indexAt(QPoint(4, 2));
    ASSERT_TRUE(top.isValid());
    EXPECT_EQ(top.row(), 0);
    EXPECT_EQ(testtree::LogMessage(top.data().toString().toStdString()), Line(101));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    const QModelIndex last = view->model()->index(99, 0);
    EXPECT_GT(view->visualRect(last).top(), view->viewport()->height());

    // A full buffer: the next line moves every row up by one; the count stays.
    LogLines(201, 201);
    form->tmrUpdateTimer();
    QApplication::processEvents();
    EXPECT_EQ(Rows(), 100);
    EXPECT_EQ(Row(view->indexAt(QPoint(4, 2)).row()), Line(102));
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(FormLogTest, TextIsDecodedFromTheLocalEncoding) {
    Show();
    CLog::Instance()->Log("File %s deleted", "/home/u/proj/Fläche.obj");
    form->tmrUpdateTimer();
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(QString::fromStdString(Row(0)),
              QString::fromLocal8Bit("File /home/u/proj/Fläche.obj deleted"));
}

// A line longer than the list is wide is cut at its edge; the row's tool tip shows all of it.
TEST_F(FormLogTest, ARowsToolTipIsTheWholeLine) {
    Show();
    const std::string longMessage = "File /" + std::string(400, 'x') + "/end.obj deleted";
    CLog::Instance()->Log("%s", longMessage.c_str());
    form->tmrUpdateTimer();
    ASSERT_EQ(Rows(), 1);
    const QRect row = view->visualRect(view->model()->index(0, 0));
    ASSERT_LT(view->viewport()->width(),
              view->fontMetrics().horizontalAdvance(QString::fromStdString(longMessage)));
    QHelpEvent help(QEvent::ToolTip, row.center(), view->viewport()->mapToGlobal(row.center()));
    QCoreApplication::sendEvent(view->viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(testtree::LogMessage(QToolTip::text().toStdString()), longMessage);
    EXPECT_EQ(QToolTip::text(), view->model()->index(0, 0).data().toString());
    QToolTip::hideText();
}

// The tool tip comes on hover also while another window of the program is active (the main
// window, say, while a clean runs): the pointer rests on a row, and Qt's own timer shows it.
TEST_F(FormLogTest, AHoverShowsTheToolTipWhileAnotherWindowIsActive) {
    Show();
    const std::string longMessage = "File /" + std::string(150, 'y') + "/end.obj deleted";
    CLog::Instance()->Log("%s", longMessage.c_str());
    form->tmrUpdateTimer();
    QWidget other;
    other.setGeometry(900, 0, 50, 50);
    other.show();
    QApplication::setActiveWindow(&other);
    // The activation's own events (a leave among them, which would cancel a pending tool tip)
    // are handled before the pointer moves: every one queued by now is delivered.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_FALSE(form->isActiveWindow());

    // A line that the list cuts at its edge.
    ASSERT_LT(view->viewport()->width(),
              view->fontMetrics().horizontalAdvance(QString::fromStdString(longMessage)));
    // A move of the pointer as the window system reports it (QTest's own moves only the cursor,
    // which the offscreen platform reports to no widget).
    QWidget* viewport = view->viewport();
    const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&move);
    QApplication::instance()->notify(viewport, &move);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000))
        << "no tool tip within 5 s";
    EXPECT_EQ(testtree::LogMessage(QToolTip::text().toStdString()), longMessage);
    QToolTip::hideText();
}

// Ctrl+C puts the selected lines, whole and oldest first, on the clipboard; without a
// selection, the current line.
TEST_F(FormLogTest, CtrlCCopiesTheSelectedLinesWhole) {
    Show();
    const std::string longMessage = "File /" + std::string(400, 'z') + "/end.obj deleted";
    CLog::Instance()->Log("%s", longMessage.c_str());
    LogLines(2, 3);
    form->tmrUpdateTimer();
    ASSERT_EQ(Rows(), 3);
    auto index = [this](int row) { return view->model()->index(row, 0); };
    view->setFocus(Qt::TabFocusReason);
    view->selectionModel()->select(index(2), QItemSelectionModel::Select);
    view->selectionModel()->select(index(0), QItemSelectionModel::Select);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(copied.size(), 2) << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(testtree::LogMessage(copied[0].toStdString()), longMessage);
    EXPECT_EQ(copied[0], index(0).data().toString());
    EXPECT_EQ(testtree::LogMessage(copied[1].toStdString()), Line(3));

    view->selectionModel()->clearSelection();
    view->selectionModel()->setCurrentIndex(index(1), QItemSelectionModel::NoUpdate);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(testtree::LogMessage(QGuiApplication::clipboard()->text().toStdString()), Line(2));
}

TEST_F(FormLogTest, CountChangesOnlyAtATickOfAVisibleWindow) {
    LogLines(1, 5);
    form->tmrUpdateTimer(); // hidden: nothing happens
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(form->LinesDirty());

    Show();
    EXPECT_EQ(Rows(), 0);
    form->tmrUpdateTimer();
    EXPECT_EQ(Rows(), 5);
    EXPECT_FALSE(form->LinesDirty());

    LogLines(6, 8);
    EXPECT_EQ(Rows(), 5);
    form->tmrUpdateTimer();
    EXPECT_EQ(Rows(), 8);
    EXPECT_EQ(Row(7), Line(8));
}

TEST_F(FormLogTest, TimerBringsLinesLoggedWhileHiddenIntoTheListSoonAfterShowing) {
    const auto* timer = form->findChild<QTimer*>("tmrUpdate");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 250);

    LogLines(1, 30);
    QTest::qWait(300); // ticks of the hidden window change nothing
    EXPECT_EQ(Rows(), 0);

    Show();
    QElapsedTimer elapsed;
    elapsed.start();
    while (Rows() != 30 && elapsed.elapsed() < 5000) {
        QTest::qWait(10);
    }
    EXPECT_EQ(Rows(), 30);
    EXPECT_LT(elapsed.elapsed(), 1000); // one tick is 250 ms; the rest is slack for loaded hosts
    EXPECT_EQ(Row(29), Line(30));
}

// A limit changed while lines are kept: the buffer keeps the lines it has (a lowered limit
// takes effect at Clear, each new line then replacing the oldest) or grows up to a raised one.
struct LimitChangeCase {
    int before;
    int loggedBefore;
    int after;
    int loggedAfter;
    int kept; // the last `kept` lines logged, until Clear
};

void PrintTo(const LimitChangeCase& c, std::ostream* os) {
    *os << "limit " << c.before << " then " << c.after << ", " << c.loggedBefore << " and "
        << c.loggedAfter << " logged, " << c.kept << " kept";
}

class FormLogLimitChangeTest : public FormLogTest,
                               public testing::WithParamInterface<LimitChangeCase> {};

TEST_P(FormLogLimitChangeTest, TakesEffectAsTheBufferAllowsAndAtClear) {
    const LimitChangeCase c = GetParam();
    form->SetLogLinesLimit(c.before);
    Show();
    LogLines(1, c.loggedBefore);
    form->SetLogLinesLimit(c.after);
    EXPECT_EQ(form->LineCount(), static_cast<size_t>(std::min(c.before, c.loggedBefore)));

    const int logged = c.loggedBefore + c.loggedAfter;
    LogLines(c.loggedBefore + 1, logged);
    form->tmrUpdateTimer();
    ASSERT_EQ(Rows(), c.kept);
    EXPECT_EQ(Row(0), Line(logged - c.kept + 1));
    EXPECT_EQ(Row(c.kept - 1), Line(logged));

    // After Clear the new limit holds whatever was kept before.
    QTest::mouseClick(clear, Qt::LeftButton);
    LogLines(2001, 2050 + c.after);
    form->tmrUpdateTimer();
    ASSERT_EQ(Rows(), c.after);
    EXPECT_EQ(Row(0), Line(2051));
    EXPECT_EQ(Row(c.after - 1), Line(2050 + c.after));
}

INSTANTIATE_TEST_SUITE_P(LimitChanges, FormLogLimitChangeTest,
                         testing::Values(LimitChangeCase{1000, 1000, 100, 10, 1000}, // lowered
                                         LimitChangeCase{10, 20, 30, 40, 30}),       // raised
                         [](const testing::TestParamInfo<LimitChangeCase>& info) {
                             return info.param.after < info.param.before ? "Lowered" : "Raised";
                         });

TEST_F(FormLogTest, ClearEmptiesTheListAtOnceAndNewLinesStartANewList) {
    Show();
    LogLines(1, 10);
    form->tmrUpdateTimer();
    LogLines(11, 12); // not yet in the list

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(form->LineCount(), 0u);
    EXPECT_TRUE(form->LinesDirty()); // Clear leaves the flag alone
    QApplication::processEvents();   // the repaint asks for no row

    LogLines(13, 15);
    form->tmrUpdateTimer();
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Row(0), Line(13));
    EXPECT_EQ(Row(2), Line(15));

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_FALSE(form->LinesDirty()); // cleared after the tick, still clear
    form->tmrUpdateTimer();
    EXPECT_EQ(Rows(), 0);
}

TEST_F(FormLogTest, ClosingAndShowingAgainLosesNoLines) {
    Show();
    LogLines(1, 5);
    form->tmrUpdateTimer();
    form->close();
    EXPECT_FALSE(form->isVisible());

    LogLines(6, 9);
    Show();
    form->tmrUpdateTimer();
    ASSERT_EQ(Rows(), 9);
    EXPECT_EQ(Row(0), Line(1));
    EXPECT_EQ(Row(8), Line(9));
}

TEST(FormLogReceiver, ADestroyedWindowIsNoLongerTheLogsReceiver) {
    auto window = std::make_unique<TfrmLog>();
    CLog::Instance()->callback = &TfrmLog::OnLog;
    CLog::Instance()->callbackData = window.get();
    CLog::Instance()->Log("held");
    EXPECT_EQ(window->LineCount(), 1u);
    window.reset();
    EXPECT_EQ(CLog::Instance()->callback, nullptr);
    CLog::Instance()->Log("after the window"); // must not reach freed memory (ASan)
    CLog::Destroy();

    // Without a log instance, destroying the window creates none.
    window = std::make_unique<TfrmLog>();
    window.reset();
    EXPECT_FALSE(CLog::Exists());
}
