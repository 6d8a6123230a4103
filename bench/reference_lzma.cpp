// liblzma in process, xz format at preset 9 with the CRC-64 check (as `xz -9`).
// See reference_codec.h.
#include <lzma.h>

#include <cstdint>

#include "reference_codec.h"

namespace {

bool Pack(const std::vector<uint8_t>& data, std::vector<uint8_t>* packed) {
  // The buffer is sized to liblzma's bound for the worst-case xz stream of this data, so encoding
  // cannot run out of room.
  packed->resize(lzma_stream_buffer_bound(data.size()));
  size_t n = 0;
  // n is the output position; it starts at 0 and the encoder moves it to the packed length.
  if (lzma_easy_buffer_encode(9, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(), packed->data(), &n,
                              packed->size()) != LZMA_OK) {
    return false;
  }
  packed->resize(n);
  return true;
}

bool Unpack(const std::vector<uint8_t>& packed, uint8_t* out, size_t size) {
  uint64_t memoryLimit = UINT64_MAX;
  size_t in = 0, n = 0;
  // One byte more than `size` of room makes a longer stream show as n > size rather than being cut
  // to fit; UINT64_MAX sets no decoder memory limit.
  lzma_ret result = lzma_stream_buffer_decode(&memoryLimit, 0, nullptr, packed.data(), &in, packed.size(), out, &n,
                                              size + 1);
  return result == LZMA_OK && n == size;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunReferenceCodec({"bench_reference_lzma", Pack, Unpack}, argc, argv);
}
