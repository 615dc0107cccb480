#pragma once

#include <algorithm>
#include <cstddef>

namespace orbel::ui {

// The trees of the curve geometry keep `leaves` leaves at leaves + i and each
// inner node n (1 <= n < leaves) combined from nodes 2n and 2n + 1, built from
// n = leaves - 1 down to 1. After leaves first..last (0-based) changed, this
// calls `recombine(n)` for every inner node above them, each after the nodes
// below it, so that the tree is the one a full build would give.
template <typename Recombine>
void RecombineAbove(std::size_t leaves, std::size_t first, std::size_t last, Recombine&& recombine) {
  std::size_t l = first + leaves;
  std::size_t r = last + leaves;
  std::size_t done = r + 1;  // nodes from here up are recombined
  for (l >>= 1, r >>= 1; r >= 1; l >>= 1, r >>= 1) {
    // Leaves lie on at most two depths, so the ranges of two steps can
    // overlap: every node once, in decreasing order.
    const std::size_t top = std::min(r, done - 1);
    const std::size_t bottom = std::max<std::size_t>(l, 1);
    for (std::size_t n = top + 1; n-- > bottom;) {
      if (n < leaves) recombine(n);
    }
    done = std::min(done, bottom);
  }
}

}  // namespace orbel::ui
