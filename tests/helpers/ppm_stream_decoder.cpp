/*
 * Decodes PPM-coded packed data with PpmModel, over a BitReader whose buffer is filled from an
 * in-memory vector. DecodeFile resets the per-file state, fills the buffer, reads a block header,
 * then loops on bytes from the model. An escape byte followed by a code selects a new block, end
 * of file, a filter record or a match. Refill is handed to the model as its refill callback
 * through RefillThunk, so both paths share inputEnd_, readPos_ and droppedBytes_.
 */
#include "helpers/ppm_stream_decoder.h"

#include <algorithm>
#include <cstring>

PpmStreamDecoder::PpmStreamDecoder() {
  reader_.Allocate();
  model.AttachInput(&reader_, &RefillThunk, this);
}

bool PpmStreamDecoder::Refill() {
  // These are the unread bytes in the buffer. A negative count means the reader has run past the
  // loaded data, which ends input.
  int32_t kept = inputEnd_ - reader_.bytePos;
  if (kept < 0) return false;
  uint8_t* buffer = reader_.Buffer();
  // Only after more than 16384 bytes are consumed is the unread tail moved to the front.
  // droppedBytes_ keeps the count, so buffer positions still map to packed offsets.
  if (reader_.bytePos > 16384) {
    std::memmove(buffer, buffer + reader_.bytePos, kept);
    droppedBytes_ += reader_.bytePos;
    reader_.bytePos = 0;
    inputEnd_ = kept;
  } else {
    // Otherwise nothing moves, and new bytes go after everything loaded so far.
    kept = inputEnd_;
  }
  // Fills the free space rounded down to a multiple of 16, so 100 free bytes take 96, capped by
  // what remains of packed.
  size_t wanted = size_t(BitReader::kBufferSize - kept) & ~size_t(15);
  size_t n = std::min(wanted, packed_->size() - readPos_);
  std::memcpy(buffer + kept, packed_->data() + readPos_, n);
  readPos_ += n;
  inputEnd_ += static_cast<int32_t>(n);
  // The main loop refills once the reader passes 30 bytes before the end of the loaded data.
  refillBorder_ = inputEnd_ - 30;
  return true;
}

bool PpmStreamDecoder::ReadBlockHeader(Stop* stop) {
  if (reader_.bytePos > inputEnd_ - 25 && !Refill()) {
    *stop = Stop::InputEnd;
    return false;
  }
  reader_.AlignToByte();
  // The top bit of the next 16 marks a PPM block. When it is clear, the block is LZ, and its start
  // is reported as an offset into packed.
  if ((reader_.PeekBits() & 0x8000) == 0) {
    lzBlockOffset = droppedBytes_ + reader_.bytePos;
    *stop = Stop::LzBlock;
    return false;
  }
  if (!model.StartPpmBlock(&escape)) {
    *stop = Stop::HeaderRefused;
    return false;
  }
  return true;
}

bool PpmStreamDecoder::ReadFilterRecord() {
  std::vector<uint8_t> record;
  int flags = model.DecodePpmByte();
  if (flags < 0) return false;
  record.push_back(static_cast<uint8_t>(flags));
  // Low flag bits 0–5 give lengths 1–6. Length 7 reads a byte b for a length of b + 7, and length
  // 8 reads two bytes, high first, so 0x01 0x00 gives 256.
  int length = (flags & 7) + 1;
  if (length == 7) {
    int b = model.DecodePpmByte();
    if (b < 0) return false;
    record.push_back(static_cast<uint8_t>(b));
    length = b + 7;
  } else if (length == 8) {
    int b1 = model.DecodePpmByte();
    if (b1 < 0) return false;
    int b2 = model.DecodePpmByte();
    if (b2 < 0) return false;
    record.push_back(static_cast<uint8_t>(b1));
    record.push_back(static_cast<uint8_t>(b2));
    length = b1 * 256 + b2;
  }
  for (int i = 0; i < length; i++) {
    int b = model.DecodePpmByte();
    if (b < 0) return false;
    record.push_back(static_cast<uint8_t>(b));
  }
  filterRecords.push_back(record);
  return true;
}

bool PpmStreamDecoder::CopyMatch(uint32_t length, uint32_t distance) {
  // Distance counts back from the end of history_, which spans earlier files in solid mode.
  // Copying byte by byte lets a length longer than the distance repeat the copied bytes.
  if (distance > history_.size()) return false;
  for (uint32_t i = 0; i < length; i++) Put(history_[history_.size() - distance]);
  return true;
}

PpmStreamDecoder::Stop PpmStreamDecoder::DecodeFile(const std::vector<uint8_t>& packed, bool solid) {
  // A non-solid file restarts the escape byte at 2 and drops the history, but the model is not
  // reset here.
  if (!solid) {
    escape = 2;
    history_.clear();
  }
  output.clear();
  filterRecords.clear();
  reader_.Reset();
  inputEnd_ = refillBorder_ = 0;
  packed_ = &packed;
  readPos_ = droppedBytes_ = 0;

  Stop stop;
  if (!Refill()) return Stop::InputEnd;
  if (!ReadBlockHeader(&stop)) return stop;
  for (;;) {
    if (reader_.bytePos > refillBorder_ && !Refill()) return Stop::InputEnd;
    int c = model.DecodePpmByte();
    if (c < 0) {
      model.ResetPpmMinimal();
      return Stop::ModelFailure;
    }
    // Code 0 starts a new block, 2 ends the file, 3 reads a filter record, 4 copies a long match,
    // and 5 repeats the previous byte. Any other code falls through and writes the escape byte
    // itself.
    if (c == escape) {
      int code = model.DecodePpmByte();
      if (code == 0) {
        if (!ReadBlockHeader(&stop)) return stop;
        continue;
      }
      if (code < 0) return Stop::ModelFailure;  // stops without the minimal reset
      if (code == 2) return Stop::EndOfFile;
      if (code == 3) {
        if (!ReadFilterRecord()) return Stop::BadRecord;
        continue;
      }
      if (code == 4) {
        // Three bytes, high first, give distance − 2, and one byte gives length − 32. Bytes 0 0 1
        // and then 0 copy 32 bytes from 3 back.
        uint32_t distance = 0;
        for (int i = 0; i < 3; i++) {
          int b = model.DecodePpmByte();
          if (b < 0) return Stop::BadMatch;
          distance = (distance << 8) | uint32_t(b);
        }
        int length = model.DecodePpmByte();
        if (length < 0 || !CopyMatch(length + 32, distance + 2)) return Stop::BadMatch;
        continue;
      }
      if (code == 5) {
        int length = model.DecodePpmByte();
        // Distance 1 repeats the last byte length + 4 times.
        if (length < 0 || !CopyMatch(length + 4, 1)) return Stop::BadMatch;
        continue;
      }
    }
    Put(static_cast<uint8_t>(c));
  }
}
