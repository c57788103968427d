// The font asked for in place of a designed one, against the real font database: the designed
// font where the system has its family, else its first substitute that the system has.
#include "StandInFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A family the system has, by its plain name (not one qualified by its foundry).
QString PresentFamily() {
    for (const QString& family : QFontDatabase::families()) {
        if (!family.contains(QLatin1Char('['))) {
            return family;
        }
    }
    return {};
}

TEST(StandInFont, TheDesignedFontOrItsFirstSubstituteTheSystemHas) {
    const QString present = PresentFamily();
    ASSERT_FALSE(present.isEmpty());
    const QString missing = QStringLiteral("Qc Missing Face");
    const QString otherMissing = QStringLiteral("Qc Missing Face Too");
    struct Case {
        const char* name;
        QString designed;
        QStringList substitutes;
        QString expected; // the family asked for
    };
    const std::vector<Case> cases = {
        {"present, substitutes ignored", present, {otherMissing}, present},
        {"present in another case", present.toUpper(), {otherMissing}, present.toUpper()},
        {"missing, the first substitute present", missing, {otherMissing, present}, present},
        // As the database spells it.
        {"missing, a substitute in another case", missing, {present.toUpper()}, present},
        {"missing, no substitute present", missing, {otherMissing}, missing},
        {"missing, no substitutes", missing, {}, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFont::removeSubstitutions(c.designed);
        if (!c.substitutes.isEmpty()) {
            QFont::insertSubstitutions(c.designed, c.substitutes);
        }
        QFont designed(c.designed, 8);
        designed.setBold(true);
        const QFont standIn = StandInFont(designed);
        EXPECT_EQ(standIn.families(), QStringList{c.expected});
        // Only the family changes.
        EXPECT_EQ(standIn.pointSize(), 8);
        EXPECT_TRUE(standIn.bold());
        QFont::removeSubstitutions(c.designed);
    }
}

// What the stand-in draws is what the substituted designed font draws.
TEST(StandInFont, DrawsAsTheSubstitutedDesignedFont) {
    const QString present = PresentFamily();
    ASSERT_FALSE(present.isEmpty());
    const QString missing = QStringLiteral("Qc Missing Face");
    QFont::insertSubstitutions(missing, {present});
    const QFont designed(missing, 8);
    EXPECT_EQ(QFontInfo(StandInFont(designed)).family(), QFontInfo(designed).family());
    EXPECT_EQ(QFontInfo(StandInFont(designed)).pixelSize(), QFontInfo(designed).pixelSize());
    QFont::removeSubstitutions(missing);
}

} // namespace
