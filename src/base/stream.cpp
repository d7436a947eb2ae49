/*
 * Wraps a C FILE over a disk file, a borrowed stream or memory, and ties the buffers it uses to
 * its lifetime. The factories fill in a Stream and leave it null when opening fails; the writing
 * methods then do nothing. Moves hand over the FILE together with its buffers, and close() ends
 * the FILE before freeing them.
 */
#include "base/stream.h"

#include <sys/stat.h>

#include <cstdarg>
#include <utility>

#include "base/cformat.h"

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
  struct stat st;
  // fstat asks about the opened file itself, and setvbuf has to come before the first read or
  // write on it.
  if (s.file_ != nullptr && mode[0] != 'r' && fstat(fileno(s.file_), &st) == 0 && S_ISREG(st.st_mode)) {
    s.file_buffer_ = std::make_unique<char[]>(FILE_BUFFER_SIZE);
    if (std::setvbuf(s.file_, s.file_buffer_.get(), _IOFBF, FILE_BUFFER_SIZE) != 0) s.file_buffer_.reset();
  }
  return s;
}

Stream Stream::from_text(std::string text) {
  Stream s;
  s.memory_ = std::make_unique<memory>();
  s.memory_->text = std::move(text);
  std::string& t = s.memory_->text;
  // A buffer of no bytes cannot be opened; an empty line reads as no input.
  if (t.empty()) t = "\n";
  // fmemopen reads from the string's own bytes, so text must not change or move while the file is
  // open.
  s.file_ = fmemopen(t.data(), t.size(), "r");
  s.owned_ = s.file_ != nullptr;
  return s;
}

Stream Stream::to_memory() {
  Stream s;
  s.memory_ = std::make_unique<memory>();
  s.memory_->written = true;
  s.file_ = open_memstream(&s.memory_->data, &s.memory_->size);
  s.owned_ = s.file_ != nullptr;
  return s;
}

std::string Stream::text() {
  if (!memory_) return {};
  // open_memstream brings data and size up to date on a flush or close; without this, recent
  // writes would be missing.
  if (file_) std::fflush(file_);
  return memory_->data ? std::string(memory_->data, memory_->size) : std::string();
}

Stream::Stream(Stream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      owned_(std::exchange(other.owned_, false)),
      memory_(std::move(other.memory_)),
      file_buffer_(std::move(other.file_buffer_)),
      print_buffer_(std::move(other.print_buffer_)) {}

Stream& Stream::operator=(Stream&& other) noexcept {
  if (this != &other) {
    // The old file is closed first, since replacing file_buffer_ would free a buffer it still
    // uses.
    close();
    file_ = std::exchange(other.file_, nullptr);
    owned_ = std::exchange(other.owned_, false);
    memory_ = std::move(other.memory_);
    file_buffer_ = std::move(other.file_buffer_);
    print_buffer_ = std::move(other.print_buffer_);
  }
  return *this;
}

Stream::~Stream() { close(); }

void Stream::print(const char* fmt, ...) {
  if (!file_) return;
  print_buffer_.clear();
  std::va_list args;
  va_start(args, fmt);
  const bool ok = c_vformat_append(print_buffer_, fmt, args);
  va_end(args);
  if (ok && !print_buffer_.empty()) std::fwrite(print_buffer_.data(), 1, print_buffer_.size(), file_);
  // One very long text does not keep its memory for the rest of the run.
  if (print_buffer_.capacity() > FILE_BUFFER_SIZE) std::string().swap(print_buffer_);
}

void Stream::write(std::string_view text) {
  if (file_ && !text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
}

void Stream::empty_memory() {
  if (!memory_ || !memory_->written || file_ == nullptr) {
    *this = to_memory();
    return;
  }
  // Writing goes on from the start; the size the C library reports follows
  // the position.
  std::fflush(file_);
  if (std::fseek(file_, 0, SEEK_SET) != 0) *this = to_memory();
}

void Stream::put(char c) {
  if (file_) std::fputc(static_cast<unsigned char>(c), file_);
}

void Stream::flush() {
  if (file_) std::fflush(file_);
}

void Stream::close() {
  // fclose writes out what is still buffered, so memory_ and file_buffer_ can be released only
  // after it.
  if (file_ && owned_) std::fclose(file_);
  else if (file_) std::fflush(file_);
  file_ = nullptr;
  owned_ = false;
  memory_.reset();
  file_buffer_.reset();
}

}  // namespace velquar
