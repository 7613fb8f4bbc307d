#include "platform/forward_request.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "platform/posix/unique_fd.h"

namespace kestrova::platform {
namespace {

constexpr const char* kSocketName = "Kestrova.socket";

// The socket's address, or false when the path does not fit in one.
bool Address(const std::string& runtime_folder, sockaddr_un& address) {
  const std::string path = runtime_folder + "/" + kSocketName;
  address = {};
  address.sun_family = AF_UNIX;
  if (runtime_folder.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

struct ForwardRequests::Listener {
  posix::UniqueFd socket;
  std::string path;
  std::string problem;
  std::unique_ptr<QSocketNotifier> notifier;
};

ForwardRequests::ForwardRequests(const std::string& runtime_folder,
                                 std::function<void()> on_request)
    : listener_(std::make_unique<Listener>()) {
  sockaddr_un address;
  if (!Address(runtime_folder, address)) {
    listener_->problem = "no runtime folder for " + std::string(kSocketName);
    return;
  }
  listener_->socket =
      posix::UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener_->socket) {
    listener_->problem = std::string("socket: ") + std::strerror(errno);
    return;
  }
  // The guard is ours, so a socket left there is a dead copy's: take its place.
  // A folder or another kind of file in its place is left alone (bind fails).
  struct stat left {};
  if (lstat(address.sun_path, &left) == 0 && S_ISSOCK(left.st_mode)) unlink(address.sun_path);
  const int fd = listener_->socket.get();
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, 8) != 0) {
    listener_->problem = std::string(address.sun_path) + ": " + std::strerror(errno);
    listener_->socket = {};
    return;
  }
  listener_->path = address.sun_path;
  listener_->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(
      listener_->notifier.get(), &QSocketNotifier::activated, listener_->notifier.get(),
      [fd, on_request = std::move(on_request)] {
        bool asked = false;
        for (;;) {
          const posix::UniqueFd peer(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
          if (!peer) break;
          // The folder is the user's own; the peer's user is checked as well.
          ucred credentials{};
          socklen_t size = sizeof(credentials);
          if (getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
              credentials.uid == geteuid())
            asked = true;
        }
        if (asked) on_request();
      });
}

ForwardRequests::~ForwardRequests() {
  if (!listener_->path.empty()) unlink(listener_->path.c_str());
}

const std::string& ForwardRequests::problem() const {
  return listener_->problem;
}

bool AskRunningCopyForward(const std::string& runtime_folder) {
  sockaddr_un address;
  if (!Address(runtime_folder, address)) return false;
  const posix::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  // Non-blocking: a first copy that does not answer never holds this one up.
  return fd && connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

}  // namespace kestrova::platform
