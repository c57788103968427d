#include "LineRing.h"

#include <algorithm>

void LineRing::push_back(const char* line) {
    if (held.size() < limit) {
        // Every place holds a line. A ring that wrapped before its limit was raised is unrolled
        // first, so that it grows at its end.
        std::rotate(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(first), held.end());
        first = 0;
        held.emplace_back(line);
        return;
    }
    if (held.empty()) {
        return;
    }
    // Full: the oldest slot takes the line and becomes the newest. assign keeps the slot's
    // room; should it throw, the old text stays.
    held[first].assign(line);
    first = (first + 1) % held.size();
}

void LineRing::Clear() {
    std::vector<std::string>().swap(held);
    first = 0;
}
