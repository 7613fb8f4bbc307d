#pragma once

#include <string>

namespace kestrova::testing {

// Bytes outside printable ASCII as \xNN, so a failing case prints legibly.
std::string Printable(const std::string& bytes);

}  // namespace kestrova::testing
