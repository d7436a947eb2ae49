// A text stream: an owned file or a borrowed standard stream, written with
// C formats. A closed (null) stream swallows everything written to it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace velquar {

class Stream {
 public:
  Stream() = default;
  // Borrows a standard stream (stdout, stderr, stdin); never closed by us.
  static Stream borrow(std::FILE* f);
  // Opens a file with a C mode ("r", "w", "a"); a null stream on failure.
  static Stream open(const std::string& name, const char* mode);

  Stream(Stream&& other) noexcept;
  Stream& operator=(Stream&& other) noexcept;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream();

  bool is_open() const { return file_ != nullptr; }
  std::FILE* file() const { return file_; }

  void print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void write(std::string_view text);
  void put(char c);
  void flush();
  void close();

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
};

}  // namespace velquar
