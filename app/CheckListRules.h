#pragma once

#include "RuleList.h"

class QListWidget;

// One tick list of the main window, answering the walk's questions from the widget itself at
// the moment they are asked. The list must outlive the object.
class CheckListRules : public RuleList {
public:
    explicit CheckListRules(const QListWidget& list) : list(list) {}

    int ItemCount() const override;
    bool Checked(int index) const override;
    std::string ItemText(int index) const override;

private:
    const QListWidget& list;
};
