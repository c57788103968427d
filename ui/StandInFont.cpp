#include "StandInFont.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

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
    for (const QString& substitute : substitutes) {
        const auto found = find(substitute);
        if (found != available.end()) {
            // As the database spells it (the substitutes are kept in lower case).
            QFont standIn = designed;
            standIn.setFamilies({*found});
            return standIn;
        }
    }
    return designed;
}
