// Archives from the writer, read back by the module's own reader and decoders:
// every header feature the writer produces must come back as it was meant.
#include <gtest/gtest.h>

#include <fstream>

#include "archive/archive_reader.h"
#include "archive/packed_data_io.h"
#include "archive/volume.h"
#include "crypto/aes.h"
#include "crypto/key_derivation.h"
#include "errors/error_state.h"
#include "feedback/cancel_state.h"
#include "helpers/process_state.h"
#include "helpers/recording_ui_host.h"
#include "helpers/temp_folder.h"
#include "kovpack/archive_writer.h"
#include "kovpack/damage.h"
#include "kovpack/lz_encoder.h"
#include "kovpack/password_cipher.h"
#include "support/crc32.h"
#include "unpack/decompressor.h"

namespace kovpack {
namespace {

namespace fs = std::filesystem;

// Builds deterministic test data that changes with both the position and the seed, so two seeds
// differ at every index. Example: seed 1 gives 1, 8, 15 for the first three bytes, and the `(i >>
// 8) * 3` term shifts the pattern by 3 every 256 bytes so it does not repeat with a period of 256.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes data(size);
  for (size_t i = 0; i < size; i++) data[i] = uint8_t(i * 7 + seed + (i >> 8) * 3);
  return data;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void WriteFile(const fs::path& path, const Bytes& bytes) {
  // The temporary stream is closed at the end of the full expression, so the file is complete
  // before any reader opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The module's side of one run: one data I/O and one decoder for every entry,
// as the extraction driver keeps them (solid streams continue in the decoder).
class ModuleSide {
 public:
  // The decoder holds a pointer to `io_`, and both live as long as this object, so consecutive
  // `Unpack` calls on one ModuleSide share the decoder state that solid entries rely on.
  ModuleSide() : decoder_(&io_) {
    io_.ResetIo();
    decoder_.InitDecompressor();
  }

  // The unpacked data of the block the reader stands on, read from the block's
  // data area (and the following volumes when it continues) and decoded.
  // `crcOk` tells whether the CRC check of the data passed.
  Bytes Unpack(ArchiveReader& reader, bool* crcOk, const char* password = "") {
    // A service block's header sits in `serviceHeader` and a file block's in `fileHeader`;
    // everything below works on whichever one the current block type selects.
    const bool service = reader.blockType == SERVICE_BLOCK;
    ::FileHeader& header = service ? reader.serviceHeader : reader.fileHeader;
    // The output buffer is capped at 16 MiB (1 << 24 = 16777216 bytes) so that an entry whose
    // header claims a huge or unknown size still gets a bounded buffer; it is shrunk to the bytes
    // actually written at the end.
    Bytes out(size_t(std::min<uint64_t>(header.fullUnpSize, 1 << 24)));
    // Both running CRCs start at all ones, so the finished unpacked CRC is the complement of the
    // stored one, which is why the comparison below uses `~fileCrc`.
    io_.unpackedCrc = io_.packedCrc = 0xFFFFFFFF;
    io_.unpackedBytesWritten = io_.packedBytesRead = 0;
    io_.UnpackToMemory(out.data(), out.size());
    bool encrypted = header.flags & FF_ENCRYPTED;
    // Decryption is switched on only for encrypted entries (version 0 otherwise), and the salt is
    // passed only when the header carries FF_SALT; the last argument is true from unpack version
    // 36 up.
    io_.SetDecryption(encrypted ? header.unpVer : 0, password, (header.flags & FF_SALT) ? header.salt : nullptr,
                      header.unpVer >= 36);
    // `packedLeft` bounds how many packed bytes the data I/O will hand out for this entry, so
    // reading stops at the end of its data area.
    io_.packedLeft = int64_t(header.fullPackSize);
    io_.AttachFiles(&reader, nullptr);
    io_.showProgress = false;
    // With FF_CONT_NEXT set, the data I/O opens the next volume by itself when this part's data
    // runs out; callers never see the continued parts as separate blocks.
    io_.continueInNextVolume = header.flags & FF_CONT_NEXT;
    io_.headerOverride = service ? &reader.serviceHeader : nullptr;
    // The data area ends where the next block starts, so its start is `nextBlock - fullPackSize`;
    // for example, nextBlock 1200 with 100 packed bytes seeks to 1100.
    reader.Seek(reader.nextBlock - int64_t(header.fullPackSize));
    if (header.method == METHOD_STORED) {
      uint8_t buffer[65536];
      uint64_t remaining = header.fullUnpSize;
      int n;
      // Each chunk is trimmed to the unpacked bytes still expected, so any packed bytes read
      // beyond `fullUnpSize` are never written to the output.
      while ((n = io_.ReadPacked(buffer, sizeof buffer)) > 0) {
        size_t use = size_t(std::min<uint64_t>(uint64_t(n), remaining));
        io_.WriteUnpacked(buffer, use);
        remaining -= use;
      }
    } else {
      // LZ entries go through the shared decoder; the solid flag tells it to continue from the
      // previous entry's state instead of starting fresh.
      decoder_.unpackedSize = header.fullUnpSize;
      decoder_.DecodeFile(header.unpVer, (header.flags & FF_SOLID) != 0);
    }
    // After a volume switch the header is the last part's, with the whole CRC.
    ::FileHeader& last = service ? reader.serviceHeader : reader.fileHeader;
    *crcOk = io_.unpackedCrc == ~last.fileCrc;
    // Shrinks the buffer to the bytes actually written, so a short or cut data area shows up as a
    // shorter result rather than trailing zeros.
    out.resize(size_t(io_.unpackedBytesWritten));
    return out;
  }

 private:
  PackedDataIo io_;
  Decompressor decoder_;
};

class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process-wide error and exit-code state persists between tests, so it is cleared before each
    // one for `CurrentExitCode` checks to see only this test's outcome.
    ResetProcessState();
  }

