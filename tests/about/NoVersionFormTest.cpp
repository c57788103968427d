#include "FormAbout.h"

#include <QLabel>
#include <gtest/gtest.h>

// This test program carries no version note.
TEST(TfrmAbout, ShowsAnEmptyVersionForAnExecutableWithoutANote) {
    TfrmAbout form;
    auto* version = form.findChild<QLabel*>("lblVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "");
}
