#pragma once
// Encoder: how a compression method plugs into the packer.
//
// The packing pipeline (packer.h) reads each file, hands its bytes to one
// Encoder and writes what comes back as the entry's packed data, with the
// method byte and unpack version the encoder names.
//
//  - EncodeFile(data, continueSolid) returns the packed bytes of one file.
//    continueSolid = false: a fresh stream, decodable on its own (the decoder
//    starts with an empty window and fresh tables).
//    continueSolid = true: the stream continues from the state the previous
//    call left, as a solid archive's decoder does (the entry gets FF_SOLID).
//    The pipeline calls with true only after a call on the same object.
//  - Method() is the header's method byte: 0x30 stored, 0x31 to 0x35 the
//    levels of method version 2.9.
//  - UnpVer() is the header's unpack version: 29 (or 36 when the alternative
//    key hash is wanted for encrypted entries).
//
//  - MakeAnother() gives a new encoder of the same kind and settings, so that
//    files coded each on its own can be packed on several threads at once.
//    Such a file's packed bytes never depend on the files an encoder coded
//    before, so which encoder codes which file does not change the output.
//  - UseTaskPool() lends the encoder threads for the trials of one file.
//
// An encoder is used for one archive by one thread. Service data (comments,
// streams) never goes through the files' encoder, so that a solid stream is
// never disturbed. Add a new method to the table in encoder_registry.cpp.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kovpack/format.h"

namespace kovpack {

class TaskPool;

class Encoder {
 public:
  virtual ~Encoder() = default;
  virtual std::vector<uint8_t> EncodeFile(std::span<const uint8_t> data, bool continueSolid) = 0;
  virtual uint8_t Method() const = 0;
  virtual uint8_t UnpVer() const { return kDefaultUnpVer; }
  // Null when the encoder cannot make another (then files are coded one by one).
  virtual std::unique_ptr<Encoder> MakeAnother() const { return nullptr; }
  // Null: no threads (the default).
  virtual void UseTaskPool(TaskPool*) {}
};

// Method 0x30: the packed bytes are the file's bytes.
class StoredEncoder : public Encoder {
 public:
  std::vector<uint8_t> EncodeFile(std::span<const uint8_t> data, bool) override { return {data.begin(), data.end()}; }
  uint8_t Method() const override { return METHOD_STORED; }
  std::unique_ptr<Encoder> MakeAnother() const override { return std::make_unique<StoredEncoder>(); }
};

// The methods the command line offers, by name ("stored", ...).
struct EncoderChoice {
  const char* name;
  const char* description;
  std::unique_ptr<Encoder> (*make)();
};
std::span<const EncoderChoice> AvailableEncoders();
// The encoder named `name`, or null when there is none by that name.
std::unique_ptr<Encoder> MakeEncoder(const std::string& name);

}  // namespace kovpack
