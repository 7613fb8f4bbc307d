#pragma once

#include <QListWidgetItem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/name_text.h"
#include "widgets/DirectoryListBox.h"

namespace kestrova::widgets {

// One entry as the tree shows it: its text, its level and the folder it opens.
struct Entry {
  std::string text;
  int level;
  std::string folder;
  bool operator==(const Entry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{" << e.text << ", " << e.level << ", " << e.folder << "}";
}

inline std::vector<Entry> Entries(const DirectoryListBox& tree) {
  std::vector<Entry> entries;
  for (int row = 0; row < tree.count(); ++row) {
    const QListWidgetItem* item = tree.item(row);
    entries.push_back({platform::TextToName(item->text()),
                       item->data(DirectoryListBox::kLevelRole).toInt(), tree.folderAt(row)});
  }
  return entries;
}

}  // namespace kestrova::widgets
