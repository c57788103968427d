// The fonts each window draws where the designed ones are missing (Courier New for the log's
// lines; the menu and message fonts that the system names, "MS Shell Dlg" under Wine): each is
// asked for by the name of a family the system has, the designed one or its stand-in, and draws
// in it; the log's rows keep the designed 13 pixels.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "CLog.h"
#include "FormLog.h"
#include "StandInFont.h"

namespace {

bool SystemHas(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// Asked for by a name the system has, and drawn in that family.
void ExpectAskedForAndDrawn(const QFont& font, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(font.families().isEmpty());
    const QString asked = font.families().first();
    EXPECT_TRUE(SystemHas(asked)) << "asks for " << asked.toStdString()
                                  << ", which the system lacks";
    EXPECT_EQ(QFontInfo(font).family().toLower().toStdString(), asked.toLower().toStdString());
}

TEST(StandInFonts, TheLogLinesAreInAFixedPitchFontTheSystemHasInRowsOf13) {
    CLog::Destroy();
    TfrmLog form;
    CLog::Instance()->callback = TfrmLog::OnLog;
    CLog::Instance()->callbackData = &form;
    auto* view = form.findChild<QListView*>(QStringLiteral("ListView"));
    ASSERT_NE(view, nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    CLog::Instance()->Log("Application started");
    form.tmrUpdateTimer();
    ASSERT_EQ(view->model()->rowCount(), 1);

    ExpectAskedForAndDrawn(view->font(), "the log's lines");
    EXPECT_TRUE(QFontInfo(view->font()).fixedPitch())
        << QFontInfo(view->font()).family().toStdString();
    // Courier New at 8 points gives rows of 13 (Fusion) to 15 pixels (the Windows style); a serif
    // fallback, 18.
    EXPECT_LE(view->sizeHintForRow(0), 15) << QFontInfo(view->font()).family().toStdString();
    CLog::Destroy();
}

// On Windows the names are the system's (under Wine, "MS Shell Dlg"). A Linux theme names a family
// or an alias of fontconfig's, which fontconfig resolves itself: there the theme is made to name
// Windows' dialog font for menus and message boxes, and the application's start-up step is run.
TEST(StandInFonts, MenusAndMessageBoxesDrawInAFontTheSystemHas) {
    const char* const kinds[] = {"QMenu", "QMessageBox", "QMessageBoxLabel"};
#ifndef _WIN32
    std::vector<QFont> before;
    for (const char* kind : kinds) {
        before.push_back(QApplication::font(kind));
        QApplication::setFont(QFont(QStringLiteral("MS Shell Dlg"), 8), kind);
    }
    UseStandInsForPlatformFonts({QStringLiteral("MS Shell Dlg")});
#endif
    for (const char* kind : kinds) {
        ExpectAskedForAndDrawn(QApplication::font(kind), kind);
    }
#ifdef _WIN32
    ExpectAskedForAndDrawn(QApplication::font(), "the application");
#else
    for (std::size_t i = 0; i < before.size(); ++i) {
        QApplication::setFont(before[i], kinds[i]);
    }
#endif
}

} // namespace
