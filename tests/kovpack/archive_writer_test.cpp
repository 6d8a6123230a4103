/*
 * Tests ArchiveWriter by reading its output with Walk, a header walker of its own that follows the
 * byte layout: common header at 0..6, and for file and service blocks the sizes, CRC and name at
 * fixed offsets. The tests check the order of blocks and their header CRCs against the writer's
 * reported layout, refused prefixes and volume sizes, identical output for identical input, and
 * entries split over volumes. They also check header and data encryption through a XOR cipher
 * whose salt shows in the data, and the damage helpers the other tests rely on.
 */
#include "kovpack/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "kovpack/damage.h"
#include "support/crc32.h"

namespace kovpack {
namespace {

// ---- A walk over plain block headers, from the format's layout -------------------

struct Walked {
  // Offset of the block's header within the volume; the type, flags and head size are read from
  // bytes 2, 3 and 5.
  uint64_t offset;
  uint8_t type;
  uint16_t flags;
  uint16_t headSize;
  uint64_t packSize = 0;
  uint32_t fileCrc = 0;
  std::string name = {};
  Bytes data = {};
  bool crcOk = false;
};

// Starts just after the first signature and steps header by header: head size plus data size. It
// stops after the end block, or once fewer than 7 bytes remain for a common header.
std::vector<Walked> Walk(const Bytes& volume) {
  auto start = std::search(volume.begin(), volume.end(), kSignature.begin(), kSignature.end());
  EXPECT_NE(start, volume.end());
  uint64_t pos = uint64_t(start - volume.begin()) + 7;
  std::vector<Walked> blocks;
  while (pos + 7 <= volume.size()) {
    Walked b{pos, volume[pos + 2], GetU16(volume, pos + 3), GetU16(volume, pos + 5)};
    uint64_t dataSize = 0;
    // File and service blocks keep their data size in packSize at 7, and with FF_LARGE its high 32
    // bits at 32; that shifts the name from 32 to 40.
    if (b.type == FILE_BLOCK || b.type == SERVICE_BLOCK) {
      b.packSize = GetU32(volume, pos + 7);
      if (b.flags & FF_LARGE) b.packSize |= uint64_t(GetU32(volume, pos + 32)) << 32;
      b.fileCrc = GetU32(volume, pos + 16);
      uint16_t nameSize = GetU16(volume, pos + 26);
      size_t nameAt = pos + ((b.flags & FF_LARGE) ? 40 : 32);
      b.name.assign(volume.begin() + nameAt, volume.begin() + nameAt + nameSize);
      b.name = b.name.substr(0, b.name.find('\0'));  // the narrow name of a packed Unicode name
      dataSize = b.packSize;
    } else if (b.type != MAIN_BLOCK && (b.flags & LONG_BLOCK)) {
      dataSize = GetU32(volume, pos + 7);
    }
    // The stored CRC is the low 16 bits of the inverted CRC-32 over the header from byte 2 to
    // headSize.
    b.crcOk = GetU16(volume, pos) == uint16_t(~Crc32(0xFFFFFFFFu, volume.data() + pos + 2, b.headSize - 2));
    b.data.assign(volume.begin() + pos + b.headSize, volume.begin() + pos + b.headSize + dataSize);
    blocks.push_back(b);
    pos += b.headSize + dataSize;
    if (b.type == END_BLOCK) break;
  }
  return blocks;
}

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes data(size);
  for (size_t i = 0; i < size; i++) data[i] = uint8_t(i * 7 + seed + (i >> 8));
  return data;
}

EntryInfo Entry(const char16_t* name) {
  EntryInfo entry;
  entry.name = name;
  // A sub-second remainder and a ctime give the entry times that a DOS time alone cannot hold.
  entry.times.mtime = {2021, 6, 7, 8, 9, 11, 1234567};
  entry.times.ctime = {2020, 1, 2, 3, 4, 5, 0};
  return entry;
}

// An archive that uses most features of the writer.
std::vector<BlockRecord> WriteSample(ArchiveOptions options, VolumeSink& sink) {
  ArchiveWriter writer(options, sink);
  const char script[] = "Title=Sample\r\nSilent=1\r\n";
  // sizeof counts the terminating NUL, which is dropped so only the script text is stored.
  writer.AddComment(std::span(reinterpret_cast<const uint8_t*>(script), sizeof script - 1), false);
  // Written in this order, the blocks walk as main, comment, file, stream, security, empty file,
  // folder, readme and end, as the test below expects.
  writer.AddFile(Entry(u"app\\caf\u00e9.bin"), StoredData(Pattern(2000, 1)));
  writer.AddStream(u":extra", StoredData(Pattern(300, 2)));
  writer.AddSecurity(StoredData(Pattern(40, 3)));
  writer.AddFile(Entry(u"app\\empty.txt"), StoredData(Bytes{}));
  writer.AddDirectory(Entry(u"app"));
  writer.AddFile(Entry(u"readme.txt"), StoredData(Pattern(700, 4)));
  writer.Finish();
  return writer.Layout();
}

TEST(ArchiveWriter, InstallerIsModuleThenArchive) {
  ArchiveOptions options;
  options.prefix = Pattern(5000, 9);
  MemorySink sink;
  std::vector<BlockRecord> layout = WriteSample(options, sink);
  ASSERT_EQ(sink.volumes.size(), 1u);
  const Bytes& archive = sink.volumes[0];
  EXPECT_TRUE(std::equal(options.prefix.begin(), options.prefix.end(), archive.begin()));
  // The module is copied unchanged, and the signature starts right after it at offset 5000.
  EXPECT_TRUE(std::equal(kSignature.begin(), kSignature.end(), archive.begin() + 5000));

  std::vector<Walked> blocks = Walk(archive);
  std::vector<uint8_t> types;
  for (const Walked& b : blocks) {
    types.push_back(b.type);
    EXPECT_TRUE(b.crcOk) << "block at " << b.offset;
  }
  EXPECT_EQ(types, (std::vector<uint8_t>{MAIN_BLOCK, SERVICE_BLOCK, FILE_BLOCK, SERVICE_BLOCK, SERVICE_BLOCK,
                                         FILE_BLOCK, FILE_BLOCK, FILE_BLOCK, END_BLOCK}));
  EXPECT_EQ(blocks[1].name, "CMT");
  EXPECT_EQ(blocks[2].data, Pattern(2000, 1));
  EXPECT_EQ(blocks[2].fileCrc, ~Crc32(0xFFFFFFFFu, blocks[2].data.data(), 2000));
  EXPECT_EQ(blocks[3].name, "STM");
  // blocks[6] is the "app" folder, written as a file block with FF_DIRECTORY.
  EXPECT_EQ(blocks[6].flags & FF_DIRECTORY, FF_DIRECTORY);
  // The end block is last and only its 7-byte common header long.
  EXPECT_EQ(blocks.back().offset + 7, archive.size());

  // The layout the writer reports matches the walk.
  ASSERT_EQ(layout.size(), blocks.size());
  for (size_t i = 0; i < blocks.size(); i++) {
    EXPECT_EQ(layout[i].offset, blocks[i].offset);
    EXPECT_EQ(layout[i].type, blocks[i].type);
    EXPECT_EQ(layout[i].headerSize, blocks[i].headSize);
    EXPECT_EQ(layout[i].dataSize, blocks[i].data.size());
  }
}

// A prefix longer than kMaxPrefixSize, or one holding the signature, throws invalid_argument; a
// prefix of exactly kMaxPrefixSize is accepted.
TEST(ArchiveWriter, RefusesModulesTheReaderCouldNotSeeAround) {
  MemorySink sink;
  ArchiveOptions tooLong;
  tooLong.prefix = Bytes(kMaxPrefixSize + 1);
  EXPECT_THROW(ArchiveWriter(tooLong, sink), std::invalid_argument);
  ArchiveOptions longest;
  longest.prefix = Bytes(kMaxPrefixSize);
  EXPECT_NO_THROW(ArchiveWriter(longest, sink));
  ArchiveOptions withSignature;
  withSignature.prefix = Bytes(100);
  std::copy(kSignature.begin(), kSignature.end(), withSignature.prefix.begin() + 50);
  EXPECT_THROW(ArchiveWriter(withSignature, sink), std::invalid_argument);
}

TEST(ArchiveWriter, SameInputSameBytes) {
  ArchiveOptions options;
  // A 900-byte volume size makes the sample span several volumes, so splitting is part of what
  // must repeat.
  options.volumeSize = 900;
  MemorySink first, second;
  WriteSample(options, first);
  WriteSample(options, second);
  EXPECT_EQ(first.volumes, second.volumes);
}

// Entries cut at volume ends: every volume within the size, parts flagged and
// checked by their own CRC, the data whole again when the parts are joined.
TEST(ArchiveWriter, VolumesSplitEntries) {
  for (bool newNaming : {true, false}) {
    for (uint64_t volumeSize : {200u, 333u, 1024u, 4000u}) {
      SCOPED_TRACE(testing::Message() << "volume size " << volumeSize << " new naming " << newNaming);
      ArchiveOptions options;
      options.volumeSize = volumeSize;
      options.newNaming = newNaming;
      options.prefix = Pattern(100, 5);
      MemorySink sink;
      WriteSample(options, sink);

      // Keys are name#type, so a file (116) and a service block (122) never share a key.
      std::map<std::string, Bytes> joined;
      std::map<std::string, uint32_t> lastCrc;
      std::string open;  // the entry whose parts are being joined
      for (size_t v = 0; v < sink.volumes.size(); v++) {
        const Bytes& volume = sink.volumes[v];
        EXPECT_LE(volume.size(), volumeSize);
        std::vector<Walked> blocks = Walk(volume);
        ASSERT_GE(blocks.size(), 2u);
        uint16_t mainFlags = blocks.front().flags;
        // Every volume is flagged as a volume, with new naming only when chosen; only volume 0
        // carries MF_FIRST_VOLUME.
        EXPECT_EQ(mainFlags & (MF_VOLUME | MF_NEW_NAMING | MF_FIRST_VOLUME),
                  MF_VOLUME | (newNaming ? MF_NEW_NAMING : 0) | (v == 0 ? MF_FIRST_VOLUME : 0));
        const Walked& end = blocks.back();
        ASSERT_EQ(end.type, END_BLOCK);
        // The end header closes the volume exactly, and only the last volume lacks EF_NEXT_VOLUME.
        EXPECT_EQ(end.offset + end.headSize, volume.size());
        bool last = v + 1 == sink.volumes.size();
        EXPECT_EQ((end.flags & EF_NEXT_VOLUME) != 0, !last);
        EXPECT_EQ(GetU16(volume, end.offset + 7), v) << "volume number";

        for (const Walked& b : blocks) {
          if (b.type != FILE_BLOCK && b.type != SERVICE_BLOCK) continue;
          EXPECT_TRUE(b.crcOk);
          std::string key = b.name + "#" + std::to_string(b.type);
          // FF_CONT_PREV is set exactly when the same entry's previous part ended the last volume.
          EXPECT_EQ((b.flags & FF_CONT_PREV) != 0, open == key) << key;
          if (b.flags & FF_CONT_NEXT) {
            // A part that continues holds the CRC of its own bytes only, and it must be the last
            // block before the volume's end block.
            EXPECT_EQ(b.fileCrc, ~Crc32(0xFFFFFFFFu, b.data.data(), b.data.size())) << "part CRC of " << key;
            EXPECT_EQ(&b, &blocks[blocks.size() - 2]) << "a continued part ends its volume";
            open = key;
          } else {
            open.clear();
            lastCrc[key] = b.fileCrc;
          }
          PutBytes(joined[key], b.data);
        }
      }
      EXPECT_TRUE(open.empty());
      // The walker keeps only the narrow name, in which é reads as '_'.
      EXPECT_EQ(joined["app\\caf_.bin#116"], Pattern(2000, 1));
      EXPECT_EQ(lastCrc["app\\caf_.bin#116"], ~Crc32(0xFFFFFFFFu, Pattern(2000, 1).data(), 2000));
      EXPECT_EQ(joined["STM#122"], Pattern(300, 2));
      EXPECT_EQ(joined["readme.txt#116"], Pattern(700, 4));
      // Below 1000 bytes the sample needs more than two volumes.
      if (volumeSize < 1000) {
        EXPECT_GT(sink.volumes.size(), 2u);
      }
    }
  }
}

TEST(ArchiveWriter, VolumeTooSmallForAnyBlock) {
  MemorySink sink;
  ArchiveOptions options;
  options.volumeSize = 60;
  // Sixty bytes cannot hold the blocks a volume needs, so the constructor throws.
  EXPECT_THROW(ArchiveWriter(options, sink), std::invalid_argument);
}

// A stand-in cipher that shows the layout: it pads with zeros and XORs.
class XorCipher : public Cipher {
 public:
  // Pads to a multiple of 16 with zeros and XORs every byte with the salt's first byte; salt must
  // not be null.
  std::vector<uint8_t> Encrypt(std::span<const uint8_t> plain, const Salt* salt, bool) override {
    Bytes out(plain.begin(), plain.end());
    out.resize((out.size() + 15) / 16 * 16, 0);
    for (uint8_t& b : out) b ^= (*salt)[0];
    return out;
  }
  // Each new salt starts 0x40, 0x41 and so on, and salts counts the calls.
  Salt NewSalt() override { return Salt{uint8_t(0x40 + salts++), 2, 3, 4, 5, 6, 7, 8}; }
  int salts = 0;
};

TEST(ArchiveWriter, EncryptedHeadersAndData) {
  XorCipher cipher;
  ArchiveOptions options;
  options.cipher = &cipher;
  options.encryptHeaders = true;
  options.encryptFiles = true;
  MemorySink sink;
  ArchiveWriter writer(options, sink);
  const uint8_t script[] = {'T', '=', '1'};
  writer.AddComment(script, false);
  writer.AddFile(Entry(u"a.bin"), StoredData(Pattern(20, 1)));
  writer.Finish();
  const Bytes& archive = sink.volumes[0];
  // The first salt serves the headers until a block brings a salt of its own
  // for its data; its header and the headers after it then use that one.
  const Salt firstSalt{0x40, 2, 3, 4, 5, 6, 7, 8};
  const Salt dataSalt{0x41, 2, 3, 4, 5, 6, 7, 8};

  // With no prefix the main header starts right after the 7-byte signature and stays unencrypted,
  // so MF_ENCRYPTED_HEADERS can be read.
  ASSERT_EQ(archive[7 + 2], MAIN_BLOCK);
  EXPECT_EQ(GetU16(archive, 7 + 3) & MF_ENCRYPTED_HEADERS, MF_ENCRYPTED_HEADERS);
  // Every later block: plain header salt, then the header padded to 16 and encrypted.
  size_t pos = 20;
  // Checks the plain 8-byte salt, decrypts everything after it and trims to the decrypted head
  // size. For example, a 35-byte header is stored as 8 + 48 = 56 bytes.
  auto decryptHeader = [&](size_t at, size_t* storedSize, const Salt& headerSalt) {
    EXPECT_TRUE(std::equal(headerSalt.begin(), headerSalt.end(), archive.begin() + at));
    Bytes header(archive.begin() + at + 8, archive.end());
    for (uint8_t& b : header) b ^= headerSalt[0];
    header.resize(GetU16(header, 5));
    *storedSize = 8 + (header.size() + 15) / 16 * 16;
    return header;
  };
  size_t stored = 0;
  Bytes comment = decryptHeader(pos, &stored, firstSalt);
  EXPECT_EQ(comment[2], SERVICE_BLOCK);
  EXPECT_EQ(GetU16(comment, 3) & FF_ENCRYPTED, 0) << "the comment stays readable without a password";
  // The comment's 3 data bytes follow its header unencrypted.
  EXPECT_EQ(Bytes(archive.begin() + pos + stored, archive.begin() + pos + stored + 3), Bytes(script, script + 3));
  pos += stored + 3;

  // The file's data took the second salt (0x41), and its own header is already under that salt.
  Bytes file = decryptHeader(pos, &stored, dataSalt);
  EXPECT_EQ(file[2], FILE_BLOCK);
  EXPECT_EQ(GetU16(file, 3) & (FF_ENCRYPTED | FF_SALT), FF_ENCRYPTED | FF_SALT);
  EXPECT_EQ(GetU32(file, 7), 32u) << "packed size is the padded size";
  EXPECT_EQ(GetU32(file, 11), 20u);
  // The salt sits right after the 5-byte name "a.bin", which starts at 32.
  EXPECT_TRUE(std::equal(dataSalt.begin(), dataSalt.end(), file.begin() + 32 + 5)) << "salt after the name";
  Bytes data(archive.begin() + pos + stored, archive.begin() + pos + stored + 32);
  for (uint8_t& b : data) b ^= dataSalt[0];
  // Only the first 20 decrypted bytes are data; the other 12 are zero padding.
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 20), Pattern(20, 1));
  pos += stored + 32;

  Bytes end = decryptHeader(pos, &stored, dataSalt);
  EXPECT_EQ(end[2], END_BLOCK);
  EXPECT_EQ(pos + stored, archive.size());
}

