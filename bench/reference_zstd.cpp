// libzstd in process at level 19 with the content checksum (as `zstd -19`,
// whose frames carry it by default). See reference_codec.h.
#include <zstd.h>

#include "reference_codec.h"

namespace {

bool Pack(const std::vector<uint8_t>& data, std::vector<uint8_t>* packed) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 19);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  packed->resize(ZSTD_compressBound(data.size()));
  size_t n = ZSTD_compress2(context, packed->data(), packed->size(), data.data(), data.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(n)) return false;
  packed->resize(n);
  return true;
}

bool Unpack(const std::vector<uint8_t>& packed, uint8_t* out, size_t size) {
  static ZSTD_DCtx* context = ZSTD_createDCtx();  // reused, as a decoder serving many files would
  size_t n = ZSTD_decompressDCtx(context, out, size + 1, packed.data(), packed.size());
  return !ZSTD_isError(n) && n == size;
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunReferenceCodec({"bench_reference_zstd", Pack, Unpack}, argc, argv);
}
