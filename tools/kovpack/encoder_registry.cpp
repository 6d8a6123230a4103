#include <array>

#include "kovpack/encoder.h"

namespace kovpack {

namespace {

std::unique_ptr<Encoder> MakeStored() { return std::make_unique<StoredEncoder>(); }

// One line per method; the first is the default of the command line.
const std::array kEncoders = {
    EncoderChoice{"stored", "no compression (method 0x30)", &MakeStored},
};

}  // namespace

std::span<const EncoderChoice> AvailableEncoders() { return kEncoders; }

std::unique_ptr<Encoder> MakeEncoder(const std::string& name) {
  for (const EncoderChoice& choice : kEncoders)
    if (name == choice.name) return choice.make();
  return nullptr;
}

}  // namespace kovpack
