#include "archive/file_header.h"

#include <cstring>

#include "platform/platform.h"
#include "support/unicode.h"

namespace {

// The name field is read into a work buffer of this size (terminator included).
constexpr size_t kNameFieldCapacity = 4096;
constexpr size_t kNarrowNameCapacity = sizeof(FileHeader::name);
constexpr size_t kWideNameCapacity = sizeof(FileHeader::nameW) / sizeof(WideChar);
constexpr uint32_t kUnknownSizeHigh = 0x7FFFFFFF;
// The fixed part of a file or service header, up to the name.
constexpr int kFixedHeaderSize = 32;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

void ReadSizes(HeaderBuffer& buffer, FileHeader& header) {
  if (header.flags & FF_LARGE) {
    header.highPackSize = buffer.GetU32();
    header.highUnpSize = buffer.GetU32();
  } else {
    header.highPackSize = 0;
    header.highUnpSize = 0;
    if (header.unpSize == 0xFFFFFFFFu) {  // the size was not known when packing
      header.unpSize = 0;
      header.highUnpSize = kUnknownSizeHigh;
    }
  }
  header.fullPackSize = (uint64_t(header.highPackSize) << 32) | header.packSize;
  header.fullUnpSize = (uint64_t(header.highUnpSize) << 32) | header.unpSize;
}

// Service data kept in the header after the name. Its size is computed without
// the 64-bit size fields and the extended times; writers rely on this formula.
void ReadServiceData(HeaderBuffer& buffer, FileHeader& header) {
  int size = int(header.headSize) - int(header.nameSize) - kFixedHeaderSize;
  if (header.flags & FF_SALT) size -= 8;
  if (size <= 0) {
    header.serviceData.Clear();
    return;
  }
  header.serviceData.Resize(size_t(size));
  buffer.GetBytes(header.serviceData.data(), size_t(size));
}

// Gives the entry its Unicode name (empty when there is none); the narrow name
// ends up in the OEM code page in every case. A Unicode name that does not fit
// the wide name buffer marks the name too long.
void DecodeUnicodeName(FileHeader& header, const uint8_t* field, size_t fieldSize) {
  header.nameW[0] = 0;
  if (header.flags & FF_UNICODE) {
    size_t length = std::strlen(reinterpret_cast<const char*>(field));
    if (length == header.nameSize) {
      // No NUL in the field: the whole name is UTF-8. It has no more units
      // than bytes, so a name that fits the narrow buffer fits the wide one in
      // full (a capacity one less would cut a 1023-byte name).
      if (Utf8ToWide(reinterpret_cast<const char*>(field), header.nameW, kWideNameCapacity) > 0) {
        char narrow[kNarrowNameCapacity];
        if (platform::WideToAnsi(header.nameW, narrow, kNarrowNameCapacity)) {
          platform::AnsiToOem(narrow, header.name, kNarrowNameCapacity);
        }
      }
    } else {
      // After the NUL: the packed form, relative to the narrow name before it.
      size_t encodedSize = length + 1 < fieldSize ? fieldSize - length - 1 : 0;
      bool cut = false;
      DecodePackedName(field, fieldSize + 1, field + length + 1, encodedSize, header.nameW, kWideNameCapacity, &cut);
      if (cut) header.nameTooLong = true;
    }
  }
  if (header.nameW[0] == 0) header.flags &= uint16_t(~FF_UNICODE);
}

void NormalizeName(FileHeader& header) {
  if (header.unpVer < 20 && (header.fileAttr & kAttrDirectory)) header.flags |= FF_DIRECTORY;
  if (header.hostOs > 5) {
    bool isDirectory = (header.flags & FF_DIRECTORY) == FF_DIRECTORY;
    header.fileAttr = isDirectory ? kAttrDirectory : kAttrArchive;
  }
  // Stepping by characters keeps the trail byte of a double-byte character intact.
  for (char* p = header.name; *p != 0; p = NextChar(p))
    if (*p == '/') *p = '\\';
  for (WideChar* p = header.nameW; *p != 0; p++)
    if (*p == '/') *p = '\\';
}

// A 16-bit word of four 4-bit groups (mtime, ctime, atime, arctime), each
// followed by its data: a DOS time (not for mtime), an added second, and up to
// three bytes of the sub-second remainder in 100 ns units.
void ReadExtendedTimes(HeaderBuffer& buffer, TimeStamp* times[4]) {
  uint16_t word = buffer.GetU16();
  for (int i = 0; i < 4; i++) {
    unsigned bits = (word >> ((3 - i) * 4)) & 0xF;
    if ((bits & 0x8) == 0) continue;
    TimeStamp& time = *times[i];
    if (i != 0) time.FromPackedDate(buffer.GetU32());
    if (bits & 0x4) time.second++;  // DOS seconds are even, so this never carries
    unsigned count = bits & 0x3;
    uint32_t remainder = 0;
    for (unsigned j = 0; j < count; j++) remainder |= uint32_t(buffer.GetByte()) << (8 * (j + 3 - count));
    time.remainder = remainder;
  }
}

}  // namespace

