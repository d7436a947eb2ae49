#include "base/stream.h"

#include <cstdarg>
#include <utility>

namespace velquar {

Stream Stream::borrow(std::FILE* f) {
  Stream s;
  s.file_ = f;
  s.owned_ = false;
  return s;
}

Stream Stream::open(const std::string& name, const char* mode) {
  Stream s;
  if (name.empty()) return s;
  s.file_ = std::fopen(name.c_str(), mode);
  s.owned_ = s.file_ != nullptr;
  return s;
}

Stream::Stream(Stream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), owned_(std::exchange(other.owned_, false)) {}

Stream& Stream::operator=(Stream&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

Stream::~Stream() { close(); }

void Stream::print(const char* fmt, ...) {
  if (!file_) return;
  std::va_list args;
  va_start(args, fmt);
  std::vfprintf(file_, fmt, args);
  va_end(args);
}

void Stream::write(std::string_view text) {
  if (file_ && !text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
}

void Stream::put(char c) {
  if (file_) std::fputc(static_cast<unsigned char>(c), file_);
}

void Stream::flush() {
  if (file_) std::fflush(file_);
}

void Stream::close() {
  if (file_ && owned_) std::fclose(file_);
  else if (file_) std::fflush(file_);
  file_ = nullptr;
  owned_ = false;
}

}  // namespace velquar
