#include "StandInFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

namespace {

// The same font in the first of `family`'s substitutes that `available` has; `font` when none.
QFont InFirstSubstitute(const QFont& font, const QString& family, const QStringList& available) {
    for (const QString& substitute : QFont::substitutes(family)) {
        const auto found =
            std::find_if(available.begin(), available.end(), [&substitute](const QString& name) {
                return name.compare(substitute, Qt::CaseInsensitive) == 0;
            });
        if (found != available.end()) {
            // As the database spells it (the substitutes are kept in lower case).
            QFont standIn = font;
            standIn.setFamilies({*found});
            return standIn;
        }
    }
    return font;
}

} // namespace

QFont StandInFont(const QFont& designed) {
    const QStringList designedFamilies = designed.families();
    if (designedFamilies.isEmpty()) {
        return designed;
    }
    const QStringList substitutes = QFont::substitutes(designedFamilies.first());
    if (substitutes.isEmpty()) {
        return designed;
    }
    // Not QFontDatabase::hasFamily: it first asks the platform for the family's alias, a query
    // that costs about as much as the search this spares.
    const QStringList available = QFontDatabase::families();
    const auto find = [&available](const QString& family) {
        return std::find_if(available.begin(), available.end(), [&family](const QString& name) {
            return name.compare(family, Qt::CaseInsensitive) == 0;
        });
    };
    if (find(designedFamilies.first()) != available.end()) {
        return designed;
    }
    return InFirstSubstitute(designed, designedFamilies.first(), available);
}

void UseStandInsForPlatformFonts(const QStringList& namesOfNoFace) {
    // The application's font, then the kinds of widgets that platform themes name fonts for.
    const char* const kinds[] = {
        nullptr,      "QMenu",  "QMenuBar",    "QMessageBox", "QMessageBoxLabel", "QTipLabel",
        "QStatusBar", "QLabel", "QPushButton", "QComboBox",   "QAbstractItemView"};
    for (const char* kind : kinds) {
        const QFont named = kind != nullptr ? QApplication::font(kind) : QApplication::font();
        const QStringList families = named.families();
        if (families.isEmpty()) {
            continue;
        }
        const QFont standIn =
            namesOfNoFace.contains(families.first(), Qt::CaseInsensitive)
                ? InFirstSubstitute(named, families.first(), QFontDatabase::families())
                : StandInFont(named);
        if (standIn.families() != families) {
            QApplication::setFont(standIn, kind);
        }
    }
}
