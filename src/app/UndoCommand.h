#pragma once

#include <string>

#include "engine/file_error.h"

namespace kestrova {

// kestrova --undo [FOLDER], without a display: prints one line per pair that
// did not go back and a summary, each line in Chinese with its English in
// brackets; 0 all went back, 1 some did not, 2 nothing to undo or the
// journal cannot be used.
int UndoFromCommandLine(const std::string& folder);

// The English in brackets after a Chinese line of --undo's output.
std::string EnglishReason(const engine::FileResult& result);
std::string EnglishUndoSummary(std::size_t renamed_back, std::size_t failed);

}  // namespace kestrova
