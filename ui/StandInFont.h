#pragma once

#include <QFont>

// The font to ask for in place of `designed`: `designed` itself when the font database has its
// first family (compared as Qt matches family names, without regard to case) or the family has
// no substitutes; otherwise the same font in the first of the family's substitutes
// (QFont::substitutes) that the database has, or `designed` when it has none of them. Asked for
// directly, a stand-in draws the same as the designed family substituted would, without the
// search for the missing family's fallbacks that Qt makes first, nor the list of fallbacks it
// then draws up at once for the stand-in (drawn up when first needed instead).
QFont StandInFont(const QFont& designed);
