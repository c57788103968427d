// How the application object keeps modal windows above the stay-on-top windows, read from the
// flags the platform's windows are given: which windows are out of the topmost band, and when.
// (What a window manager and the system make of it: tests/wm, ModalStackingWinTest.)
#include <QDialog>
#include <QTest>
#include <QWindow>
#include <memory>

#include <gtest/gtest.h>

#include "FormLog.h"
#include "SystemModal.h"

namespace {

// Whether the platform's window of `widget` is in the topmost band now.
bool InBand(const QWidget& widget) {
    return widget.windowHandle() != nullptr &&
           widget.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

std::unique_ptr<QDialog> Modal() {
    auto dialog = std::make_unique<QDialog>();
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

class ModalStackingTest : public testing::Test {
protected:
    void SetUp() override {
        log.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
        ASSERT_TRUE(InBand(log));
    }

    TfrmLog log;
};

} // namespace

TEST_F(ModalStackingTest, TheLogWindowIsOutOfTheBandUntilTheLastModalWindowHasGone) {
    QDialog plain; // not modal: it changes nothing
    plain.show();
    EXPECT_TRUE(InBand(log));

    const auto outer = Modal();
    outer->show();
    EXPECT_FALSE(InBand(log));
    // The window keeps what it asked for.
    EXPECT_TRUE(log.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const auto inner = Modal();
    inner->show();
    outer->hide();
    EXPECT_FALSE(InBand(log)) << "a modal window is still up";
    inner->hide();
    EXPECT_TRUE(InBand(log));

    // A modal window destroyed while it is up takes its turn with it.
    auto doomed = Modal();
    doomed->show();
    EXPECT_FALSE(InBand(log));
    doomed.reset();
    EXPECT_TRUE(InBand(log));
}

TEST_F(ModalStackingTest, AStayOnTopWindowShownWhileAModalWindowIsUpComesUpOutOfTheBand) {
    log.hide();
    const auto modal = Modal();
    modal->show();
    log.show();
    EXPECT_FALSE(InBand(log));
    modal->hide();
    EXPECT_TRUE(InBand(log));
}

TEST_F(ModalStackingTest, TheSystemsQuestionsCountAsModalWindows) {
    {
        const SystemModalScope asking;
        EXPECT_FALSE(InBand(log));
        {
            const SystemModalScope again;
            const auto modal = Modal();
            modal->show();
            modal->hide();
            EXPECT_FALSE(InBand(log)) << "the system's question is still up";
        }
        EXPECT_FALSE(InBand(log));
    }
    EXPECT_TRUE(InBand(log));
}
