/*
 * Turns stream options and the system's stream listings into stored stream names and attaches them
 * to packed items. ParseStreamOption splits an option and checks its stream name against
 * WhyStreamNameCannotBeStored. StreamNameFromListing keeps only named data streams from a listing.
 * AttachStreamOptions then adds each parsed option to the item with the same archive name.
 */
#include "kovpack/service_sources.h"

#include <algorithm>
#include <stdexcept>

#include "kovpack/entry_name.h"
#include "kovpack/packer.h"

namespace kovpack {

namespace {

// NTFS keeps stream names of up to 255 units.
constexpr size_t kMaxStreamName = 255;

// Building from a u8string makes the path read the text as UTF-8 whatever the locale.
std::filesystem::path PathOf(std::string_view utf8) { return std::u8string(utf8.begin(), utf8.end()); }

}  // namespace

std::optional<std::string> WhyStreamNameCannotBeStored(std::u16string_view name) {
  if (name.empty()) return "the stream name is empty";
  if (name.size() > kMaxStreamName) return "the stream name is longer than 255 characters";
  for (char16_t c : name) {
    if (c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos)
      return "a stream name cannot hold control characters or < > : \" / \\ | ? *";
  }
  return std::nullopt;
}

StreamOption ParseStreamOption(std::string_view text) {
  const size_t colon = text.find(':');
  // For "a/b.txt:Zone.Identifier=z.txt" this gives name "a/b.txt", stream "Zone.Identifier" and
  // source "z.txt". A "=" can sit in SOURCE but not in STREAM. An empty STREAM passes here and is
  // refused at the name check.
  const size_t equals = colon == std::string_view::npos ? colon : text.find('=', colon);
  if (equals == std::string_view::npos) throw std::invalid_argument("--stream wants NAME:STREAM=SOURCE");
  std::string_view name = text.substr(0, colon);
  std::string_view stream = text.substr(colon + 1, equals - colon - 1);
  std::string_view source = text.substr(equals + 1);
  if (name.empty() || source.empty()) throw std::invalid_argument("--stream wants NAME:STREAM=SOURCE");

  StreamOption option;
  option.entryName = Utf8ToUtf16(name);
  std::replace(option.entryName.begin(), option.entryName.end(), u'/', u'\\');
  while (option.entryName.size() > 1 && option.entryName.back() == u'\\') option.entryName.pop_back();  // "folder/"
  std::u16string streamName = Utf8ToUtf16(stream);
  if (auto why = WhyStreamNameCannotBeStored(streamName)) throw std::invalid_argument("--stream " + std::string(text) + ": " + *why);
  option.stream.streamName = u":" + streamName;
  option.stream.source = PathOf(source);
  return option;
}

std::optional<std::u16string> StreamNameFromListing(std::u16string_view listed) {
  constexpr std::u16string_view kDataType = u":$DATA";
  // At least one unit must lie between the colon and ":$DATA", which turns away "::$DATA".
  if (listed.size() <= kDataType.size() + 1 || listed[0] != u':') return std::nullopt;
  if (listed.substr(listed.size() - kDataType.size()) != kDataType) return std::nullopt;
  std::u16string_view name = listed.substr(1, listed.size() - kDataType.size() - 1);
  if (name.find(u':') != std::u16string_view::npos) return std::nullopt;
  return u":" + std::u16string(name);
}

void AttachStreamOptions(std::vector<InputItem>& items, const std::vector<StreamOption>& options) {
  for (const StreamOption& option : options) {
    auto item = std::find_if(items.begin(), items.end(),
                             [&](const InputItem& candidate) { return candidate.archiveName == option.entryName; });
    if (item == items.end())
      throw PackError("--stream: nothing is packed under the name " + Utf16ToUtf8(option.entryName));
    // Checks against whatever streams the item already carries, including those added by earlier
    // options.
    for (const StreamSource& existing : item->services.streams)
      if (existing.streamName == option.stream.streamName)
        throw PackError("--stream: " + Utf16ToUtf8(option.entryName) + " gets the stream " +
                        Utf16ToUtf8(option.stream.streamName) + " twice");
    item->services.streams.push_back(option.stream);
  }
}

}  // namespace kovpack
