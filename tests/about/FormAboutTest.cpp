#include "FormAbout.h"
#include "FileVersion.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

QLabel* label(const TfrmAbout& form, const char* name) {
    auto* l = form.findChild<QLabel*>(QString::fromLatin1(name));
    if (l == nullptr) {
        throw std::runtime_error(std::string("no label ") + name);
    }
    return l;
}

TEST(TfrmAbout, ShowsProductVersionAndBuildStamp) {
    TfrmAbout form;
    EXPECT_EQ(form.windowTitle(), "About");
    EXPECT_EQ(label(form, "ProductName")->text(), "Quarnel clean");
    EXPECT_TRUE(label(form, "ProductName")->font().bold());
    EXPECT_EQ(label(form, "Version")->text(), "Version");
    EXPECT_EQ(label(form, "lblBuilt")->text(), "Built");

    // This test program carries the version note 3.1.4.15.
    const std::string self =
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    ASSERT_EQ(GetFileVersionText(self), "3.1.4.15");
    EXPECT_EQ(label(form, "lblVersion")->text(), "3.1.4.15");

    const QRegularExpression stamp(
        "^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[1-3][0-9]) [0-9]{4}, "
        "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$");
    EXPECT_TRUE(stamp.match(label(form, "lblBuildTimestamp")->text()).hasMatch())
        << label(form, "lblBuildTimestamp")->text().toStdString();

    const QPixmap picture = label(form, "ProgramIcon")->pixmap();
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(64, 64));
}

// The designed 298 x 213, wider by what the link sentence needs in the font that draws it, and
// fixed; OK stays centred.
TEST(TfrmAbout, HasAFixedClientArea) {
    TfrmAbout form;
    const auto* panel = form.findChild<QFrame*>("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(form.height(), 213);
    EXPECT_EQ(form.width() - panel->width(), 298 - 281);
    // Wider only by what the sentence needs: it then ends at the panel's margin.
    EXPECT_GE(form.width(), 298);
    const int sentenceRight = label(form, "lblInfo3")->geometry().right();
    const int margin = label(form, "lblInfo1")->x() - panel->contentsRect().left();
    const int marginRight = panel->contentsRect().right() - margin;
    if (form.width() > 298) {
        EXPECT_EQ(sentenceRight, marginRight);
    } else {
        EXPECT_LE(sentenceRight, marginRight);
    }
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.size(), form.minimumSize());
    const QPushButton* ok = form.findChild<QPushButton*>("OKButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_LE(std::abs(ok->geometry().center().x() * 2 + 1 - form.width()), 1);
}

TEST(TfrmAbout, LabelsShowTheirWholeTextInsideThePanelWithoutOverlap) {
    TfrmAbout form;
    const auto* panel = form.findChild<QFrame*>("Panel1");
    ASSERT_NE(panel, nullptr);
    for (QLabel* l : panel->findChildren<QLabel*>()) {
        if (l->objectName() == "ProgramIcon") {
            continue;
        }
        SCOPED_TRACE(l->objectName().toStdString());
        EXPECT_TRUE(panel->contentsRect().contains(l->geometry()));
        for (QLabel* other : panel->findChildren<QLabel*>()) {
            if (other != l) {
                EXPECT_FALSE(l->geometry().intersects(other->geometry()))
                    << other->objectName().toStdString();
            }
        }
        if (!l->wordWrap()) {
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
        } else {
            EXPECT_GE(l->height(), l->heightForWidth(l->width()));
        }
    }
}

TEST(TfrmAbout, LinkLabelsReadAsOneSentence) {
    TfrmAbout form;
    QLabel* visit = label(form, "lblInfo1");
    QLabel* address = label(form, "lblInfo2");
    QLabel* rest = label(form, "lblInfo3");
    EXPECT_EQ(visit->text() + " " + address->text() + " " + rest->text(),
              "Visit https://quarnel.example.org for updates and documentation.");

    // One line, where the design puts it: each part follows the one before it a blank or two
    // later.
    EXPECT_EQ(visit->pos(), QPoint(8, 136));
    const int blank = form.fontMetrics().horizontalAdvance(' ');
    for (auto [before, part] : {std::pair{visit, address}, std::pair{address, rest}}) {
        SCOPED_TRACE(part->objectName().toStdString());
        EXPECT_EQ(part->y(), before->y());
        const int gap = part->x() - (before->geometry().right() + 1);
        EXPECT_GE(gap, 1);
        EXPECT_LE(gap, 2 * blank);
    }
    EXPECT_TRUE(address->font().underline());
    EXPECT_EQ(address->cursor().shape(), Qt::PointingHandCursor);
}

// The link takes the palette's link colour, also after a change to a dark palette, where a fixed
// blue would hardly read.
TEST(TfrmAbout, TheLinkIsInThePalettesLinkColour) {
    TfrmAbout form;
    QLabel* address = label(form, "lblInfo2");
    EXPECT_TRUE(address->styleSheet().isEmpty());
    EXPECT_EQ(address->palette().color(address->foregroundRole()),
              form.palette().color(QPalette::Link));

    QPalette dark = form.palette();
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    form.setPalette(dark);
    EXPECT_EQ(address->palette().color(address->foregroundRole()), QColor(0x8a, 0xb4, 0xf8));
    EXPECT_EQ(label(form, "lblInfo1")->palette().color(QPalette::WindowText),
              QColor(0xee, 0xee, 0xee));
}

// Takes the URLs that the desktop would open, through Qt's own handler registry.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class TfrmAboutLink : public testing::Test {
protected:
    void SetUp() override {
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("https"); }

    UrlCatcher catcher;
    TfrmAbout form;
};