  // Writes the bytes into the test's temporary folder and returns the path, giving each opened
  // archive a real file as the reader requires.
  std::string Save(const Bytes& bytes, const std::string& name = "test.kov") {
    fs::path path = dir / name;
    WriteFile(path, bytes);
    return path.string();
  }

  // Opens an archive and reads its first block after the main block.
  static bool Open(ArchiveReader& reader, const std::string& path) { return reader.OpenArchive(path.c_str(), nullptr); }

  RecordingUiHost ui;
  TempFolder dir;
};

// Only the modification time is set, so the other three times start unset and are checked as
// absent unless a case fills them in.
EntryInfo Entry(std::u16string name, NameForm form = NameForm::Auto) {
  EntryInfo entry;
  entry.name = std::move(name);
  entry.nameForm = form;
  entry.times.mtime = {2019, 3, 4, 5, 6, 7, 0};
  return entry;
}

// The ASSERT ends only this helper, not the calling test; when the written time is unset, the read
// time must also be unset and nothing else is compared.
void ExpectTime(const TimeStamp& read, const EntryTime& written, const char* which) {
  SCOPED_TRACE(which);
  ASSERT_EQ(read.IsSet(), written.IsSet());
  if (!written.IsSet()) return;
  EXPECT_EQ(read.year, written.year);
  EXPECT_EQ(read.month, written.month);
  EXPECT_EQ(read.day, written.day);
  EXPECT_EQ(read.hour, written.hour);
  EXPECT_EQ(read.minute, written.minute);
  EXPECT_EQ(read.second, written.second);
  EXPECT_EQ(read.remainder, written.remainder);
}

std::u16string WideName(const ::FileHeader& header) {
  std::u16string name;
  // Copies wide characters up to the zero terminator, so `nameW` must be terminated by the reader.
  for (const WideChar* p = header.nameW; *p; p++) name.push_back(*p);
  return name;
}

TEST_F(RoundTrip, FileHeadersNamesTimesAndData) {
  struct Case {
    EntryInfo entry;
    Bytes data;
    std::string narrow;  // the name the reader keeps in the OEM form
    bool unicode;
  };
  std::vector<Case> cases;
  {
    EntryInfo timed = Entry(u"dir/times.txt");
    timed.times.mtime = {2021, 12, 31, 23, 59, 59, 9999999};
    timed.times.ctime = {2001, 2, 3, 4, 5, 7, 0x120000};
    timed.times.atime = {2030, 6, 15, 12, 0, 0, 1};
    timed.times.arctime = {1999, 9, 9, 9, 9, 9, 0x003400};
    timed.attributes = kAttrReadOnly | kAttrHidden | kAttrArchive;
    cases.push_back({timed, Pattern(10, 1), "dir\\times.txt", false});
  }
  // The narrow name replaces each character outside the OEM form with '_', so "é" and "€" each
  // become one underscore; forward slashes in the entry name come back as backslashes.
  cases.push_back({Entry(u"sub\\caf\u00e9 \u20ac.txt"), Pattern(33, 2), "sub\\caf_ _.txt", true});
  // With NameForm::Utf8 the narrow name holds the UTF-8 bytes of the name, and the wide copy is
  // still kept, so the unicode flag is expected.
  cases.push_back({Entry(u"\u65e5\u672c\\\u30d5\u30a1\u30a4\u30eb.txt", NameForm::Utf8), Pattern(5, 3),
                   "\xE6\x97\xA5\xE6\x9C\xAC\\\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt", true});
  // The emoji is one code point but two UTF-16 units, and it reads back as two underscores, "__".
  cases.push_back({Entry(u"emoji \U0001F600.txt"), Pattern(7, 4), "emoji __.txt", true});
  {
    EntryInfo large = Entry(u"large.bin");
    large.forceLarge = true;
    cases.push_back({large, Pattern(1000, 5), "large.bin", false});
  }
  {
    EntryInfo unix = Entry(u"unix.sh");
    unix.hostOs = kHostUnix;
    unix.attributes = 0x1FF;
    cases.push_back({unix, Pattern(3, 6), "unix.sh", false});
  }

  ArchiveOptions options;
  // A 3000-byte prefix in front of the archive must be found by the reader, which reports it
  // through `archiveStart`.
  options.prefix = Pattern(3000, 7);
  MemorySink sink;
  ArchiveWriter writer(options, sink);
  for (const Case& c : cases) writer.AddFile(c.entry, StoredData(c.data));
  EntryInfo folder = Entry(u"dir");
  folder.times.ctime = {2000, 1, 1, 0, 0, 1, 0};
  writer.AddDirectory(folder);
  writer.Finish();

  ArchiveReader reader;
  // The `.exe` name together with the prefix exercises opening an archive that does not begin at
  // offset 0.
  ASSERT_TRUE(Open(reader, Save(sink.volumes[0], "setup.exe")));
  EXPECT_EQ(reader.archiveStart, 3000u);
  EXPECT_FALSE(reader.isSolid || reader.isVolume || reader.headersEncrypted);
  ModuleSide module;
  // The cases are read back in the order they were added, each followed directly by its data area;
  // the directory comes after them and the end block last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.narrow);
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    ASSERT_EQ(reader.blockType, FILE_BLOCK);
    const ::FileHeader& h = reader.fileHeader;
    // The reader's own CRC of the header bytes must match the stored one, proving that the writer
    // computes the header CRC over the same range.
    EXPECT_EQ(reader.computedCrc, h.headCrc);
    EXPECT_STREQ(h.name, c.narrow.c_str());
    EXPECT_EQ((h.flags & FF_UNICODE) != 0, c.unicode);
    if (c.unicode) EXPECT_EQ(WideName(h), c.entry.name);
    EXPECT_EQ((h.flags & FF_LARGE) != 0, c.entry.forceLarge);
    EXPECT_EQ(h.fullPackSize, c.data.size());
    EXPECT_EQ(h.fullUnpSize, c.data.size());
    EXPECT_EQ(h.hostOs, c.entry.hostOs);
    EXPECT_EQ(h.fileAttr, c.entry.attributes);
    EXPECT_EQ(h.unpVer, kDefaultUnpVer);
    EXPECT_EQ(h.method, METHOD_STORED);
    ExpectTime(h.mtime, c.entry.times.mtime, "mtime");
    ExpectTime(h.ctime, c.entry.times.ctime, "ctime");
    ExpectTime(h.atime, c.entry.times.atime, "atime");
    ExpectTime(h.arctime, c.entry.times.arctime, "arctime");
    bool crcOk = false;
    // One ModuleSide serves all entries, just as extraction keeps one data I/O and decoder across
    // the archive.
    EXPECT_EQ(module.Unpack(reader, &crcOk), c.data);
    EXPECT_TRUE(crcOk);
    reader.SkipToNextBlock();
  }
  // The directory entry has no data, so it is only checked for its type, its attribute and the one
  // time set on it.
  ASSERT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_TRUE(reader.IsDirectoryEntry());
  EXPECT_EQ(reader.fileHeader.fileAttr & kAttrDirectory, kAttrDirectory);
  ExpectTime(reader.fileHeader.ctime, folder.times.ctime, "folder ctime");
  reader.SkipToNextBlock();
  ASSERT_GT(reader.ReadBlockHeader(), 0);
  EXPECT_EQ(reader.blockType, END_BLOCK);
  reader.SkipToNextBlock();
  // After the end block, reading returns 0 instead of a block, so the writer emits nothing beyond
  // it.
  EXPECT_EQ(reader.ReadBlockHeader(), 0);
  // No line at all may reach the UI for a well-formed archive, neither an error nor any other
  // message.
  EXPECT_TRUE(ui.lines.empty());
  EXPECT_EQ(CurrentExitCode(), EXIT_OK);
}

