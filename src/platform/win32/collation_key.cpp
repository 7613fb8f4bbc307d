#include "platform/collation_key.h"

#include <windows.h>

#include <QLocale>
#include <QString>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/name_text.h"

namespace kestrova::platform {

// Makes the keys with the system's own collation for the user's locale, as
// Qt's collator does on Windows: LCMapStringEx's sort keys, whose byte order
// is the order CompareStringEx gives.
class CollationKeys::Maker {
 public:
  explicit Maker(const std::vector<std::string>&) {
    const QLocale locale;
    c_locale_ = locale.language() == QLocale::C;
    locale_ = locale.bcp47Name().toStdWString();
  }

  void Append(const std::string& name, std::string& keys) {
    const QString text = NameToText(name);
    if (c_locale_ || text.isEmpty()) {
      AppendFoldedCodePoints(text, keys);
      return;
    }
    const auto* source = reinterpret_cast<const wchar_t*>(text.utf16());
    const auto length = int(text.size());
    // The size of a sort key is in bytes.
    const int size =
        LCMapStringEx(locale_.c_str(), kFlags, source, length, nullptr, 0, nullptr, nullptr, 0);
    const std::size_t at = keys.size();
    keys.resize(at + std::size_t(size));
    const int made =
        LCMapStringEx(locale_.c_str(), kFlags, source, length,
                      reinterpret_cast<wchar_t*>(keys.data() + at), size, nullptr, nullptr, 0);
    // The key ends at its first NUL; one the system cannot make sorts as an
    // empty one, then by the name's bytes.
    keys.resize(at + (made > 0 ? strnlen(keys.data() + at, std::size_t(made)) : 0));
    keys.push_back('\0');
  }

 private:
  static constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;

  bool c_locale_ = false;
  std::wstring locale_;
};

CollationKeys::CollationKeys(const std::vector<std::string>& names)
    : maker_(std::make_unique<Maker>(names)) {}

CollationKeys::~CollationKeys() = default;

void CollationKeys::Append(const std::string& name, std::string& keys) {
  maker_->Append(name, keys);
}

}  // namespace kestrova::platform
