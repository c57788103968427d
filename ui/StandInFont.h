#pragma once

#include <QFont>
#include <QStringList>

// The font to ask for in place of `designed`: `designed` itself when the font database has its
// first family (compared as Qt matches family names, without regard to case) or the family has
// no substitutes; otherwise the same font in the first of the family's substitutes
// (QFont::substitutes) that the database has, or `designed` when it has none of them. Asked for
// directly, a stand-in draws the same as the designed family substituted would, without the
// search for the missing family's fallbacks that Qt makes first, nor the list of fallbacks it
// then draws up at once for the stand-in (drawn up when first needed instead).
QFont StandInFont(const QFont& designed);

// The fonts the platform names for the application and its kinds of widgets (the menus' and the
// message boxes' among them, on Windows from the system's metrics), each replaced by its stand-in
// (StandInFont) where the font database lacks its family, and always where the family is one of
// `namesOfNoFace`: names the system maps to a face of its own choosing (Windows' "MS Shell Dlg"),
// which the database lists but Qt draws in whatever fallback it finds first, often a serif one.
// Call once the substitutes are set.
void UseStandInsForPlatformFonts(const QStringList& namesOfNoFace);
