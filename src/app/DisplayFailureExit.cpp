/*
 * Swaps in a Qt message handler for the lifetime of one object. Messages queue in order until a
 * fatal one prints a single line and ends the process, or the destructor replays them. The handler
 * is a plain function, so its state is file-wide and serves one object at a time.
 */
#include "app/DisplayFailureExit.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/name_text.h"

namespace kestrova {
namespace {

struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

QtMessageHandler previous_handler = nullptr;
int exit_status_without_display = 1;
std::vector<HeldMessage> held_messages;

void HoldOrExit(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // Qt's reason is in the platform plugin's warning (could not connect to display :0).
    std::string reason = "Qt could not start its platform plugin";
    for (const HeldMessage& held : held_messages) {
      // The first match wins: with "qt.qpa.xcb" held before "qt.qpa.plugin", the former's text is
      // printed.
      if (held.category.starts_with("qt.qpa")) {
        reason = platform::TextToName(held.text);
        break;
      }
    }
    std::fprintf(stderr,
                 "kestrova: 无法打开显示器 (cannot open the display to show the window on: %s)\n",
                 reason.c_str());
    std::fflush(stderr);
    // Returning would let Qt abort; _Exit also skips atexit handlers and static destructors.
    std::_Exit(exit_status_without_display);
  }
  held_messages.push_back({type, context.category ? context.category : "", text});
}

}  // namespace

DisplayFailureExit::DisplayFailureExit(int exit_status) {
  exit_status_without_display = exit_status;
  held_messages.clear();
  previous_handler = qInstallMessageHandler(HoldOrExit);
}

DisplayFailureExit::~DisplayFailureExit() {
  // Restored before the replay, which would otherwise append to held_messages while looping over
  // it.
  qInstallMessageHandler(previous_handler);
  for (const HeldMessage& held : held_messages) {
    const QMessageLogContext context(nullptr, 0, nullptr, held.category.c_str());
    qt_message_output(held.type, context, held.text);
  }
  held_messages.clear();
}

}  // namespace kestrova
