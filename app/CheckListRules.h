#pragma once

#include <QMetaObject>
#include <string>
#include <vector>

#include "RuleList.h"

class QListWidget;

// One tick list of the main window, answering from a copy of its ticks and texts (as bytes) so
// that the walk's questions during a walk touch no widget and convert no text. The texts are
// read once (they are fixed); the ticks are read when the object is made and kept current by
// the list's itemChanged signal, so that each answer is the item's tick at the moment it is
// asked, also when the events processed during the walk change one.
class CheckListRules : public RuleList {
public:
    // `list` outlives the object and keeps its items while it lives.
    explicit CheckListRules(const QListWidget& list);
    ~CheckListRules() override;
    CheckListRules(const CheckListRules&) = delete;
    CheckListRules& operator=(const CheckListRules&) = delete;

    int ItemCount() const override;
    bool Checked(int index) const override;
    const std::string& ItemText(int index) const override;
    const unsigned char* TickBytes() const override;

private:
    std::vector<unsigned char> ticks; // by index, 1 for ticked; never resized
    std::vector<std::string> texts;
    QMetaObject::Connection tickChanges;
};
