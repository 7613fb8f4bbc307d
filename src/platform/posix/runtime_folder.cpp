#include "platform/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/unique_fd.h"

namespace kestrova::platform {

std::string RuntimeFolder() {
  // The session's own folder, as Qt would take it, but without asking Qt,
  // which warns on standard error when the variable is missing.
  if (const char* session = std::getenv("XDG_RUNTIME_DIR"); session && *session) return session;

  const char* temporary = std::getenv("TMPDIR");
  const std::string folder = std::string(temporary && *temporary == '/' ? temporary : "/tmp") +
                             "/kestrova-runtime-" + std::to_string(geteuid());
  // Made for this user alone; one that is there already must be ours.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  const posix::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return {};
  struct stat status {};
  if (fstat(fd.get(), &status) != 0 || status.st_uid != geteuid()) return {};
  if ((status.st_mode & 077) != 0 && fchmod(fd.get(), 0700) != 0) return {};
  return folder;
}

}  // namespace kestrova::platform
