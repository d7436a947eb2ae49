// A text stream: an owned file, a borrowed standard stream, a text read from
// memory or a memory buffer written to, written with C formats. A closed (null) stream swallows everything written to it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace velquar {

class Stream {
 public:
  static constexpr size_t FILE_BUFFER_SIZE = 64 * 1024;

  Stream() = default;
  // Borrows a standard stream (stdout, stderr, stdin); never closed by us.
  static Stream borrow(std::FILE* f);
  // Opens a file with a C mode ("r", "w", "a"); a null stream on failure.
  // A regular file written to gets a buffer of FILE_BUFFER_SIZE bytes;
  // terminals, pipes and devices keep the C library's buffering.
  static Stream open(const std::string& name, const char* mode);
  // Reads the given text, as a file of that content would be read.
  static Stream from_text(std::string text);
  // Writes into memory; text() returns what was written.
  static Stream to_memory();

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
  // What a memory stream holds so far (empty for other streams).
  std::string text();
  // A memory stream emptied, its storage kept for what is written next; any
  // other stream replaced by a new memory stream.
  void empty_memory();

 private:
  // The buffer of a text or memory stream; on the heap, because the C
  // library keeps its address while the stream is open.
  struct memory {
    std::string text;     // what a text stream reads
    char* data = nullptr; // what a memory stream has written
    size_t size = 0;
    bool written = false;  // a memory stream written to (not a text read)
    ~memory() { std::free(data); }
  };

  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::unique_ptr<memory> memory_;
  // The stdio buffer of a regular file written to; the C library keeps its
  // address until the file is closed.
  std::unique_ptr<char[]> file_buffer_;
  // What print() formats before it is written; kept to be reused.
  std::string print_buffer_;
};

}  // namespace velquar
