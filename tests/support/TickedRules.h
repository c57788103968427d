#pragma once

// A rule list with every item ticked, as the tests and the benchmarks clean with; the program
// using it links qc_clean (RuleList.h).
#include <concepts>
#include <initializer_list>
#include <ranges>
#include <string>
#include <vector>

#include "RuleList.h"

namespace testtree {

class TickedRules : public RuleList {
public:
    TickedRules(std::initializer_list<std::string> items) : items(items) {}
    // The items of a container or an array, in its order.
    template <std::ranges::input_range Range>
    requires std::convertible_to<std::ranges::range_reference_t<const Range>, std::string>
    explicit TickedRules(const Range& range)
        : items(std::ranges::begin(range), std::ranges::end(range)) {}

    int ItemCount() const override { return static_cast<int>(items.size()); }
    bool Checked(int) const override { return true; }
    const std::string& ItemText(int index) const override {
        return items.at(static_cast<std::size_t>(index));
    }

private:
    std::vector<std::string> items;
};

} // namespace testtree