// Every encrypted data area gets a salt of its own, so that no two share a key
// and initialization vector; with sharedSalt one salt serves them all.
TEST(ArchiveWriter, SaltPerBlockOrShared) {
  // first and second are equal, so their encrypted data matches only when they share a salt.
  const Bytes first = Pattern(40, 1), stream = Pattern(10, 2), security = Pattern(20, 3), second = Pattern(40, 1);
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared salt" : "salt per block");
    XorCipher cipher;
    ArchiveOptions options;
    options.cipher = &cipher;
    options.encryptFiles = true;
    options.sharedSalt = shared;
    MemorySink sink;
    ArchiveWriter writer(options, sink);
    writer.AddFile(Entry(u"first.bin"), StoredData(first));
    writer.AddStream(u":s", StoredData(stream));
    writer.AddSecurity(StoredData(security));
    writer.AddFile(Entry(u"second.bin"), StoredData(second));
    writer.Finish();

    // The stand-in cipher XORs with the first salt byte: the data tells its salt.
    std::vector<Walked> blocks = Walk(sink.volumes[0]);
    // Main block, four data blocks and end block.
    ASSERT_EQ(blocks.size(), 6u);
    const Bytes* plain[] = {&first, &stream, &security, &second};
    std::vector<int> salts;
    for (size_t i = 0; i < 4; i++) {
      ASSERT_EQ(blocks[i + 1].data.size(), 16u * ((plain[i]->size() + 15) / 16));
      // XORing the first stored byte with the first plain byte recovers the first byte of the salt
      // used.
      salts.push_back(blocks[i + 1].data[0] ^ (*plain[i])[0]);
    }
    const std::vector<int> expected = shared ? std::vector<int>{0x40, 0x40, 0x40, 0x40} : std::vector<int>{0x40, 0x41, 0x42, 0x43};
    EXPECT_EQ(salts, expected);
    EXPECT_EQ(cipher.salts, shared ? 1 : 4);
    EXPECT_EQ(blocks[1].data == blocks[4].data, shared) << "two files that begin alike";
  }
}