TEST_F(RoundTrip, UnknownSizeReadsAsTheLargestSize) {
  MemorySink sink;
  ArchiveWriter writer({}, sink);
  EntryInfo entry = Entry(u"stream.bin");
  entry.unknownSize = true;
  writer.AddFile(entry, StoredData(Pattern(100, 1)));
  writer.Finish();
  ArchiveReader reader;
  ASSERT_TRUE(Open(reader, Save(sink.volumes[0])));
  ASSERT_GT(reader.ReadBlockHeader(), 0);
  // An unknown size is not stored as the real 100 bytes; the reader reports this fixed largest
  // value, while the packed size still gives the actual data length.
  EXPECT_EQ(reader.fileHeader.fullUnpSize, 9223372032559808512ull);
  EXPECT_EQ(reader.fileHeader.fullPackSize, 100u);
}

TEST_F(RoundTrip, CommentStreamAndSecurityBlocks) {
  for (bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16 ? "UTF-16 comment" : "8-bit comment");
    // The same text in two encodings: UTF-16LE with two bytes per character, and single bytes with
    // 0xE9 outside ASCII.
    Bytes comment = utf16 ? Bytes{'T', 0, '=', 0, 0xE9, 0} : Bytes{'T', '=', 0xE9};
    MemorySink sink;
    ArchiveWriter writer({}, sink);
    writer.AddComment(comment, utf16);
    writer.AddFile(Entry(u"host.txt"), StoredData(Pattern(5, 1)));
    writer.AddStream(u":stream\u00e9", StoredData(Pattern(70, 2)));
    writer.AddSecurity(StoredData(Pattern(20, 3)));
    writer.Finish();

    ArchiveReader reader;
    ASSERT_TRUE(Open(reader, Save(sink.volumes[0])));
    // `hasComment` is set while the archive is opened, before any block is read, which is why it
    // can be checked first.
    EXPECT_TRUE(reader.hasComment) << "found by the pre-scan";
    ModuleSide module;
    bool crcOk = false;
    ASSERT_GT(reader.FindServiceBlock("CMT"), 0);
    // Bit 0 of the comment block's attributes marks the UTF-16 form, and the comment carries no
    // extra service data.
    EXPECT_EQ(reader.serviceHeader.fileAttr & 1, utf16 ? 1u : 0u);
    EXPECT_TRUE(reader.serviceHeader.serviceData.size() == 0);
    EXPECT_EQ(module.Unpack(reader, &crcOk), comment);
    EXPECT_TRUE(crcOk);
    reader.SkipToNextBlock();

    // FindServiceBlock advances from the current position, so the comment block must be skipped
    // first for the stream block to be found after it.
    ASSERT_GT(reader.FindServiceBlock("STM"), 0);
    EXPECT_EQ(reader.computedCrc, reader.serviceHeader.headCrc);
    // The stream name is kept as UTF-16LE bytes in the service data, with its leading colon, and
    // with 'é' written as 0xE9, 0.
    const auto& name = reader.serviceHeader.serviceData;
    EXPECT_EQ(Bytes(name.data(), name.data() + name.size()),
              Bytes({':', 0, 's', 0, 't', 0, 'r', 0, 'e', 0, 'a', 0, 'm', 0, 0xE9, 0}));
    EXPECT_EQ(module.Unpack(reader, &crcOk), Pattern(70, 2));
    EXPECT_TRUE(crcOk);
    reader.SkipToNextBlock();

    // The security block directly follows the stream block, so an ordinary header read reaches it
    // without a search.
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_STREQ(reader.serviceHeader.name, "ACL");
    EXPECT_EQ(module.Unpack(reader, &crcOk), Pattern(20, 3));
    EXPECT_TRUE(crcOk);
  }
}

