#include "app/ParentConsole.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#endif

namespace kestrova {

#ifdef _WIN32
namespace {

// How many bytes of `bytes` form whole UTF-8 sequences; the rest waits for
// the next read.
std::size_t WholeSequences(const std::string& bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// A console shows the bytes written to it in its own code page, which is
// seldom UTF-8 (Wine ignores even that), so what the program prints to one
// goes through a pipe and reaches it as UTF-16 text.
class ConsoleRelay {
 public:
  // Takes over `stream`, descriptor `number`: the console it holds, or
  // `console` when it holds none.
  void Start(FILE* stream, int number, HANDLE console) {
    DWORD mode = 0;
    const int fd = _fileno(stream);
    if (console == INVALID_HANDLE_VALUE) {
      if (fd < 0 || !GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode)) return;
      saved_fd_ = _dup(fd);
    } else {
      saved_fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
    }
    if (saved_fd_ < 0) return;
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) return;
    const int pipe_fd = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_TEXT);
    std::fflush(stream);
    if (pipe_fd < 0 || _dup2(pipe_fd, number) != 0) {
      CloseHandle(read);
      if (pipe_fd >= 0) _close(pipe_fd);
      return;
    }
    _close(pipe_fd);
    // A window program started without standard handles (by `start`) has
    // streams without a descriptor, which Wine's freopen refuses.
    if (fd != number) stream->_file = number;
    // The console as the saved descriptor holds it: fd's own handle went with _dup2.
    console_ = reinterpret_cast<HANDLE>(_get_osfhandle(saved_fd_));
    stream_ = stream;
    number_ = number;
    thread_ = std::thread([this, read] { Relay(read); });
  }

  // Everything printed reaches the console before the program ends.
  void Stop() {
    if (!stream_) return;
    std::fflush(stream_);
    _dup2(saved_fd_, number_);  // closes the pipe's last writing end
    // The relay writes through the saved descriptor's handle until it is done.
    thread_.join();
    _close(saved_fd_);
    stream_ = nullptr;
  }

 private:
  void Relay(HANDLE read) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      pending.append(buffer, got);
      const std::size_t whole = WholeSequences(pending);
      Write(pending.substr(0, whole));
      pending.erase(0, whole);
    }
    Write(pending);
    CloseHandle(read);
  }

  void Write(const std::string& bytes) {
    if (bytes.empty()) return;
    const int size = int(bytes.size());
    std::wstring text(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), size, text.data(), int(text.size()));
    DWORD written = 0;
    WriteConsoleW(console_, text.data(), DWORD(text.size()), &written, nullptr);
  }

  HANDLE console_ = INVALID_HANDLE_VALUE;
  FILE* stream_ = nullptr;
  int number_ = -1;
  int saved_fd_ = -1;
  std::thread thread_;
};

ConsoleRelay output_relay;
ConsoleRelay error_relay;

// A standard handle the parent gave us (a file, a pipe) is kept: `kestrova
// --help > usage.txt` writes there.
bool IsGiven(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The console the program attached to, open for reading its mode as well
// as for writing (freopen's "w" would leave GetConsoleMode refused).
HANDLE OpenConsole() {
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

void UseParentConsole() {
  const bool output_given = IsGiven(STD_OUTPUT_HANDLE);
  const bool error_given = IsGiven(STD_ERROR_HANDLE);
  const bool attached = !(output_given && error_given) && AttachConsole(ATTACH_PARENT_PROCESS);
  output_relay.Start(stdout, 1, attached && !output_given ? OpenConsole() : INVALID_HANDLE_VALUE);
  error_relay.Start(stderr, 2, attached && !error_given ? OpenConsole() : INVALID_HANDLE_VALUE);
  std::atexit([] {
    output_relay.Stop();
    error_relay.Stop();
  });
  // cmd does not wait for a window program and has printed its prompt.
  if (attached && !output_given) std::fputs("\n", stdout);
}
#else
void UseParentConsole() {}
#endif

}  // namespace kestrova
