// zlib in process, gzip format at level 9 (as `gzip -9`): the decoder checks
// the CRC-32 of the output as gzip does. See reference_codec.h.
#include <zlib.h>

#include "reference_codec.h"

namespace {

constexpr int kGzipWindowBits = 15 + 16;  // the largest window, gzip header and trailer

bool Pack(const std::vector<uint8_t>& data, std::vector<uint8_t>* packed) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, kGzipWindowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  packed->resize(deflateBound(&z, uLong(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = packed->data();
  z.avail_out = uInt(packed->size());
  int result = deflate(&z, Z_FINISH);
  packed->resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END;
}

bool Unpack(const std::vector<uint8_t>& packed, uint8_t* out, size_t size) {
  z_stream z{};
  if (inflateInit2(&z, kGzipWindowBits) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = uInt(packed.size());
  z.next_out = out;
  z.avail_out = uInt(size + 1);
  int result = inflate(&z, Z_FINISH);
  bool ok = result == Z_STREAM_END && z.total_out == size;
  inflateEnd(&z);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunReferenceCodec({"bench_reference_zlib", Pack, Unpack}, argc, argv);
}