// LZ-packed entries: one stream per file, and one solid stream across files
// that the module's single decoder follows through FF_SOLID.
TEST_F(RoundTrip, PackedAndSolidEntries) {
  // The second file uses the same seed as the first, and the third is a run of one byte; both let
  // a solid stream reuse earlier data.
  const Bytes files[] = {Pattern(20000, 1), Pattern(5000, 1), Bytes(3000, 'z'), Pattern(9000, 2)};
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "per file");
    ArchiveOptions options;
    options.solid = solid;
    MemorySink sink;
    ArchiveWriter writer(options, sink);
    // The comment is encoded by its own encoder as a non-solid stream, so it does not feed the
    // dictionary that the files share.
    LzEncoder commentEncoder(LzEncoder::kFastest);
    Bytes comment = Pattern(400, 9);
    PackedData packedComment;
    packedComment.bytes = commentEncoder.EncodeFile(comment.data(), comment.size(), false);
    packedComment.method = 0x33;
    packedComment.unpSize = comment.size();
    packedComment.crc = DataCrc(comment);
    // The comment is added before the files, so it is the first service block the reader finds.
    writer.AddComment(packedComment, 0);

    // One encoder is kept across all files, so a solid file can refer back to data from the files
    // before it.
    LzEncoder encoder;
    for (size_t i = 0; i < std::size(files); i++) {
      PackedData packed;
      // Only files after the first continue the solid stream; the first always starts fresh, even
      // in a solid archive.
      packed.solid = solid && i > 0;
      packed.bytes = encoder.EncodeFile(files[i].data(), files[i].size(), packed.solid);
      packed.method = 0x35;
      packed.unpSize = files[i].size();
      packed.crc = DataCrc(files[i]);
      writer.AddFile(Entry(u"f" + std::u16string(1, char16_t(u'0' + i))), packed);
    }
    writer.Finish();

    ArchiveReader reader;
    ASSERT_TRUE(Open(reader, Save(sink.volumes[0])));
    EXPECT_EQ(reader.isSolid, solid);
    bool crcOk = false;
    ASSERT_GT(reader.FindServiceBlock("CMT"), 0);
    {
      // A fresh decoder here keeps the comment's state out of the decoder that follows the files'
      // solid stream.
      ModuleSide commentSide;  // service data gets a decoder of its own
      EXPECT_EQ(commentSide.Unpack(reader, &crcOk), comment);
      EXPECT_TRUE(crcOk);
    }
    reader.SkipToNextBlock();
    ModuleSide module;
    for (const Bytes& data : files) {
      ASSERT_GT(reader.ReadBlockHeader(), 0);
      // In a solid archive, each file but the first must carry FF_SOLID; per-file archives must
      // carry it on none.
      EXPECT_EQ((reader.fileHeader.flags & FF_SOLID) != 0, solid && &data != &files[0]);
      EXPECT_EQ(module.Unpack(reader, &crcOk), data);
      EXPECT_TRUE(crcOk);
      reader.SkipToNextBlock();
    }
  }
}

