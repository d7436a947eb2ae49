// Values packed into bytes for MPI messages between ranks of one job (the
// same program on the same kind of machine): numbers as their bytes, so
// that a double arrives bit for bit; strings with their length before them.
#pragma once

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace velquar {

class wire_writer {
 public:
  template <class T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put_int(int value) { put(static_cast<std::int32_t>(value)); }
  void put_double(double value) { put(value); }
  void put_bool(bool value) { put(static_cast<std::uint8_t>(value ? 1 : 0)); }
  void put_string(const std::string& s) {
    put(static_cast<std::uint64_t>(s.size()));
    bytes_.append(s);
  }
  std::string take() { return std::move(bytes_); }
  size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// Reads what a wire_writer wrote, in the same order; a message cut short
// throws std::runtime_error rather than read past its end.
class wire_reader {
 public:
  explicit wire_reader(const std::string& bytes) : bytes_(bytes) {}
  template <class T>
  T get() {
    static_assert(std::is_trivially_copyable_v<T>);
    need(sizeof(T));
    T value;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  int get_int() { return static_cast<int>(get<std::int32_t>()); }
  double get_double() { return get<double>(); }
  bool get_bool() { return get<std::uint8_t>() != 0; }
  std::string get_string() {
    const auto n = static_cast<size_t>(get<std::uint64_t>());
    need(n);
    std::string s = bytes_.substr(at_, n);
    at_ += n;
    return s;
  }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  void need(size_t n) const {
    if (n > bytes_.size() - at_) throw std::runtime_error("a message between ranks was cut short");
  }
  const std::string& bytes_;
  size_t at_ = 0;
};

// `s` of rank `root` on every rank of `comm`.
inline void broadcast_string(std::string& s, int root, MPI_Comm comm) {
  std::uint64_t n = s.size();
  MPI_Bcast(&n, 1, MPI_UINT64_T, root, comm);
  s.resize(static_cast<size_t>(n));
  // In pieces below 2^31 bytes, the most one MPI count can say.
  constexpr size_t PIECE = 1u << 30;
  for (size_t at = 0; at < s.size(); at += PIECE)
    MPI_Bcast(s.data() + at, static_cast<int>(std::min(PIECE, s.size() - at)), MPI_CHAR, root, comm);
}

// The whole of a file; empty when it cannot be read (the caller says what
// is missing).
std::string whole_file(const std::string& name);

}  // namespace velquar
