#pragma once

#include <algorithm>
#include <vector>

// The median of a sample (the mean of the middle two for an even count); 0 for none.
template <typename T>
double Median(std::vector<T> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return static_cast<double>(values[middle]);
    return (static_cast<double>(values[middle - 1]) + static_cast<double>(values[middle])) / 2;
}
