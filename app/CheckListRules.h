#pragma once

#include <string>
#include <vector>

#include "RuleList.h"

class QListWidget;

// One tick list of the main window as it stands when the object is made: each item's tick and
// text (as bytes) are read once, so that the walk's questions at every entry touch no widget and
// convert no text. A clean runs inside the click handler with no events processed, so nothing
// can change the ticks while it runs and these stay the list's current answers throughout.
class CheckListRules : public RuleList {
public:
    explicit CheckListRules(const QListWidget& list);

    int ItemCount() const override;
    bool Checked(int index) const override;
    const std::string& ItemText(int index) const override;

private:
    struct Item {
        bool checked = false;
        std::string text;
    };
    std::vector<Item> items;
};
