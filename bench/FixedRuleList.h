#pragma once

// The rules the cleaning benchmarks clean with: every item ticked.

#include <string>
#include <utility>
#include <vector>

#include "RuleList.h"

namespace bench {

class FixedRuleList : public RuleList {
public:
    explicit FixedRuleList(std::vector<std::string> items) : items(std::move(items)) {}
    int ItemCount() const override { return static_cast<int>(items.size()); }
    bool Checked(int) const override { return true; }
    const std::string& ItemText(int index) const override { return items[index]; }

private:
    std::vector<std::string> items;
};

} // namespace bench
