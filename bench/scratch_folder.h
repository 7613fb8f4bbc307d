/*
 * Ties a temporary directory's lifetime to an object: the constructor creates it, the destructor
 * deletes it.
 */
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

// A fresh folder under $KESTROVA_BENCH_DIR (tmpfs at /dev/shm when unset),
// named after `what`, removed with everything in it.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view what) {
    const char* base = std::getenv("KESTROVA_BENCH_DIR");
    // An empty variable counts as unset.
    std::string templ =
        (std::filesystem::path(base != nullptr && *base != '\0' ? base : "/dev/shm") /
         (std::string(what) + "-XXXXXX"))
            .string();
    // Rewrites the six X's in place and creates only the last component, so the base must already
    // exist.
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + templ);
    path_ = templ;
  }
  ~ScratchFolder() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the same folder twice.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
