// Big-endian (network order) reads and writes of the wire formats, in one place.
#pragma once

#include <cstdint>
#include <cstring>

namespace rpc_wire {

inline void put8(unsigned char* p, uint8_t v) { p[0] = v; }
// The high byte goes first: 0x1234 is written as 0x12 then 0x34.
inline void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
inline void put32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
// The high 32 bits are written at p and the low 32 bits at p + 4, so the eight bytes are
// big-endian throughout.
inline void put64(unsigned char* p, uint64_t v) {
  put32(p, static_cast<uint32_t>(v >> 32));
  put32(p + 4, static_cast<uint32_t>(v));
}
// The double's bit pattern is copied into an integer and sent as a 64-bit big-endian value;
// getDouble reverses this exactly.
inline void putDouble(unsigned char* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  put64(p, bits);
}

inline uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t get32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t get64(const unsigned char* p) {
  return (static_cast<uint64_t>(get32(p)) << 32) | get32(p + 4);
}
inline double getDouble(const unsigned char* p) {
  const uint64_t bits = get64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// A bounds-checked reader over a received block: every read first asks for its bytes.
class Reader {
 public:
  Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  // Comparing against the remaining bytes instead of computing pos_ + n means a huge n cannot wrap
  // around; this holds while pos_ <= size_.
  bool has(size_t n) const { return n <= size_ - pos_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  const unsigned char* here() const { return data_ + pos_; }
  // No check is made here: pos_ stays within size_ only when n was first checked with has().
  void skip(size_t n) { pos_ += n; }
  // take advances first, so the value sits just behind the new position; on failure neither the
  // position nor *v changes.
  bool u8(uint8_t* v) { return take(1) && (*v = data_[pos_ - 1], true); }
  bool u16(uint16_t* v) { return take(2) && (*v = get16(data_ + pos_ - 2), true); }
  bool u32(uint32_t* v) { return take(4) && (*v = get32(data_ + pos_ - 4), true); }
  bool u64(uint64_t* v) { return take(8) && (*v = get64(data_ + pos_ - 8), true); }
  // Returns a pointer into the received block without copying, so it is valid only while that
  // block lives.
  bool bytes(const unsigned char** p, size_t n) {
    if (!take(n)) return false;
    *p = data_ + pos_ - n;
    return true;
  }

 private:
  bool take(size_t n) {
    if (!has(n)) return false;
    pos_ += n;
    return true;
  }
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace rpc_wire
