#include "platform/forward_request.h"

#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

namespace kestrova::platform {
namespace {

UINT ForwardMessage() {
  static const UINT message = RegisterWindowMessageW(L"Kestrova.BringForward");
  return message;
}

}  // namespace

// Watches the thread's messages for the registered one, which reaches every
// top-level window of the copy.
struct ForwardRequests::Listener final : QAbstractNativeEventFilter {
  std::function<void()> on_request;
  std::string problem;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
    if (type != "windows_generic_MSG" && type != "windows_dispatcher_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == 0 || msg->message != ForwardMessage()) return false;
    on_request();
    return true;
  }
};

ForwardRequests::ForwardRequests(const std::string& /*runtime_folder*/,
                                 std::function<void()> on_request)
    : listener_(std::make_unique<Listener>()) {
  listener_->on_request = std::move(on_request);
  if (ForwardMessage() == 0) {
    listener_->problem = "RegisterWindowMessage: error " + std::to_string(GetLastError());
    return;
  }
  QCoreApplication::instance()->installNativeEventFilter(listener_.get());
}

ForwardRequests::~ForwardRequests() {
  if (QCoreApplication* app = QCoreApplication::instance())
    app->removeNativeEventFilter(listener_.get());
}

const std::string& ForwardRequests::problem() const {
  return listener_->problem;
}

bool AskRunningCopyForward(const std::string& /*runtime_folder*/) {
  const UINT message = ForwardMessage();
  if (message == 0) return false;
  // Windows gives the foreground only to the process that has it, or to one it
  // lets take it. This copy has it (its warning was just closed); which
  // process is the first is not known here, so any may take it, until the
  // next input.
  AllowSetForegroundWindow(ASFW_ANY);
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(HWND_BROADCAST, message, GetCurrentProcessId(), 0,
                             SMTO_ABORTIFHUNG | SMTO_NORMAL, 1000, &answer) != 0;
}

}  // namespace kestrova::platform