TEST(ArchiveWriter, DamageHelpers) {
  MemorySink sink;
  ArchiveWriter writer({}, sink);
  writer.AddFile(Entry(u"a.txt"), StoredData(Pattern(50, 1)));
  writer.Finish();
  const BlockRecord file = writer.Layout()[1];
  ASSERT_EQ(file.type, FILE_BLOCK);

  Bytes changed = sink.volumes[0];
  // A changed header byte leaves the stored header CRC wrong.
  damage::ChangeHeaderByte(changed, file, 20);
  EXPECT_FALSE(Walk(changed)[1].crcOk);

  Bytes wrongCrc = sink.volumes[0];
  // SetFileCrc rewrites the data CRC and recomputes the header CRC, so the header still checks.
  damage::SetFileCrc(wrongCrc, file, 0x12345678);
  EXPECT_TRUE(Walk(wrongCrc)[1].crcOk);
  EXPECT_EQ(Walk(wrongCrc)[1].fileCrc, 0x12345678u);

  Bytes withUnknown = sink.volumes[0];
  // The walker steps over the unknown block by its 1000-byte data size and still finds a.txt after
  // it.
  damage::InsertAt(withUnknown, file.offset, damage::UnknownBlock(0x78, 1000));
  std::vector<Walked> blocks = Walk(withUnknown);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[1].data.size(), 1000u);
  EXPECT_EQ(blocks[2].name, "a.txt");

  Bytes shortHead = sink.volumes[0];
  damage::SetHeadSize(shortHead, file, 5);
  // Only the head size field at offset 5 is changed; the header CRC is not tested here.
  EXPECT_EQ(GetU16(shortHead, file.offset + 5), 5);
}

}  // namespace
}  // namespace kovpack
