#include "platform/collation.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <utility>

#include "platform/collation_key.h"

namespace kestrova::platform {

void AppendFoldedCodePoints(const QString& text, std::string& keys) {
  const QByteArray folded = text.toCaseFolded().toUtf8();
  keys.append(folded.constData(), std::size_t(folded.size()));
  keys.push_back('\0');
}

namespace {

// Names that collate equal come in byte order, so the order is total.
bool ComesBefore(const char* key_a, const std::string& a, const char* key_b, const std::string& b) {
  const int by_key = std::strcmp(key_a, key_b);
  return by_key != 0 ? by_key < 0 : a < b;
}

// The sort keys of all names, in blocks that never move once written: a
// million names cost a few allocations rather than one key object each, and
// their keys are never copied to make room, nor held twice meanwhile.
class SortKeys {
 public:
  SortKeys(const std::vector<std::string>& names, CollationKeys& maker) {
    keys_.reserve(names.size());
    std::string key;
    for (const std::string& name : names) {
      key.clear();
      maker.Append(name, key);
      keys_.push_back(Store(key));
    }
  }

  const char* key(std::size_t index) const { return keys_[index]; }

 private:
  static constexpr std::size_t kBlock = 1 << 20;

  const char* Store(const std::string& key) {
    if (room_ - used_ < key.size()) {
      room_ = std::max(kBlock, key.size());
      blocks_.push_back(std::make_unique<char[]>(room_));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, key.data(), key.size());
    used_ += key.size();
    return at;
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t room_ = 0;  // of the last block
  std::size_t used_ = 0;
  std::vector<const char*> keys_;
};

enum class Direction { InOrder, Reversed, Neither };

// Whether the names are in display order already, or in the reverse of it:
// a folder read again after a run often lists them so (tmpfs lists the
// names last given first). One pass, each name's key made once and only the
// last one kept, so a folder of a million names in order costs no keys'
// room; any other order ends the pass at the first pair that tells.
Direction DirectionOf(const std::vector<std::string>& names, CollationKeys& maker) {
  std::string previous, current;
  maker.Append(names[0], previous);
  bool in_order = true, reversed = true;
  for (std::size_t i = 1; i < names.size(); ++i) {
    current.clear();
    maker.Append(names[i], current);
    const bool before = ComesBefore(previous.c_str(), names[i - 1], current.c_str(), names[i]);
    in_order = in_order && before;
    reversed = reversed && !before;
    if (!in_order && !reversed) return Direction::Neither;
    previous.swap(current);
  }
  return in_order ? Direction::InOrder : Direction::Reversed;
}

// Puts names[order[i]] at i for every i, moving each name once.
void Permute(std::vector<std::string>& names, std::vector<std::uint32_t>& order) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    std::string held = std::move(names[i]);
    std::size_t at = i;
    for (;;) {
      const std::size_t from = order[at];
      order[at] = std::uint32_t(at);  // placed
      if (from == i) {
        names[at] = std::move(held);
        break;
      }
      names[at] = std::move(names[from]);
      at = from;
    }
  }
}

// A folder of a million names is shown only once they are sorted: the parts
// of a large order are sorted side by side, on up to four cores, then merged.
// The comparison only reads, so the parts share it. The order is the one a
// single sort gives, since the comparison is a total order.
template <typename Less>
void SortInParts(std::vector<std::uint32_t>& order, const Less& less) {
  constexpr std::size_t kSmallestPart = 1 << 16;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::min<std::size_t>({4, cores, order.size() / kSmallestPart});
  if (parts < 2) {
    std::sort(order.begin(), order.end(), less);
    return;
  }
  std::vector<std::size_t> bounds;
  for (std::size_t p = 0; p <= parts; ++p) bounds.push_back(order.size() * p / parts);
  {
    std::vector<std::jthread> sorters;
    for (std::size_t p = 1; p < parts; ++p) {
      sorters.emplace_back([&, p] {
        std::sort(order.begin() + std::ptrdiff_t(bounds[p]),
                  order.begin() + std::ptrdiff_t(bounds[p + 1]), less);
      });
    }
    std::sort(order.begin(), order.begin() + std::ptrdiff_t(bounds[1]), less);
  }
  for (std::size_t p = 2; p <= parts; ++p) {
    std::inplace_merge(order.begin(), order.begin() + std::ptrdiff_t(bounds[p - 1]),
                       order.begin() + std::ptrdiff_t(bounds[p]), less);
  }
}

}  // namespace

void SortForDisplay(std::vector<std::string>& names) {
  if (names.size() < 2) return;
  CollationKeys maker(names);
  switch (DirectionOf(names, maker)) {
    case Direction::InOrder:
      return;
    case Direction::Reversed:
      std::reverse(names.begin(), names.end());
      return;
    case Direction::Neither:
      break;
  }
  std::vector<std::uint32_t> order(names.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  {
    // Making a collation key is the costly part of the sort, so each name's
    // key is made once; the keys are freed as soon as the order is known.
    const SortKeys keys(names, maker);
    SortInParts(order, [&](std::uint32_t a, std::uint32_t b) {
      return ComesBefore(keys.key(a), names[a], keys.key(b), names[b]);
    });
  }
  Permute(names, order);
}

}  // namespace kestrova::platform
