#pragma once
// Where the service blocks after an entry come from: its alternate data streams
// ("STM", one block per stream) and its security descriptor ("ACL"). The Windows
// build collects both from the file system (ntfs_data.h); on any system a stream
// can be added from a file of its own with "--stream NAME:STREAM=SOURCE".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kovpack/byte_writer.h"

namespace kovpack {

struct InputItem;

// One stream of an entry: its name as stored (a colon and the stream's own
// name, e.g. ":Zone.Identifier") and the file its data is read from.
struct StreamSource {
  std::u16string streamName;
  std::filesystem::path source;
};

// The service blocks of one entry, written after it: the streams first, then the
// security descriptor, whose access list could otherwise deny the writing of the
// streams when an installer restores them.
struct ServiceSources {
  std::vector<StreamSource> streams;
  std::optional<Bytes> security;  // a self-relative security descriptor
};

// One "--stream" option: the stream STREAM of the packed entry NAME ("/" or "\"
// between its components) gets the contents of the file SOURCE.
struct StreamOption {
  std::u16string entryName;  // "\" between components
  StreamSource stream;
};

// Parses "NAME:STREAM=SOURCE": NAME ends at the first colon (entry names hold
// none), STREAM at the first "=" after it. Throws std::invalid_argument with the
// reason for a malformed option or a stream name the installer could not create.
StreamOption ParseStreamOption(std::string_view text);

// Why a stream name (without its leading colon) cannot be stored, or nothing
// when it can: empty, longer than 255 units, or holding a character a stream
// name cannot hold (control characters, < > : " / \ | ? *).
std::optional<std::string> WhyStreamNameCannotBeStored(std::u16string_view name);

// The stored stream name for a name reported by the system's stream listing
// (":NAME:$DATA"), or nothing for the file's own data ("::$DATA") and other
// stream types.
std::optional<std::u16string> StreamNameFromListing(std::u16string_view listed);

// Adds each option's stream to the item named by it. Throws PackError when no
// item has that name or when an item gets one stream name twice.
void AttachStreamOptions(std::vector<InputItem>& items, const std::vector<StreamOption>& options);

}  // namespace kovpack