// Volumes written to files under the names the module looks for; the module's
// reader follows them, inside split entries and at end blocks.
TEST_F(RoundTrip, VolumeSetsInBothNamings) {
  const Bytes big = Pattern(7000, 1), small = Pattern(300, 2);
  for (bool newNaming : {true, false}) {
    SCOPED_TRACE(newNaming ? "new naming" : "old naming");
    ArchiveOptions options;
    options.prefix = Pattern(2000, 3);
    // With a 2000-byte prefix and a 2600-byte limit on each volume, the 7000-byte file must span
    // several volumes, so at least four files are expected.
    options.volumeSize = 2600;
    options.newNaming = newNaming;
    std::string first = (dir / (newNaming ? "setup.part1.exe" : "setup.exe")).string();
    FileSink sink(first, newNaming);
    ArchiveWriter writer(options, sink);
    writer.AddComment(Bytes{'T', '=', '1'}, false);
    writer.AddFile(Entry(u"big.bin"), StoredData(big));
    writer.AddStream(u":s", StoredData(small));
    writer.AddFile(Entry(u"small.bin"), StoredData(small));
    writer.Finish();
    ASSERT_GE(sink.Names().size(), 4u);
    // The second volume's name shows the naming scheme: ".part2.kov" under the new naming, ".k00"
    // under the old.
    EXPECT_EQ(sink.Names()[1], (dir / (newNaming ? "setup.part2.kov" : "setup.k00")).string());

    // Walk the set as extraction does: data read through the data I/O crosses
    // volumes by itself; an end block with EF_NEXT_VOLUME switches explicitly.
    ArchiveReader reader;
    ASSERT_TRUE(Open(reader, first));
    EXPECT_TRUE(reader.isVolume);
    EXPECT_FALSE(reader.notFirstVolume);
    ModuleSide module;
    std::vector<std::pair<std::string, Bytes>> read;
    while (reader.ReadBlockHeader() > 0) {
      if (reader.blockType == END_BLOCK) {
        if (!(reader.endHeader.flags & EF_NEXT_VOLUME)) break;
        // NextVolume opens the following file; reading resumes at `blockStart` so the new volume's
        // blocks are read from there.
        ASSERT_TRUE(NextVolume(reader, nullptr));
        reader.Seek(reader.blockStart);
        continue;
      }
      ASSERT_TRUE(reader.blockType == FILE_BLOCK || reader.blockType == SERVICE_BLOCK);
      const ::FileHeader& header = reader.blockType == FILE_BLOCK ? reader.fileHeader : reader.serviceHeader;
      // A part with FF_CONT_PREV is never reached here, because Unpack already read it through the
      // data I/O and SkipToNextBlock moves past it.
      EXPECT_FALSE(header.flags & FF_CONT_PREV) << "a continued part is read through the data I/O only";
      std::string name = header.name;
      bool crcOk = false;
      Bytes data = module.Unpack(reader, &crcOk);
      EXPECT_TRUE(crcOk) << name;
      read.emplace_back(name, data);
      reader.SkipToNextBlock();
    }
    // Four blocks come back: the comment first, then the big file, the stream, and the small file.
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[1], std::make_pair(std::string("big.bin"), big));
    EXPECT_EQ(read[2], std::make_pair(std::string("STM"), small));
    EXPECT_EQ(read[3], std::make_pair(std::string("small.bin"), small));
    // The streamed message is built only when the check fails, so `errorLines[0]` is read only
    // when the list is not empty.
    EXPECT_TRUE(ui.errorLines.empty()) << ui.errorLines[0];
    // Every volume was found under its expected name, so the user is never asked for one.
    EXPECT_EQ(ui.volumeQuestions, 0);

    // A later volume opened on its own is known as one.
    ArchiveReader later;
    // Only the later volume is opened here, so `notFirstVolume` must come from that file's own
    // main header.
    ASSERT_TRUE(Open(later, sink.Names()[1]));
    EXPECT_TRUE(later.notFirstVolume);
  }
}

