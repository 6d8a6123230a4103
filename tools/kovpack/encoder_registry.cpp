/*
 * Maps the method names offered on the command line to factory functions. AvailableEncoders
 * exposes the table in order, with the first entry as the default. MakeEncoder builds a fresh
 * encoder by name on every call, so callers never share state through this table.
 */
#include <array>

#include "kovpack/encoder.h"
#include "kovpack/filtered_lz_encoder.h"
#include "kovpack/lz_encoder.h"
#include "kovpack/mixed_encoder.h"

namespace kovpack {

namespace {

std::unique_ptr<Encoder> MakeStored() { return std::make_unique<StoredEncoder>(); }

// Method version 2.9 LZ at one level, with the filters that pay for each file;
// the method byte is 0x30 + level.
template <int kLevel>
std::unique_ptr<Encoder> MakeLz() {
  // The template level fixes the method byte; for example, MakeLz<4> yields 0x34.
  return std::make_unique<FilteredLzEncoder>(kLevel);
}

template <CoderChoice kChoice>
std::unique_ptr<Encoder> MakeMixed() {
  // Every mixed variant uses the kBest LZ settings; only the per-file coder choice differs.
  return std::make_unique<MixedEncoder>(kChoice, LzEncoder::kBest);
}

std::unique_ptr<Encoder> MakeSmallest() {
  // Unlike MakeMixed, this one passes its own PPM options and restart allowance.
  return std::make_unique<MixedEncoder>(CoderChoice::Smaller, LzEncoder::kBest, SmallestPpmOptions(),
                                        kSmallestPpmRestartAllowance);
}

// One line per method; the first is the default of the command line.
const std::array kEncoders = {
    EncoderChoice{"best",
                  "\"lz\", and PPM for a file where it saves a byte in 16: worth its slower\n"
                  "                                    decoding (method 0x35)",
                  &MakeMixed<CoderChoice::Worthwhile>},
    EncoderChoice{"lz", "LZ with the filters that pay, optimal parsing over long searches (method 0x35)",
                  &MakeMixed<CoderChoice::Lz>},
    EncoderChoice{"ppm",
                  "per file the smaller of \"lz\" (with our x86-64 code filter too) and the\n"
                  "                                    PPM context model (order 31 in 128 MiB; after a PPM file, PPM\n"
                  "                                    unless LZ saves 4 KiB): the smallest output, slower to install\n"
                  "                                    (method 0x35)",
                  &MakeSmallest},
    EncoderChoice{"good", "LZ, optimal parsing over shorter searches (method 0x34)", &MakeLz<4>},
    EncoderChoice{"normal", "LZ, lazy matching (method 0x33)", &MakeLz<3>},
    EncoderChoice{"fast", "LZ, lazy matching over short searches (method 0x32)", &MakeLz<2>},
    EncoderChoice{"fastest", "LZ, greedy matching (method 0x31)", &MakeLz<1>},
    EncoderChoice{"stored", "no compression (method 0x30)", &MakeStored},
};

}  // namespace

// The std::array converts to a span over all eight entries, in table order.
std::span<const EncoderChoice> AvailableEncoders() { return kEncoders; }

std::unique_ptr<Encoder> MakeEncoder(const std::string& name) {
  // Only an exact, case-sensitive match is returned, the first one found; "Best" finds nothing.
  for (const EncoderChoice& choice : kEncoders)
    if (name == choice.name) return choice.make();
  // A null result leaves reporting the unknown name to the caller.
  return nullptr;
}

}  // namespace kovpack