size_t DecodePackedName(const uint8_t* base, size_t baseSize, const uint8_t* encoded, size_t encodedSize,
                        WideChar* out, size_t capacity, bool* cut) {
  if (cut != nullptr) *cut = false;
  if (capacity == 0) return 0;
  auto e = [&](size_t i) -> unsigned { return i < encodedSize ? encoded[i] : 0; };
  auto b = [&](size_t i) -> unsigned { return i < baseSize ? base[i] : 0; };
  unsigned high = e(0);
  size_t p = 1, d = 0;
  unsigned flags = 0;
  int flagBits = 0;
  while (p < encodedSize && d < capacity) {
    if (flagBits == 0) {
      flags = e(p++);
      flagBits = 8;
    }
    switch (flags >> 6) {
      case 0:
        out[d++] = WideChar(e(p++));
        break;
      case 1:
        out[d++] = WideChar(e(p++) + (high << 8));
        break;
      case 2:
        out[d++] = WideChar(e(p) + (e(p + 1) << 8));
        p += 2;
        break;
      default: {
        unsigned run = e(p++);
        if (run & 0x80) {
          unsigned correction = e(p++);
          for (unsigned r = (run & 0x7F) + 2; r > 0 && d < capacity; r--, d++)
            out[d] = WideChar(((b(d) + correction) & 0xFF) + (high << 8));
        } else {
          for (unsigned r = run + 2; r > 0 && d < capacity; r--, d++) out[d] = WideChar(b(d));
        }
        break;
      }
    }
    flags = (flags << 2) & 0xFF;
    flagBits -= 2;
  }
  // Decoding stops early only when the output is full: the last unit then
  // gives way to the terminator, and the name is cut.
  if (d >= capacity) {
    d = capacity - 1;
    if (cut != nullptr) *cut = true;
  }
  out[d] = 0;
  return d;
}

void DecodeFileHeader(HeaderBuffer& buffer, FileHeader& header, bool isServiceBlock) {
  header.packSize = buffer.GetU32();
  header.unpSize = buffer.GetU32();
  header.hostOs = buffer.GetByte();
  header.fileCrc = buffer.GetU32();
  header.fileTime = buffer.GetU32();
  header.unpVer = buffer.GetByte();
  header.method = buffer.GetByte();
  header.nameSize = buffer.GetU16();
  header.fileAttr = buffer.GetU32();
  ReadSizes(buffer, header);

  uint8_t field[kNameFieldCapacity];
  size_t fieldSize = header.nameSize < kNameFieldCapacity - 1 ? header.nameSize : kNameFieldCapacity - 1;
  buffer.GetBytes(field, fieldSize);
  field[fieldSize] = 0;
  size_t length = std::strlen(reinterpret_cast<const char*>(field));
  // A name cut to fit the buffers would be another name: it is marked, and
  // extraction creates nothing under it.
  header.nameTooLong = fieldSize < header.nameSize || length > kNarrowNameCapacity - 1;
  if (length > kNarrowNameCapacity - 1) length = kNarrowNameCapacity - 1;
  std::memcpy(header.name, field, length);
  header.name[length] = 0;
  header.nameW[0] = 0;

  if (isServiceBlock) {
    ReadServiceData(buffer, header);
  } else {
    header.serviceData.Clear();
    DecodeUnicodeName(header, field, fieldSize);
    NormalizeName(header);
  }

  if (header.flags & FF_SALT) buffer.GetBytes(header.salt, sizeof header.salt);
  else std::memset(header.salt, 0, sizeof header.salt);

  header.mtime.FromPackedDate(header.fileTime);
  header.ctime.Clear();
  header.atime.Clear();
  header.arctime.Clear();
  if (header.flags & FF_EXT_TIME) {
    if (isServiceBlock) {
      TimeStamp ignored[4];
      TimeStamp* times[4] = {&ignored[0], &ignored[1], &ignored[2], &ignored[3]};
      ReadExtendedTimes(buffer, times);
    } else {
      TimeStamp* times[4] = {&header.mtime, &header.ctime, &header.atime, &header.arctime};
      ReadExtendedTimes(buffer, times);
    }
  }
}
