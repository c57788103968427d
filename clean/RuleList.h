#pragma once

#include <string>

// One of the walk's two rule lists (file patterns, directory names), as the walk sees it: it asks
// these three questions afresh at every entry and keeps no copy. The main window answers them
// from the ticks of its lists as they stand when the clean starts.
class RuleList {
public:
    virtual ~RuleList() = default;
    virtual int ItemCount() const = 0;
    virtual bool Checked(int index) const = 0;
    // The item's text as bytes, exactly as the walk compares it.
    virtual std::string ItemText(int index) const = 0;
};
