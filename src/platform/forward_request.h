#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kestrova::platform {

// How a second copy, which only warns and ends, asks the first to bring its
// window forward. On Linux: a local socket, "Kestrova.socket" in the runtime
// folder (private to the user; a peer of another user is refused); a
// connection is the request. On Windows: a registered window message sent to
// every top-level window, after the second copy, which has the foreground,
// lets the first take it.
class ForwardRequests {
 public:
  // Listens while it lives, and calls `on_request` on the thread of Qt's
  // event loop for each request. Only the copy that holds the guard listens.
  ForwardRequests(const std::string& runtime_folder, std::function<void()> on_request);
  ~ForwardRequests();
  ForwardRequests(const ForwardRequests&) = delete;
  ForwardRequests& operator=(const ForwardRequests&) = delete;

  // Why no request can come (empty while listening).
  const std::string& problem() const;

 private:
  struct Listener;
  std::unique_ptr<Listener> listener_;
};

// The second copy's side; whether the request was delivered.
bool AskRunningCopyForward(const std::string& runtime_folder);

}  // namespace kestrova::platform
