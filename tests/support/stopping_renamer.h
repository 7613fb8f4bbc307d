#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/rename_run.h"

namespace kestrova::testing {

// Thrown by StoppingRenamer where a kill would have ended the run.
struct CutShort : std::runtime_error {
  CutShort() : std::runtime_error("cut short") {}
};

// The system's renamer that stops the run, as a kill would, after k renames.
class StoppingRenamer final : public engine::FolderRenamer {
 public:
  StoppingRenamer(std::unique_ptr<engine::FolderRenamer> real, std::size_t k)
      : real_(std::move(real)), left_(k) {}
  bool IsStillAtItsPath() override { return real_->IsStillAtItsPath(); }
  engine::FileResult Rename(const std::string& from, const std::string& to) override {
    if (left_-- == 0) throw CutShort();
    return real_->Rename(from, to);
  }

 private:
  std::unique_ptr<engine::FolderRenamer> real_;
  std::size_t left_;
};

}  // namespace kestrova::testing
