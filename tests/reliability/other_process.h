#pragma once

// Another process of the same user, forked to act in a folder while a run
// goes on there, until the test tells it to stop.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::testing {

class OtherProcess {
 public:
  // What the process's body is given: a way to tell the test it has begun,
  // and one to learn that it is to stop.
  class Signals {
   public:
    Signals(int ready, int stop) : ready_(ready), stop_(stop) {}
    void Begun() {
      if (ready_ < 0) return;
      (void)!write(ready_, "r", 1);
      close(ready_);
      ready_ = -1;
    }
    // The test closed its end of the pipe.
    bool StopAsked() const {
      char byte = 0;
      return read(stop_, &byte, 1) == 0;
    }

   private:
    int ready_;
    int stop_;
  };

  // Forks; the child runs `body(signals)` and exits. Returns once the body
  // has said it has begun.
  template <typename Body>
  explicit OtherProcess(Body body) {
    int ready[2], stop[2];
    if (pipe(ready) != 0 || pipe(stop) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(stop[1]);
      fcntl(stop[0], F_SETFL, O_NONBLOCK);
      Signals signals(ready[1], stop[0]);
      body(signals);
      _exit(0);
    }
    close(ready[1]);
    close(stop[0]);
    stop_ = stop[1];
    char byte = 0;
    (void)!read(ready[0], &byte, 1);
    close(ready[0]);
  }
  ~OtherProcess() { Stop(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  // Tells it to stop and waits until it has: what it was doing is finished,
  // so no half-made file remains.
  void Stop() {
    if (pid_ <= 0) return;
    close(stop_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
};

}  // namespace kestrova::testing
