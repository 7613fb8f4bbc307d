#include "platform/collation_key.h"

#include <windows.h>

#include <QLocale>
#include <QString>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/name_text.h"

namespace kestrova::platform {

// The keys are made with the system's own collation for the user's locale,
// as Qt's collator does on Windows: LCMapStringEx's sort keys, whose byte
// order is the order CompareStringEx gives.
struct CollationKeys::State {
  static constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;

  explicit State(const std::vector<std::string>&) {
    const QLocale locale;
    c_locale = locale.language() == QLocale::C;
    name = locale.bcp47Name().toStdWString();
  }

  bool c_locale = false;
  std::wstring name;  // the locale's
};

CollationKeys::CollationKeys(const std::vector<std::string>& names)
    : state_(std::make_unique<State>(names)) {}

CollationKeys::~CollationKeys() = default;

void CollationKeys::Append(const std::string& name, std::string& keys) {
  const QString text = NameToText(name);
  if (state_->c_locale || text.isEmpty()) {
    AppendFoldedCodePoints(text, keys);
    return;
  }
  const wchar_t* locale = state_->name.c_str();
  const auto* source = reinterpret_cast<const wchar_t*>(text.utf16());
  const auto length = int(text.size());
  // The size of a sort key is in bytes.
  const int size =
      LCMapStringEx(locale, State::kFlags, source, length, nullptr, 0, nullptr, nullptr, 0);
  const std::size_t at = keys.size();
  keys.resize(at + std::size_t(size));
  const int made =
      LCMapStringEx(locale, State::kFlags, source, length,
                    reinterpret_cast<wchar_t*>(keys.data() + at), size, nullptr, nullptr, 0);
  // The key ends at its first NUL; one the system cannot make sorts as an
  // empty one, then by the name's bytes.
  keys.resize(at + (made > 0 ? strnlen(keys.data() + at, std::size_t(made)) : 0));
  keys.push_back('\0');
}

}  // namespace kestrova::platform