// A cipher with a fixed salt, so that the test does not depend on chance.
class FixedSaltCipher : public PasswordCipher {
 public:
  using PasswordCipher::PasswordCipher;
  // A fixed salt makes the encrypted bytes the same on every run, so the plain salt can be
  // compared byte for byte below.
  Salt NewSalt() override { return Salt{9, 8, 7, 6, 5, 4, 3, 2}; }
};

// Encrypted headers and data taken apart with the module's key derivation and
// AES: the header key follows encryptVersion, the data key the entry's unpack
// version, each header is encrypted on its own after its plain salt, and the
// data follows the padded header.
TEST_F(RoundTrip, EncryptionTheModuleCanUndo) {
  // Long enough that the two key hashes differ (a feed of more than two SHA-1 blocks).
  const std::string longPassword = "p\xC3\xA4ss " + std::string(70, 'w');
  // The test keeps this pointer in the cipher and the lambda, and `longPassword` outlives both.
  const char* password = longPassword.c_str();
  FixedSaltCipher cipher(password);
  ArchiveOptions options;
  options.cipher = &cipher;
  options.encryptFiles = true;
  options.encryptHeaders = true;
  options.encryptVersion = 36;
  MemorySink sink;
  ArchiveWriter writer(options, sink);
  const Bytes data = Pattern(1000, 3);
  writer.AddFile(Entry(u"secret.bin"), StoredData(data));  // unpVer 29
  writer.Finish();
  const Bytes& archive = sink.volumes[0];
  // Record 1 is the file block, placed 21 bytes in (7 + 14), right after the blocks before it.
  const BlockRecord& block = writer.Layout()[1];
  ASSERT_EQ(block.offset, 7u + 14);

  // Decrypts a copy of an archive range in place with keys derived the module's way;
  // `preserveInput` selects between the header key and the data key derivation.
  auto decrypt = [&](size_t offset, size_t size, const uint8_t* salt, bool preserveInput) {
    Bytes bytes(archive.begin() + offset, archive.begin() + offset + size);
    AesDecryptor aes;
    DeriveKeys(&aes, password, salt, preserveInput, false);
    aes.DecryptCbc(bytes.data(), ptrdiff_t(bytes.size()), bytes.data());
    return bytes;
  };
  // Each encrypted header starts with its 8-byte salt in plain form, and everything after it is
  // ciphertext.
  const uint8_t* headerSalt = archive.data() + block.offset;
  EXPECT_EQ(Bytes(headerSalt, headerSalt + 8), Bytes({9, 8, 7, 6, 5, 4, 3, 2}));
  Bytes header = decrypt(block.offset + 8, block.headerSize - 8, headerSalt, true);
  ASSERT_EQ(header[2], FILE_BLOCK);
  uint16_t headSize = GetU16(header, 5);
  // The header is padded to whole 16-byte AES blocks after the salt; for example, a headSize of 50
  // pads to 64, giving 72 bytes in all.
  EXPECT_EQ(block.headerSize, 8 + (headSize + 15) / 16 * 16);
  // The stored 16-bit header CRC is the low half of the complemented CRC32 over the bytes from
  // offset 2 to headSize.
  EXPECT_EQ(GetU16(header, 0), uint16_t(~Crc32(0xFFFFFFFFu, header.data() + 2, headSize - 2)));
  EXPECT_EQ(Text(Bytes(header.begin() + 32, header.begin() + 42)), "secret.bin");
  EXPECT_EQ(header[24], 29);
  // The stored packed size is the 1000 data bytes padded up to the next 16-byte block, 1008.
  EXPECT_EQ(GetU32(header, 7), 1008u);
  // The data salt follows the 10-byte name, which starts at offset 32, so it sits at offset 42.
  const uint8_t* dataSalt = header.data() + 42;

  // The data key uses the other derivation than the header key, since the entry's unpack version
  // is 29 while headers follow encryptVersion 36.
  Bytes plain = decrypt(block.offset + block.headerSize, 1008, dataSalt, false);
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 1000), data);
  EXPECT_EQ(GetU32(header, 16), DataCrc(data));
}

