#pragma once

#include <string>

// One of the walk's two rule lists (file patterns, directory names), as the walk sees it: it asks
// the count and the ticks afresh at every entry. The items' texts are fixed (they are the
// window's design; only the ticks change), so the walk reads each text by reference and makes a
// pattern ready from it once per walk. The main window answers from the ticks of its lists as
// they stand when the clean starts.
class RuleList {
public:
    virtual ~RuleList() = default;
    virtual int ItemCount() const = 0;
    virtual bool Checked(int index) const = 0;
    // The item's text as bytes, exactly as the walk compares it; the same text, at the same
    // place, for as long as the list lives.
    virtual const std::string& ItemText(int index) const = 0;
};
