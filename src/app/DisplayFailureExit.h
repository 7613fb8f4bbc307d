#pragma once

namespace kestrova {

// While one lives, a failure of Qt to open the display (which Qt reports as a
// fatal error and an abort) ends the process with one line on standard error
// and `exit_status` (1, or 2 when a bad path was given, whose message is
// already out); Qt's own messages of that attempt are held back and
// passed on only when the display opened.
class DisplayFailureExit {
 public:
  explicit DisplayFailureExit(int exit_status);
  ~DisplayFailureExit();
  DisplayFailureExit(const DisplayFailureExit&) = delete;
  DisplayFailureExit& operator=(const DisplayFailureExit&) = delete;
};

}  // namespace kestrova
