// libbz2 in process with 900 kB blocks (as `bzip2 -9`); the decoder checks the
// block and stream CRCs as bzip2 does. See reference_codec.h.
#include <bzlib.h>

#include "reference_codec.h"

namespace {

bool Pack(const std::vector<uint8_t>& data, std::vector<uint8_t>* packed) {
  // The library's bound: 1% more than the data, and 600 bytes.
  unsigned int n = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  packed->resize(n);
  int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed->data()), &n,
                                        const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                        static_cast<unsigned int>(data.size()), 9, 0, 0);
  packed->resize(n);
  return result == BZ_OK;
}

bool Unpack(const std::vector<uint8_t>& packed, uint8_t* out, size_t size) {
  unsigned int n = static_cast<unsigned int>(size + 1);
  int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out), &n,
                                          const_cast<char*>(reinterpret_cast<const char*>(packed.data())),
                                          static_cast<unsigned int>(packed.size()), 0, 0);
  return result == BZ_OK && n == size;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunReferenceCodec({"bench_reference_bzip2", Pack, Unpack}, argc, argv);
}
