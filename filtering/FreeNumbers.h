#pragma once

#include <vector>

namespace tarnwell {

// The number of an item to use: one given back to `free` earlier, or a new item at the end of
// `items`. The index structures keep their numbers stable this way while items come and go.
template <typename TNumber, typename TItem>
TNumber TakeFreeNumber(std::vector<TItem>& items, std::vector<TNumber>& free) {
  if (!free.empty()) {
    const TNumber number = free.back();
    free.pop_back();
    return number;
  }
  items.emplace_back();
  return static_cast<TNumber>(items.size() - 1);
}

}  // namespace tarnwell
