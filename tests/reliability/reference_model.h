#pragma once

// An independent, deliberately plain restatement of the renaming rules, used
// to predict what the engine and the renamer must do. It shares no code with
// src/engine on purpose: a fault copied into both would hide itself.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova::model {

std::string Upper(const std::string& text);
std::string Lower(const std::string& text);

// The integer text rules; nothing when the text is not an integer.
std::optional<std::int32_t> ParseInt(const std::string& text);

std::string Pad(const std::string& number, const std::string& fill, std::int64_t width);
std::string NewBase(const std::string& identifier, std::uint64_t index, std::int32_t start,
                    std::int32_t width, bool in_front);

std::string ExtensionPartOf(const std::string& name);
std::vector<std::string> Select(const std::vector<std::string>& listed, const std::string& text);

// What the extension box holds after its change handling settled.
std::string SettledExtensionText(const std::string& typed);

struct Settings {
  std::string extension;
  std::string identifier;
  bool in_front = true;
  std::string width_text;
  std::string start_text;
};

enum class Kind {
  BadInteger,
  WidthRefused,
  IdentifierRefused,
  HiddenNameRefused,
  NameTooLongRefused,
  NamesRepeat,
  Conflict,
  Done
};
enum class Failure { TargetExists, NotFound, NameTooLong };

struct Prediction {
  Kind kind = Kind::Done;
  std::string bad_text;            // BadInteger: the text that did not parse
  std::size_t conflict_index = 0;  // Conflict
  // Done: the index of each failed rename and why.
  std::vector<std::pair<std::size_t, Failure>> failures;
  // Every entry of the folder afterwards, hidden ones included, each mapped
  // to the name it had before the run.
  std::map<std::string, std::string> names_after;
  std::int32_t progress_position = 0;
};

// Simulates the run step by step: rename i sees the folder as renames
// 0..i-1 left it. `entries` is every name in the folder (files, links,
// folders, hidden names), `selected` the chosen names in list order.
Prediction PredictRun(const std::set<std::string>& entries,
                      const std::vector<std::string>& selected, const Settings& settings);

}  // namespace kestrova::model
