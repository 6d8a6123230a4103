#include "kovpack/huffman_encoder.h"

#include <algorithm>
#include <numeric>

namespace kovpack {

std::vector<uint8_t> BuildCodeLengths(const std::vector<uint32_t>& frequencies, int maxLength) {
  std::vector<uint8_t> lengths(frequencies.size(), 0);
  std::vector<uint32_t> used;
  for (uint32_t i = 0; i < frequencies.size(); i++)
    if (frequencies[i] != 0) used.push_back(i);
  if (used.empty()) return lengths;
  if (used.size() == 1) {
    lengths[used[0]] = 1;
    return lengths;
  }
  std::stable_sort(used.begin(), used.end(),
                   [&](uint32_t a, uint32_t b) { return frequencies[a] < frequencies[b]; });
  const size_t n = used.size();

  // Usually the plain Huffman code already fits the limit: build it with two
  // queues over the sorted leaves (leaves first, then the merged nodes, both in
  // increasing weight) and take each leaf's depth.
  {
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<uint32_t> parent(2 * n - 1, 0);
    for (size_t i = 0; i < n; i++) weight[i] = frequencies[used[i]];
    size_t leaf = 0, node = n;
    auto takeSmallest = [&](size_t made) {
      if (leaf < n && (node >= made || weight[leaf] <= weight[node])) return leaf++;
      return node++;
    };
    for (size_t made = n; made < 2 * n - 1; made++) {
      size_t a = takeSmallest(made);
      size_t b = takeSmallest(made);
      weight[made] = weight[a] + weight[b];
      parent[a] = parent[b] = uint32_t(made);
    }
    std::vector<uint8_t> depth(2 * n - 1, 0);
    bool fits = true;
    for (size_t i = 2 * n - 2; i-- > 0;) {
      depth[i] = uint8_t(std::min(depth[parent[i]] + 1, 255));
      if (i < n && depth[i] > maxLength) fits = false;
    }
    if (fits) {
      for (size_t i = 0; i < n; i++) lengths[used[i]] = depth[i];
      return lengths;
    }
  }

  // Too deep: package-merge. Level 0 is the sorted leaves; every further level merges the
  // leaves with the pairs of the level before. Only the kind of each item is
  // kept (leaf or package), which is all the counting below needs.
  std::vector<std::vector<bool>> isLeaf(static_cast<size_t>(maxLength));
  std::vector<uint64_t> previous;
  for (int level = 0; level < maxLength; level++) {
    std::vector<uint64_t> packages;
    for (size_t i = 0; i + 1 < previous.size(); i += 2) packages.push_back(previous[i] + previous[i + 1]);
    std::vector<uint64_t> merged;
    std::vector<bool>& kinds = isLeaf[size_t(level)];
    size_t leaf = 0, package = 0;
    while (leaf < n || package < packages.size()) {
      bool takeLeaf = package == packages.size() ||
                      (leaf < n && uint64_t(frequencies[used[leaf]]) <= packages[package]);
      merged.push_back(takeLeaf ? frequencies[used[leaf++]] : packages[package++]);
      kinds.push_back(takeLeaf);
    }
    previous.swap(merged);
  }

  // The first 2n − 2 items of the last level are selected; each selected leaf
  // adds one bit to its symbol, each selected package selects two items of the
  // level below.
  size_t selected = 2 * n - 2;
  for (int level = maxLength - 1; level >= 0 && selected > 0; level--) {
    const std::vector<bool>& kinds = isLeaf[size_t(level)];
    size_t leaves = 0;
    for (size_t i = 0; i < selected; i++)
      if (kinds[i]) lengths[used[leaves++]]++;
    selected = 2 * (selected - leaves);
  }
  return lengths;
}

std::vector<uint32_t> BuildCanonicalCodes(const std::vector<uint8_t>& lengths) {
  uint32_t count[32] = {};
  for (uint8_t length : lengths) count[length]++;
  count[0] = 0;
  uint32_t next[32] = {};
  uint32_t code = 0;
  for (int length = 1; length < 32; length++) {
    code = (code + count[length - 1]) << 1;
    next[length] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t i = 0; i < lengths.size(); i++)
    if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
  return codes;
}

}  // namespace kovpack