TEST_F(RoundTrip, DamagedArchives) {
  MemorySink sink;
  ArchiveWriter writer({}, sink);
  writer.AddFile(Entry(u"a.txt"), StoredData(Pattern(50, 1)));
  writer.AddFile(Entry(u"b.txt"), StoredData(Pattern(60, 2)));
  writer.Finish();
  const Bytes& good = sink.volumes[0];
  // Layout record 1 is the first file, "a.txt"; each damage case below alters only its block.
  const BlockRecord a = writer.Layout()[1];

  {
    SCOPED_TRACE("a header byte changed after its CRC");
    Bytes bytes = good;
    // The changed byte lies inside the header but after the stored CRC, so only the header CRC
    // check can catch it.
    damage::ChangeHeaderByte(bytes, a, 20);
    ArchiveReader reader;
    ASSERT_TRUE(Open(reader, Save(bytes)));
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_TRUE(reader.brokenHeader);
    // (Reported by the pre-scan of the open as well.)
    ASSERT_FALSE(ui.errorLines.empty());
    // The same message can appear more than once, from the pre-scan of the open and again from the
    // read, so every line is checked.
    for (const std::string& line : ui.errorLines) EXPECT_EQ(line, "The file \"a.txt\" header is corrupt");
    EXPECT_EQ(CurrentExitCode(), EXIT_WARNING);
  }
  {
    SCOPED_TRACE("a wrong data CRC");
    // Each case clears the error state and the UI log, so the exit code and the lines reflect that
    // case only.
    ResetErrorState();
    ui.ClearLog();
    Bytes bytes = good;
    damage::SetFileCrc(bytes, a, 0xDEADBEEF);
    ArchiveReader reader;
    ASSERT_TRUE(Open(reader, Save(bytes)));
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_FALSE(reader.brokenHeader);
    ModuleSide module;
    bool crcOk = true;
    // A wrong data CRC still yields the data; only the CRC result reports the mismatch, and the
    // header itself stays valid.
    EXPECT_EQ(module.Unpack(reader, &crcOk), Pattern(50, 1));
    EXPECT_FALSE(crcOk);
  }
  {
    SCOPED_TRACE("a headSize below 7");
    ResetErrorState();
    ui.ClearLog();
    Bytes bytes = good;
    damage::SetHeadSize(bytes, a, 5);
    ArchiveReader reader;
    ASSERT_TRUE(Open(reader, Save(bytes)));
    EXPECT_EQ(reader.ReadBlockHeader(), 0);
    ASSERT_FALSE(ui.errorLines.empty());
    for (const std::string& line : ui.errorLines) EXPECT_EQ(line, "The file \"???\" header is corrupt");
    EXPECT_EQ(CurrentExitCode(), EXIT_CRC);
  }
  {
    SCOPED_TRACE("an unknown block with a data area");
    ResetErrorState();
    ui.ClearLog();
    Bytes bytes = good;
    // The unknown block goes in front of "a.txt", and it carries a 1000-byte data area that the
    // reader must skip.
    damage::InsertAt(bytes, a.offset, damage::UnknownBlock(0x78, 1000));
    ArchiveReader reader;
    ASSERT_TRUE(Open(reader, Save(bytes)));
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_EQ(reader.blockType, 0x78);
    // The next block lies 11 bytes plus the 1000-byte data area past the insert point, so the data
    // area is skipped, not parsed as a header.
    EXPECT_EQ(reader.nextBlock, int64_t(a.offset + 11 + 1000));
    reader.SkipToNextBlock();
    ASSERT_GT(reader.ReadBlockHeader(), 0);
    EXPECT_STREQ(reader.fileHeader.name, "a.txt");
    // The unknown block is passed over without any UI message.
    EXPECT_TRUE(ui.lines.empty());
  }
  {
    SCOPED_TRACE("cut at every offset");
    for (size_t length = 0; length < good.size(); length++) {
      Bytes bytes = good;
      damage::CutAt(bytes, length);
      ArchiveReader reader;
      bool opened = Open(reader, Save(bytes, "cut.kov"));
      // Opening succeeds only from 20 bytes on; any shorter cut must be refused.
      EXPECT_EQ(opened, length >= 20) << length;
      // Counts the blocks read before the end block or the first failure; up to two may count once
      // the cut reaches one byte past the second file's start, otherwise at most one.
      int blocks = 0;
      while (opened && reader.ReadBlockHeader() > 0 && reader.blockType != END_BLOCK) {
        blocks++;
        reader.SkipToNextBlock();
      }
      // A block counts only when its header is whole.
      EXPECT_LE(blocks, length >= writer.Layout()[2].offset + 1 ? 2 : 1) << length;
    }
  }
}

}  // namespace
}  // namespace kovpack
