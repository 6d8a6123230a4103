#pragma once
// The packer's LZ compressor for method 2.9: a match finder over a 4 MiB
// window, greedy, lazy or optimal parsing, Huffman tables rebuilt per block
// when the statistics change, and solid streams that continue across files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kovpack {

// A filter record to write into a file's stream where its data reaches
// `position`. No match crosses that point, so the record's block starts right
// there. Marks are in order of position; several at one position (chained
// filters) keep their order.
struct FilterMark {
  size_t position;
  std::vector<uint8_t> record;  // the bytes after main symbol 257
};

class LzEncoder {
 public:
  static constexpr int kFastest = 1;
  static constexpr int kBest = 5;

  // Level kFastest (greedy, short chains) to kBest (optimal parsing, long chains).
  explicit LzEncoder(int level = kBest);
  ~LzEncoder();
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // Compresses one file into its own packed stream. With continueSolid the
  // stream continues the previous file's: matches may reach into the earlier
  // files and the tables and recent distances carry over, as the decoder keeps
  // them for a file with the solid flag. Without it everything starts afresh.
  std::vector<uint8_t> EncodeFile(const uint8_t* data, size_t size, bool continueSolid);
  // The same, with filter records at the marked positions.
  std::vector<uint8_t> EncodeFile(const uint8_t* data, size_t size, bool continueSolid,
                                  const std::vector<FilterMark>& filters);

  // For streams in which another coder (PPM) codes some files. A file coded by
  // the other coder still joins the history that matches reach into, as the
  // decoder's window holds it; the decoder then reads a block header before the
  // next LZ data. Without continueSolid the stream starts afresh with it.
  void SkipFile(const uint8_t* data, size_t size, bool continueSolid);
  // Whether the decoder goes on with this encoder's tables at the start of the
  // next file of the stream, reading no block header.
  bool DecoderKeepsTables() const;
  // At the start of such a file: the block end and "a new block follows" under
  // those tables, up to the byte boundary where the other coder's block header
  // goes. Afterwards the decoder expects a header before LZ data again.
  std::vector<uint8_t> EndTablesMarker();
  // The same bytes, leaving the encoder as it is.
  std::vector<uint8_t> EndTablesMarkerBytes() const;

  // Taking a file back. A stream that mixes coders may encode a file with both
  // and keep the smaller: the encoder that lost goes back to where it was.
  // Mark() is taken before EncodeFile; UndoFile then leaves the encoder as
  // SkipFile would have left it from the mark, with `data` (the file's own
  // bytes, as the other coder's decoder writes them) in the history.
  struct Mark;
  Mark MarkState() const;
  void UndoFile(const Mark& mark, const uint8_t* data, size_t size);

  // What the encoder has written since it was created.
  struct Statistics {
    uint64_t tableSets = 0;
    uint64_t literals = 0;
    uint64_t repeatLastMatches = 0;  // symbol 258
    uint64_t repeatMatches = 0;      // symbols 259..262
    uint64_t shortMatches = 0;       // symbols 263..270
    uint64_t longMatches = 0;        // symbols 271..298
  };
  const Statistics& statistics() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What the decoder keeps from one file of a stream to the next, and the
// encoder's cost estimates built from it: small enough to copy per file.
struct LzEncoder::Mark {
  struct Saved;
  std::shared_ptr<const Saved> saved;
};

}  // namespace kovpack
