#include "ShownPath.h"

#include <algorithm>
#include <vector>

#include "Utils.h"

std::string ShownPath(const std::string& path, std::size_t room) {
    std::string shown;
    AppendShownPath(shown, path, room);
    return shown;
}

void AppendShownPath(std::string& out, std::string_view path, std::size_t room,
                     std::size_t plainPrefix) {
    // The usual path: nothing to escape and room enough, in one pass over its bytes not known
    // to be plain already.
    if (path.size() <= room && NeedsNoEscape(path.substr(std::min(plainPrefix, path.size())))) {
        out.append(path);
        return;
    }
    if (EscapedLength(path) <= room) {
        AppendEscaped(out, path);
        return;
    }
    const std::size_t markLength = sizeof kShortenedMark - 1;
    if (room <= markLength) {
        out.append(kShortenedMark);
        return;
    }
    // The units of the path, as (first byte, byte count), each shown as one piece.
    struct Unit {
        std::size_t at;
        std::size_t length;
    };
    std::vector<Unit> units;
    for (std::size_t at = 0; at < path.size();) {
        // A well-formed sequence is one unit; each byte of an ill-formed one is a unit of its own.
        const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(path, at));
        units.push_back({at, length});
        at += length;
    }
    const auto shown = [&](const Unit& unit) {
        return EscapedLength(path.substr(unit.at, unit.length));
    };

    const std::size_t space = room - markLength;
    std::size_t headUnits = 0;
    std::size_t headLength = 0;
    while (headUnits < units.size() && headLength + shown(units[headUnits]) <= space / 2) {
        headLength += shown(units[headUnits++]);
    }
    std::size_t tailStart = units.size();
    std::size_t tailLength = 0;
    while (tailStart > headUnits &&
           headLength + tailLength + shown(units[tailStart - 1]) <= space) {
        tailLength += shown(units[--tailStart]);
    }
    const auto bytesOf = [&](std::size_t from, std::size_t to) {
        return from == to ? std::string_view()
                          : path.substr(units[from].at,
                                        units[to - 1].at + units[to - 1].length - units[from].at);
    };
    AppendEscaped(out, bytesOf(0, headUnits));
    out.append(kShortenedMark);
    AppendEscaped(out, bytesOf(tailStart, units.size()));
}