TEST_F(TfrmAboutLink, ClickOpensTheAddressAndTheDialogStaysOpen) {
    QLabel* address = label(form, "lblInfo2");
    QTest::mouseClick(address, Qt::LeftButton);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.front(), QUrl("https://quarnel.example.org"));
    EXPECT_TRUE(form.isVisible());

    QTest::mouseClick(address, Qt::LeftButton);
    EXPECT_EQ(catcher.opened.size(), 2);
}

TEST_F(TfrmAboutLink, OpensNothingForARightClickOrAReleaseOffTheLabel) {
    QLabel* address = label(form, "lblInfo2");
    QTest::mouseClick(address, Qt::RightButton);
    QTest::mousePress(address, Qt::LeftButton);
    QTest::mouseRelease(address, Qt::LeftButton, {}, QPoint(address->width() + 20, 2));
    EXPECT_TRUE(catcher.opened.isEmpty());
}

// The keyboard's way to the link: the dialog opens with OK in focus, Tab moves on to the link,
// and Return or Enter there opens the address instead of closing the dialog.
TEST_F(TfrmAboutLink, TabReachesTheLinkAfterOkAndEnterOpensIt) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* ok = form.findChild<QPushButton*>("OKButton");
    QLabel* address = label(form, "lblInfo2");
    EXPECT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), address);
    QTest::keyClick(address, Qt::Key_Return);
    QTest::keyClick(address, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl("https://quarnel.example.org"),
                                           QUrl("https://quarnel.example.org")}));
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(address, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ok);
}

// A click on the link opens it and leaves the focus at OK, so Return then still closes the
// dialog, as its default button promises.
TEST_F(TfrmAboutLink, AfterAClickOnTheLinkReturnStillPressesOk) {
    QDialog* dialog = &form;
    QTimer::singleShot(0, dialog, [&] {
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        auto* ok = form.findChild<QPushButton*>("OKButton");
        QTest::mouseClick(label(form, "lblInfo2"), Qt::LeftButton);
        EXPECT_EQ(catcher.opened.size(), 1);
        EXPECT_EQ(QApplication::focusWidget(), ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (form.isVisible()) {
            ADD_FAILURE() << "Return did not close the dialog";
            form.reject();
        }
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(catcher.opened.size(), 1);
}

TEST_F(TfrmAboutLink, AssistiveTechnologySeesALinkWhosePressActionOpensIt) {
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(label(form, "lblInfo2"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), "https://quarnel.example.org");
    EXPECT_TRUE(link->state().focusable);
    ASSERT_NE(link->actionInterface(), nullptr);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl("https://quarnel.example.org")});

    // The panel around it is a panel, not a frame (which screen readers take for a window).
    QAccessibleInterface* panel =
        QAccessible::queryAccessibleInterface(form.findChild<QFrame*>("Panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->role(), QAccessible::Grouping);
}

#ifndef _WIN32
// Without a browser (nothing on PATH can open an address) a message box says so, with the
// address, above the About window, which stays open.
TEST(TfrmAbout, WhenNoBrowserOpensTheLinkAMessageBoxGivesTheAddress) {
    const QByteArray path = qgetenv("PATH");
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    qputenv("PATH", QFile::encodeName(empty.path()));
    QWidget main;
    main.setWindowTitle(QStringLiteral("Quarnel project cleaner"));
    TfrmAbout form(&main);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QString title, text;
    bool aboutStillShown = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            title = box->windowTitle();
            text = box->text();
            aboutStillShown = form.isVisible();
            box->accept();
        }
    });
    poll.start();
    QTimer::singleShot(5000, [&] { poll.stop(); });
    label(form, "lblInfo2")->setFocus();
    QTest::keyClick(label(form, "lblInfo2"), Qt::Key_Return);
    qputenv("PATH", path);
    EXPECT_EQ(title, "Quarnel project cleaner");
    EXPECT_TRUE(text.contains("https://quarnel.example.org")) << text.toStdString();
    EXPECT_TRUE(aboutStillShown);
    EXPECT_TRUE(form.isVisible());
}
#endif

TEST(TfrmAbout, OkAndReturnCloseTheDialogAccepted) {
    TfrmAbout form;
    auto* ok = form.findChild<QPushButton*>("OKButton");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());

    form.open();
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);

    form.setResult(QDialog::Rejected);
    form.open();
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(TfrmAbout, ShowsCentredOnTheScreen) {
    TfrmAbout form;
    form.show();
    const QRect screen = form.screen()->availableGeometry();
    // Up to the window frame, which the platform adds around the client area.
    EXPECT_LE((form.frameGeometry().center() - screen.center()).manhattanLength(), 4);
}

} // namespace

#include "FormAboutTest.moc"
