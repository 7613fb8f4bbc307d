#pragma once

// Helpers that the reliability tests share: a readable form of raw byte
// names and a snapshot of what a folder holds, found by content.

#include <map>
#include <string>

namespace kestrova::reliability {

// Bytes outside printable ASCII as \xNN, so a failing case prints legibly.
std::string Printable(const std::string& bytes);

// Every entry of a folder, hidden ones included, mapped to what it holds:
// "file:" and its content, "link:" and its target, "folder:" and the
// content of its file "inside". Links are not followed.
std::map<std::string, std::string> Snapshot(const std::string& folder);

void WriteFile(const std::string& path, const std::string& content);

}  // namespace kestrova::reliability
