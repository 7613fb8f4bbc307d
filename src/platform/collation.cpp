#include "platform/collation.h"

#include <QByteArray>
#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <thread>

namespace kestrova::platform {
namespace {

// Below this many names per thread, starting a thread costs more than it saves.
constexpr std::size_t kNamesPerThread = 4096;
constexpr unsigned kMaxThreads = 8;

unsigned ThreadCount(std::size_t names) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return unsigned(
      std::clamp<std::size_t>(names / kNamesPerThread, 1, std::min(cores, kMaxThreads)));
}

// Computing a collation key is the costly part of the sort, so each key is
// made once; the names are then sorted in slices, one per thread, each with a
// collator of its own, and the sorted slices merged.
class DisplaySorter {
 public:
  DisplaySorter(const std::vector<std::string>& names, const QLocale& locale)
      : names_(names), locale_(locale), keys_(names.size()), order_(names.size()) {
    std::iota(order_.begin(), order_.end(), std::size_t{0});
  }

  std::vector<std::size_t> Sort() {
    const unsigned slices = ThreadCount(names_.size());
    if (slices == 1) {
      SortSlice(0, names_.size());
    } else {
      std::vector<std::jthread> threads;
      for (unsigned slice = 0; slice < slices; ++slice) {
        threads.emplace_back(
            [this, slice, slices] { SortSlice(Bound(slice, slices), Bound(slice + 1, slices)); });
      }
    }
    for (unsigned width = 1; width < slices; width *= 2) {
      for (unsigned first = 0; first + width < slices; first += 2 * width) {
        std::inplace_merge(
            order_.begin() + Bound(first, slices), order_.begin() + Bound(first + width, slices),
            order_.begin() + Bound(std::min(slices, first + 2 * width), slices), Less{this});
      }
    }
    return std::move(order_);
  }

 private:
  // Names that collate equal come in byte order, so the order is total.
  bool Before(std::size_t a, std::size_t b) const {
    const int by_key = keys_[a]->compare(*keys_[b]);
    return by_key != 0 ? by_key < 0 : names_[a] < names_[b];
  }
  struct Less {
    const DisplaySorter* sorter;
    bool operator()(std::size_t a, std::size_t b) const { return sorter->Before(a, b); }
  };

  std::size_t Bound(unsigned slice, unsigned slices) const {
    return names_.size() * slice / slices;
  }

  void SortSlice(std::size_t begin, std::size_t end) {
    QCollator collator(locale_);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Qt's collator compares code points in the C locale and ignores the case
    // setting there, so fold the case ourselves.
    const bool fold = locale_.language() == QLocale::C;
    for (std::size_t i = begin; i < end; ++i) {
      const std::string& name = names_[i];
      QString text =
          QFile::decodeName(QByteArray::fromRawData(name.data(), qsizetype(name.size())));
      if (fold) text = text.toCaseFolded();
      keys_[i].emplace(collator.sortKey(text));
    }
    std::sort(order_.begin() + begin, order_.begin() + end, Less{this});
  }

  const std::vector<std::string>& names_;
  const QLocale locale_;
  std::vector<std::optional<QCollatorSortKey>> keys_;
  std::vector<std::size_t> order_;
};

}  // namespace

void SortForDisplay(std::vector<std::string>& names) {
  const std::vector<std::size_t> order = DisplaySorter(names, QLocale()).Sort();
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (const std::size_t index : order) sorted.push_back(std::move(names[index]));
  names = std::move(sorted);
}

}  // namespace kestrova::platform
