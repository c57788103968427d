#pragma once

#include <string>

// One of the walk's two rule lists (file patterns, directory names), as the walk sees it: it asks
// the count and the ticks afresh each time it has asked its goOn (CleanDirectory.h), the only
// time anything else runs during a walk. The items' texts are fixed (they are the
// window's design; only the ticks change), so the walk reads each text by reference and makes a
// pattern ready from it once per walk. The main window answers from a copy of its lists' ticks
// that each tick change updates at once.
class RuleList {
public:
    virtual ~RuleList() = default;
    virtual int ItemCount() const = 0;
    virtual bool Checked(int index) const = 0;
    // The item's text as bytes, exactly as the walk compares it; the same text, at the same
    // place, for as long as the list lives.
    virtual const std::string& ItemText(int index) const = 0;
    // Where the list keeps its ticks, one byte an item (non-zero: ticked), each byte Checked's
    // answer at every moment and in place for as long as the list lives; or null (the default),
    // and the walk asks Checked. The walk reads a byte in place of the call that it would make
    // for each item.
    virtual const unsigned char* TickBytes() const { return nullptr; }
};
