// The four windows on a 1366 x 768 screen at a scale factor of 2 (683 x 384 device-independent
// pixels), as Qt's offscreen platform shows them with window frames. Its configuration gives the
// screen in device-independent pixels.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTest>
#include <cstdlib>

#include <gtest/gtest.h>

#include "AppWindows.h"
#include "CLog.h"
#include "FormAbout.h"
#include "FormLog.h"
#include "FormMain.h"
#include "FormSettings.h"
#include "TempTree.h"

namespace {

// Before main(), so before the application object reads it.
const bool kScaledScreen =
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" QC_SCREEN_CONFIG, 1) == 0;

class ScaledScreen : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kScaledScreen);
        ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(683, 384));
    }
    void TearDown() override {
        windows.reset();
        CLog::Destroy();
    }

    testtree::TempDir tmp;
    std::unique_ptr<AppWindows> windows = std::make_unique<AppWindows>(tmp / "quarnel-clean");
};

TEST_F(ScaledScreen, EveryWindowLiesInsideTheAvailableArea) {
    Settings record;
    frmSettings->settings = &record;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget* window :
         std::initializer_list<QWidget*>{frmMain, frmLog, frmSettings, frmAbout}) {
        SCOPED_TRACE(window->objectName().toStdString());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(area.contains(window->frameGeometry()))
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        window->hide();
    }
}

TEST_F(ScaledScreen, TheAboutPictureIsDrawnAtTwiceItsSize) {
    frmAbout->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmAbout));
    const QPixmap picture = frmAbout->findChild<QLabel*>("ProgramIcon")->pixmap();
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(picture.size(), QSize(128, 128));
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(64, 64));
    // Drawn from the SVG at 128 device pixels, not a 64 px bitmap stretched.
    QImage drawn(128, 128, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    QSvgRenderer(QStringLiteral(QC_PICTURE_SVG)).render(&painter);
    painter.end();
    EXPECT_EQ(picture.toImage().convertToFormat(drawn.format()), drawn);
}

} // namespace
