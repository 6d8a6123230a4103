// Compiles resources/module.rc with the Windows resource compiler and checks
// what it produced: every message text exactly as the Linux build has it
// (quotes and line feeds included), the six dialog templates with their
// control ids and texts, the icon, the picture and the manifest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "helpers/temp_folder.h"
#include "kovpack/module_texts.h"

namespace fs = std::filesystem;

namespace {

// Type ordinals as they appear in a compiled .res header, where a type is written as 0xFFFF
// followed by one of these numbers. Find and StringTable match them against NameOrId::id.
constexpr uint16_t RT_BITMAP_ID = 2;
constexpr uint16_t RT_DIALOG_ID = 5;
constexpr uint16_t RT_STRING_ID = 6;
constexpr uint16_t RT_GROUP_ICON_ID = 14;
constexpr uint16_t RT_MANIFEST_ID = 24;

// A resource type or name read from a .res header. NameOrOrdinal fills at most one of the two
// forms. An absent name leaves id 0 and an empty name, which Find's default name argument matches.
struct NameOrId {
  uint16_t id = 0;    // when the name is an ordinal
  std::string name;   // otherwise (ASCII)
};

struct Resource {
  NameOrId type;
  NameOrId name;
  std::vector<uint8_t> data;
};

// Little-endian cursor over a byte vector it does not own. Every read goes through vector::at, so
// reading past the end throws std::out_of_range and the test fails with that exception.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& bytes, size_t pos) : bytes_(bytes), pos_(pos) {}
  uint16_t U16() {
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    uint16_t v = uint16_t(bytes_.at(pos_) | bytes_.at(pos_ + 1) << 8);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t low = U16();
    return low | uint32_t(U16()) << 16;
  }
  // Reads UTF-16 units up to and including a zero unit. Units of 128 and above become '?', so only
  // ASCII text comes through unchanged.
  std::string String16() {
    std::string s;
    while (uint16_t c = U16()) s += c < 128 ? char(c) : '?';
    return s;
  }
  // A name, an ordinal (0xFFFF, id) or nothing (0).
  NameOrId NameOrOrdinal() {
    NameOrId result;
    uint16_t first = U16();
    if (first == 0xFFFF) {
      result.id = U16();
    } else if (first != 0) {
      // The first unit was already the first character of the name, so step back and read it again
      // as part of the string.
      pos_ -= 2;
      result.name = String16();
    }
    return result;
  }
  // Rounds the distance from base up to a multiple of 4: with base 0, pos 13 becomes 16 and pos 16
  // stays 16.
  void AlignTo4(size_t base) { pos_ = base + ((pos_ - base + 3) & ~size_t(3)); }
  size_t pos() const { return pos_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_;
};

// Walks a .res file one entry at a time. Each entry is a header (data size, header size, type,
// name, then fields jumped over by headerSize), followed by the data, padded to a 4-byte boundary.
// Entries whose data size is zero are not kept.
std::vector<Resource> ParseResFile(const std::vector<uint8_t>& bytes) {
  std::vector<Resource> resources;
  size_t pos = 0;
  // Fewer than 8 bytes left cannot hold the two size fields, so trailing padding ends the loop.
  while (pos + 8 <= bytes.size()) {
    Reader r(bytes, pos);
    uint32_t dataSize = r.U32();
    uint32_t headerSize = r.U32();
    Resource resource;
    resource.type = r.NameOrOrdinal();
    resource.name = r.NameOrOrdinal();
    size_t data = pos + headerSize;
    resource.data.assign(bytes.begin() + data, bytes.begin() + data + dataSize);
    if (dataSize > 0) resources.push_back(resource);
    // The next header starts at the next 4-byte boundary: data at offset 32 with 10 bytes ends at
    // 42, so the next entry begins at 44.
    pos = (data + dataSize + 3) & ~size_t(3);
  }
  return resources;
}

struct Control {
  int id;
  std::string text;
};

struct Dialog {
  std::string caption;
  int width = 0, height = 0;
  std::vector<Control> controls;
};

// Reads a classic DIALOG template. The header holds style, control count, position and size, then
// menu, class and caption, then an optional font block. Each control item follows, aligned to 4
// bytes. Only the caption, the width and height, and each control's id and text title are kept; a
// title given as an ordinal yields an empty text.
Dialog ParseDialog(const std::vector<uint8_t>& data) {
  Reader r(data, 0);
  Dialog dialog;
  uint32_t style = r.U32();
  r.U32();  // extended style
  int count = r.U16();
  r.U16();  // x
  r.U16();  // y
  // Cast through int16_t so that width and height are read as signed dialog units.
  dialog.width = int16_t(r.U16());
  dialog.height = int16_t(r.U16());
  r.NameOrOrdinal();  // menu
  r.NameOrOrdinal();  // class
  dialog.caption = r.String16();
  // The font block is present only when this style bit is set. If it were not skipped, the first
  // control would be read from the font's bytes.
  if (style & 0x40) {  // DS_SETFONT: point size and face name
    r.U16();
    r.String16();
  }
  for (int i = 0; i < count; i++) {
    // Offsets are measured from the start of the data, so base 0 aligns each control item within
    // the template.
    r.AlignTo4(0);
    r.U32();  // style
    r.U32();  // extended style
    // The control's x, y, width and height, which are not checked.
    for (int k = 0; k < 4; k++) r.U16();
    // Read as signed, so an id stored as 0xFFFF comes out as -1, matching the expected tables.
    int id = int16_t(r.U16());
    r.NameOrOrdinal();  // class
    NameOrId title = r.NameOrOrdinal();
    // The count is read as a number of 16-bit units, and that many are skipped before the next
    // control.
    int extra = r.U16();
    for (int k = 0; k < extra; k++) r.U16();
    dialog.controls.push_back({id, title.name});
  }
  return dialog;
}

struct MessageText {
  int id;
  const char* text;
};
// Built from message_texts.inc, where each MESSAGE(id, text) entry becomes one {id, text} element.
// The string-table test requires the compiled table to hold exactly this set.
const MessageText kMessages[] = {
#define MESSAGE(id, text) {id, text},
#include "message_texts.inc"
#undef MESSAGE
};

class ResourceScript : public ::testing::Test {
 protected:
  // Runs the resource compiler once for the whole suite and parses its output into resources_. A
  // stub module.manifest is written into the work folder, which is the first include directory,
  // and compiler messages go to a log file there. If the compiler path is empty it returns at
  // once, leaving compiled false, and SetUp then skips each test.
  static void SetUpTestSuite() {
    const std::string windres = ZENDOR_WINDRES;
    if (windres.empty()) return;
    TempFolder folder;
    const fs::path& work = folder.path();
    std::ofstream(work / "module.manifest") << "<assembly/>\n";
    std::string resources = std::string(ZENDOR_SOURCE_DIR) + "/resources";
    std::string command = windres + " -I" + work.string() + " -I" + resources + " -O res " + resources +
                          "/module.rc -o " + (work / "module.res").string() + " 2>" + (work / "log").string();
    // Only a zero exit status counts as success. The output file is parsed either way, and SetUp
    // fails each test when compiled is false.
    compiled = std::system(command.c_str()) == 0;
    std::ifstream in(work / "module.res", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    resources_ = ParseResFile(bytes);
  }

  void SetUp() override {
    // With no compiler configured, each test is skipped rather than failed; otherwise each test
    // requires the suite's compile to have succeeded.
    if (std::string(ZENDOR_WINDRES).empty()) GTEST_SKIP() << "no Windows resource compiler installed";
    ASSERT_TRUE(compiled) << "windres failed on resources/module.rc";
  }

  // Linear search by type ordinal and by name. Dialogs pass id 0 with a text name; the icon,
  // bitmap and manifest pass an ordinal id with the default empty name. Returns the first match,
  // or nullptr if none matches.
  static const Resource* Find(uint16_t type, uint16_t id, const std::string& name = "") {
    for (const Resource& r : resources_)
      if (r.type.id == type && r.name.id == id && r.name.name == name) return &r;
    return nullptr;
  }

  // Rebuilds the id-to-text map from every string block. Each block holds 16 length-prefixed
  // strings, and block n holds ids (n-1)*16 to (n-1)*16+15. For example, id 104 is block 7 at
  // index 8, since (7-1)*16+8 = 104. Empty slots are left out, so the map holds only ids that have
  // text.
  static std::map<int, std::string> StringTable() {
    std::map<int, std::string> table;
    for (const Resource& r : resources_) {
      if (r.type.id != RT_STRING_ID) continue;
      Reader reader(r.data, 0);
      for (int i = 0; i < 16; i++) {
        int length = reader.U16();
        std::string text;
        for (int k = 0; k < length; k++) {
          uint16_t c = reader.U16();
          text += c < 128 ? char(c) : '?';
        }
        if (length > 0) table[(r.name.id - 1) * 16 + i] = text;
      }
    }
    return table;
  }

  static inline bool compiled = false;
  static inline std::vector<Resource> resources_;
};

TEST_F(ResourceScript, StringTableHoldsTheMessagesExactly) {
  std::map<int, std::string> table = StringTable();
  std::map<int, std::string> expected;
  for (const MessageText& m : kMessages) expected[m.id] = m.text;
  EXPECT_EQ(table, expected);
  // The escaped quotes in the script must come out as plain quote characters.
  EXPECT_EQ(table[104], "The file \"%s\" header is corrupt");
  // The line feed must come right after the first sentence, at exactly that sentence's length, so
  // the line break survives compilation as a single '\n'.
  EXPECT_EQ(table[127].find('\n'), std::string("Errors encountered while performing the operation").size());
}

TEST_F(ResourceScript, IconPictureAndManifestArePresent) {
  EXPECT_NE(Find(RT_GROUP_ICON_ID, 100), nullptr);
  const Resource* bitmap = Find(RT_BITMAP_ID, 101);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_GT(bitmap->data.size(), 40u);  // at least a bitmap info header
  EXPECT_NE(Find(RT_MANIFEST_ID, 1), nullptr);
}

TEST_F(ResourceScript, DialogTemplates) {
  struct Expected {
    const char* name;
    const char* caption;
    int width, height;
    std::vector<Control> controls;
  };
  const Expected dialogs[] = {
      {"STARTDLG", "Zendor self-extracting archive", 347, 224,
       {{105, ""}, {-1, "&Destination folder"}, {101, ""}, {102, "Bro&wse..."}, {103, ""},
        {-1, "Installation progress"}, {104, ""}, {-1, ""}, {1, "Install"}, {2, "Cancel"}}},
      {"LICENSEDLG", "License", 347, 224, {{102, ""}, {101, ""}, {-1, ""}, {1, "Accept"}, {2, "Decline"}}},
      {"GETPASSWORD1", "Enter password", 183, 67,
       {{-1, "&Enter password for the encrypted file:"}, {102, ""}, {101, ""}, {1, "OK"}, {2, "Cancel"}}},
      {"ASKNEXTVOL", "Next volume is required", 194, 139,
       {{-1, ""},
        {-1, "You need to have the following volume to continue extraction:"},
        {102, "&Browse..."},
        {101, ""},
        {-1, "Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" to break extraction"},
        {1, "OK"},
        {2, "Cancel"}}},
      {"REPLACEFILEDLG", "Confirm file replace", 168, 145,
       {{-1, ""}, {-1, "The following file already exists"}, {101, ""},
        {-1, "Would you like to replace the existing file"}, {102, ""}, {104, ""}, {106, ""},
        {-1, "with this one ?"}, {103, ""}, {105, ""}, {107, ""}, {108, "&Yes"}, {111, "Yes to &All"},
        {110, "&Rename"}, {109, "&No"}, {112, "No to A&ll"}, {113, "&Cancel"}}},
      {"RENAMEDLG", "Rename", 158, 93,
       {{-1, ""}, {-1, "Rename file"}, {101, ""}, {-1, "to"}, {102, ""}, {1, "OK"}, {2, "Cancel"}}},
  };
  for (const Expected& e : dialogs) {
    SCOPED_TRACE(e.name);
    // Dialogs are named by text, so the ordinal passed is 0.
    const Resource* resource = Find(RT_DIALOG_ID, 0, e.name);
    ASSERT_NE(resource, nullptr);
    Dialog dialog = ParseDialog(resource->data);
    EXPECT_EQ(dialog.caption, e.caption);
    EXPECT_EQ(dialog.width, e.width);
    EXPECT_EQ(dialog.height, e.height);
    // A hard assertion, so that the loop below never indexes past the parsed control list.
    ASSERT_EQ(dialog.controls.size(), e.controls.size());
    for (size_t i = 0; i < e.controls.size(); i++) {
      EXPECT_EQ(dialog.controls[i].id, e.controls[i].id) << "control " << i;
      EXPECT_EQ(dialog.controls[i].text, e.controls[i].text) << "control " << i;
    }
  }
}

// The packer's list of the module's texts, from which "kovpack keys" makes the
// translation template, holds every text of every compiled dialog.
TEST_F(ResourceScript, PackerKnowsEveryDialogText) {
  // Both maps go from dialog name to the caption followed by control texts in template order. On
  // the compiled side empty control texts are left out, so the listed texts must equal only the
  // non-empty ones.
  std::map<std::string, std::vector<std::string>> compiled, listed;
  for (const Resource& r : resources_) {
    if (r.type.id != RT_DIALOG_ID) continue;
    Dialog dialog = ParseDialog(r.data);
    std::vector<std::string>& texts = compiled[r.name.name];
    texts.push_back(dialog.caption);
    for (const Control& control : dialog.controls)
      if (!control.text.empty()) texts.push_back(control.text);
  }
  for (const kovpack::ModuleDialog& dialog : kovpack::ModuleDialogs()) {
    std::vector<std::string>& texts = listed[dialog.name];
    texts.push_back(dialog.caption);
    texts.insert(texts.end(), dialog.texts.begin(), dialog.texts.end());
  }
  EXPECT_EQ(listed, compiled);
}

}  // namespace
