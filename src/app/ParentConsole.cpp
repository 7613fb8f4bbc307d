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
  // Takes over `stream` when it is a console.
  void Start(FILE* stream) {
    const int fd = _fileno(stream);
    DWORD mode = 0;
    if (!GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode)) return;
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) return;
    const int pipe_fd = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_TEXT);
    std::fflush(stream);
    saved_fd_ = _dup(fd);
    if (pipe_fd < 0 || saved_fd_ < 0 || _dup2(pipe_fd, fd) != 0) {
      CloseHandle(read);
      if (pipe_fd >= 0) _close(pipe_fd);
      return;
    }
    _close(pipe_fd);
    // The console as the saved descriptor holds it: fd's own handle went with _dup2.
    console_ = reinterpret_cast<HANDLE>(_get_osfhandle(saved_fd_));
    stream_ = stream;
    thread_ = std::thread([this, read] { Relay(read); });
  }

  // Everything printed reaches the console before the program ends.
  void Stop() {
    if (!stream_) return;
    std::fflush(stream_);
    _dup2(saved_fd_, _fileno(stream_));  // closes the pipe's last writing end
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

}  // namespace

void UseParentConsole() {
  const bool output_given = IsGiven(STD_OUTPUT_HANDLE);
  const bool error_given = IsGiven(STD_ERROR_HANDLE);
  const bool attached = !(output_given && error_given) && AttachConsole(ATTACH_PARENT_PROCESS);
  if (attached && !output_given) std::freopen("CONOUT$", "w", stdout);
  if (attached && !error_given) std::freopen("CONOUT$", "w", stderr);
  output_relay.Start(stdout);
  error_relay.Start(stderr);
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
