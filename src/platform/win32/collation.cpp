#include "platform/collation.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <numeric>

#include "platform/name_text.h"

namespace kestrova::platform {

void SortForDisplay(std::vector<std::string>& names) {
  const QLocale locale;
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Qt's collator compares code points in the C locale and ignores the case
  // setting there, so fold the case ourselves.
  const bool fold = locale.language() == QLocale::C;

  // Making a collation key is the costly part of the sort, so each name's key
  // is made once and the comparisons use the keys.
  std::vector<QCollatorSortKey> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) {
    QString text = NameToText(name);
    if (fold) text = text.toCaseFolded();
    keys.push_back(collator.sortKey(text));
  }

  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Names that collate equal come in byte order, so the order is total.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int by_key = keys[a].compare(keys[b]);
    return by_key != 0 ? by_key < 0 : names[a] < names[b];
  });

  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (const std::size_t index : order) sorted.push_back(std::move(names[index]));
  names = std::move(sorted);
}

}  // namespace kestrova::platform
