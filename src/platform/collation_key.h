#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace kestrova::platform {

// The sort keys of names for the user's locale, letter case ignored: bytes
// ending in a NUL (a key holds no other) whose byte order is the order the
// names collate in. Each system makes them with its own collation; the sort
// around them is shared.
class CollationKeys {
 public:
  // For these names, sorted together: a faster key may hold for them all.
  explicit CollationKeys(const std::vector<std::string>& names);
  ~CollationKeys();
  CollationKeys(const CollationKeys&) = delete;
  CollationKeys& operator=(const CollationKeys&) = delete;

  // Appends the key of `name` to `keys`: the same key whether it is kept
  // with every other name's or made on its own.
  void Append(const std::string& name, std::string& keys);

 private:
  // What each system's keys are made with.
  struct State;
  std::unique_ptr<State> state_;
};

// The key where the locale is C: Qt's collator ignores the case setting there
// and compares code points, so the case is folded and the code points kept,
// which UTF-8's byte order compares.
void AppendFoldedCodePoints(const QString& text, std::string& keys);

}  // namespace kestrova::platform
