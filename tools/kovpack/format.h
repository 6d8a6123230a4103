#pragma once
// The numbers of the Kov block format as the packer writes them: block types,
// flags of the main, file, service and end blocks, and the fixed sizes of the
// headers. Every multi-byte field of the format is little-endian.
#include <array>
#include <cstdint>

namespace kovpack {

// The seven bytes that open every archive. Kept as numbers so that no copy of
// them sits in the packer's image as a string.
constexpr std::array<uint8_t, 7> kSignature = {0x4B, 0x6F, 0x76, 0x21, 0x1A, 0x07, 0x00};

// Block types.
constexpr uint8_t MAIN_BLOCK = 0x73;
constexpr uint8_t FILE_BLOCK = 0x74;
constexpr uint8_t OLD_COMMENT_BLOCK = 0x75;
constexpr uint8_t AUTH_BLOCK = 0x76;
constexpr uint8_t SIGN_BLOCK = 0x79;
constexpr uint8_t SERVICE_BLOCK = 0x7A;
constexpr uint8_t END_BLOCK = 0x7B;

// Common to every block: a data area follows the header.
constexpr uint16_t LONG_BLOCK = 0x8000;

// Main block flags.
constexpr uint16_t MF_VOLUME = 0x0001;
constexpr uint16_t MF_OLD_COMMENT = 0x0002;
constexpr uint16_t MF_LOCKED = 0x0004;
constexpr uint16_t MF_SOLID = 0x0008;
constexpr uint16_t MF_NEW_NAMING = 0x0010;
constexpr uint16_t MF_RECOVERY = 0x0040;
constexpr uint16_t MF_ENCRYPTED_HEADERS = 0x0080;
constexpr uint16_t MF_FIRST_VOLUME = 0x0100;
constexpr uint16_t MF_ENC_VERSION = 0x0200;

// File and service block flags.
constexpr uint16_t FF_CONT_PREV = 0x0001;
constexpr uint16_t FF_CONT_NEXT = 0x0002;
constexpr uint16_t FF_ENCRYPTED = 0x0004;
constexpr uint16_t FF_OLD_COMMENT = 0x0008;
constexpr uint16_t FF_SOLID = 0x0010;
constexpr uint16_t FF_DIRECTORY = 0x00E0;
constexpr uint16_t FF_LARGE = 0x0100;
constexpr uint16_t FF_UNICODE = 0x0200;
constexpr uint16_t FF_SALT = 0x0400;
constexpr uint16_t FF_VERSION = 0x0800;
constexpr uint16_t FF_EXT_TIME = 0x1000;

// End block flags.
constexpr uint16_t EF_NEXT_VOLUME = 0x0001;
constexpr uint16_t EF_DATA_CRC = 0x0002;
constexpr uint16_t EF_REV_SPACE = 0x0004;
constexpr uint16_t EF_VOLUME_NUMBER = 0x0008;

// Packing methods: 0x30 is stored, 0x31 to 0x35 are the compression levels.
constexpr uint8_t METHOD_STORED = 0x30;

// Unpack version written by default: the method version of the decoder, which
// is also the lowest version that uses the password key derivation. 36 selects
// the alternative key hash.
constexpr uint8_t kDefaultUnpVer = 29;
constexpr uint8_t kAltHashUnpVer = 36;

// Systems that archived an entry. 0 to 2 keep DOS/Windows attribute bits; on
// every other system the attribute word is not used by extraction.
constexpr uint8_t kHostDos = 0;
constexpr uint8_t kHostWindows = 2;
constexpr uint8_t kHostUnix = 3;

// Attribute bits (DOS/Windows layout).
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrVolumeLabel = 0x08;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

// Bit 0 of a comment's subFlags: the text is UTF-16 little-endian.
constexpr uint32_t kCommentUtf16 = 0x0001;

// Header sizes.
constexpr uint32_t kCommonHeaderSize = 7;
constexpr uint32_t kMainHeaderSize = 13;       // +1 with MF_ENC_VERSION
constexpr uint32_t kFileHeaderFixedSize = 32;  // +8 with FF_LARGE
constexpr uint32_t kMaxHeaderSize = 0xFFFF;

// The archive reader scans for the signature only this far into a file, so a
// module placed before the archive may be at most this long.
constexpr uint64_t kMaxPrefixSize = 524272;

// Names are read into buffers of 1024 characters including the terminator.
constexpr size_t kMaxNarrowName = 1023;
// Name fields are read through a 4096-byte work buffer (4095 bytes and a NUL).
constexpr size_t kMaxNameField = 4095;

// The 8 bytes that, with the password, select the key of encrypted data or headers.
using Salt = std::array<uint8_t, 8>;

// Service block names.
inline constexpr const char* kCommentName = "CMT";
inline constexpr const char* kAclName = "ACL";
inline constexpr const char* kStreamName = "STM";

}  // namespace kovpack
