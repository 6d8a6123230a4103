#include "kovpack/packer.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <system_error>

#include "kovpack/entry_name.h"
#include "kovpack/file_links.h"
#include "kovpack/task_pool.h"
#include "platform/platform.h"

namespace kovpack {

namespace fs = std::filesystem;

namespace {

std::string Display(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A path component as UTF-16. Linux names are taken as UTF-8.
std::u16string NameOf(const fs::path& component) {
#ifdef _WIN32
  return component.u16string();
#else
  try {
    return Utf8ToUtf16(component.native());
  } catch (const std::invalid_argument&) {
    throw PackError("the name of " + Display(component) + " is not valid UTF-8 and cannot be stored");
  }
#endif
}

void CheckStorable(const std::u16string& name, const fs::path& source) {
  if (auto why = WhyNameCannotBeStored(name)) throw PackError("cannot store " + Display(source) + ": " + *why);
}

// Folders first by name, so that the order never depends on the file system.
std::vector<fs::path> SortedChildren(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> children;
  fs::directory_iterator it(folder, error);
  if (error) throw PackError("cannot read the folder " + Display(folder) + ": " + error.message());
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    children.push_back(it->path());
  }
  if (error) throw PackError("cannot read the folder " + Display(folder) + ": " + error.message());
  std::sort(children.begin(), children.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  return children;
}

using Warn = std::function<void(const std::string&)>;

// What one collection knows: its options, where its inputs really are, and
// where notes go.
struct Collection {
  const CollectOptions& options;
  std::vector<fs::path> roots;  // the inputs with every link resolved
  const Warn& warn;

  bool IsInsideInputs(const fs::path& target) const {
    for (const fs::path& root : roots) {
      fs::path relative = target.lexically_relative(root);
      if (!relative.empty() && *relative.begin() != "..") return true;
    }
    return false;
  }
};

void CollectFolder(const fs::path& folder, const std::u16string& prefix, const Collection& collection,
                   std::vector<InputItem>& items);

// A link found inside an input folder. Links to folders are never followed (a
// link to a folder above it would never end). A link to a file inside the inputs
// stores a copy of that file; one to a file outside gets a warning and is stored
// only without `noFollow`. Returns whether the link's target is to be stored.
bool FollowLink(const fs::path& path, const fs::file_status& status, const Collection& collection) {
  if (!fs::exists(status)) throw PackError("cannot store " + Display(path) + ": the link points nowhere");
  if (fs::is_directory(status)) {
    collection.warn("skipped " + Display(path) + ": a link to a folder");
    return false;
  }
  std::optional<fs::path> real = RealLocation(path);
  if (!real) throw PackError("cannot follow the link " + Display(path));
  const fs::path& target = *real;
  if (collection.IsInsideInputs(target)) return true;
  if (collection.options.noFollow) {
    collection.warn("skipped " + Display(path) + ": it links to " + Display(target) + ", outside the inputs");
    return false;
  }
  collection.warn(Display(path) + " links to " + Display(target) +
                  ", outside the inputs: its contents are stored (--no-follow leaves such links out)");
  return true;
}

// Adds one path found in a folder, or given on the command line (`named`: a
// link named there is followed like the user asked).
void CollectPath(const fs::path& path, std::u16string name, const Collection& collection,
                 std::vector<InputItem>& items, bool named = false) {
  CheckStorable(name, path);
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (!named && IsLink(path) && !FollowLink(path, status, collection)) return;
  const CollectOptions& options = collection.options;
  const Warn& warn = collection.warn;
  InputItem item;
  item.source = path;
  item.archiveName = std::move(name);
  if (fs::is_directory(status)) {
    CollectFolder(path, item.archiveName, collection, items);
    item.directory = true;
  } else if (fs::is_regular_file(status)) {
    item.size = fs::file_size(path, error);
    if (error) throw PackError("cannot read " + Display(path) + ": " + error.message());
  } else {
    warn("skipped " + Display(path) + ": not a regular file or folder");
    return;
  }
  ReadMetadata(path, item, options);
  items.push_back(std::move(item));
}

void CollectFolder(const fs::path& folder, const std::u16string& prefix, const Collection& collection,
                   std::vector<InputItem>& items) {
  for (const fs::path& child : SortedChildren(folder)) {
    std::u16string name = prefix.empty() ? NameOf(child.filename()) : prefix + u"\\" + NameOf(child.filename());
    CollectPath(child, std::move(name), collection, items);
  }
}

std::u16string FoldCase(std::u16string name) {
  for (char16_t& c : name)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return name;
}

// Two files under one name are an error; a folder met twice (the same folder
// name in two inputs) is kept once, at its last place, after all its contents.
void RemoveDuplicates(std::vector<InputItem>& items, const Warn& warn) {
  std::map<std::u16string, size_t> last;
  for (size_t i = 0; i < items.size(); i++) {
    auto [it, inserted] = last.try_emplace(items[i].archiveName, i);
    if (inserted) continue;
    const InputItem& earlier = items[it->second];
    if (!earlier.directory || !items[i].directory)
      throw PackError("both " + Display(earlier.source) + " and " + Display(items[i].source) + " would be stored as " +
                      Utf16ToUtf8(items[i].archiveName));
    it->second = i;
  }
  std::vector<InputItem> kept;
  for (size_t i = 0; i < items.size(); i++)
    if (last[items[i].archiveName] == i) kept.push_back(std::move(items[i]));
  items = std::move(kept);

  std::map<std::u16string, const InputItem*> folded;
  for (const InputItem& item : items) {
    auto [it, inserted] = folded.try_emplace(FoldCase(item.archiveName), &item);
    if (!inserted)
      warn("the names " + Utf16ToUtf8(it->second->archiveName) + " and " + Utf16ToUtf8(item.archiveName) +
           " differ only in case; on Windows one replaces the other");
  }
}

}  // namespace

void ReadMetadata(const fs::path& path, InputItem& item, const CollectOptions& options) {
#ifdef _WIN32
  std::u16string wide = path.u16string();
  const char* narrow = "";
  const WideChar* wideName = wide.c_str();
#else
  const char* narrow = path.c_str();
  const WideChar* wideName = nullptr;
#endif
  uint32_t attributes = platform::GetAttributes(narrow, wideName);
  if (attributes == platform::kInvalidAttributes) throw PackError("cannot read the attributes of " + Display(path));
  // Only the bits extraction can set again on any system.
  attributes &= kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;
  item.attributes = item.directory ? (attributes | kAttrDirectory) : (attributes & ~kAttrDirectory);

  uint64_t creation = 0, access = 0, modification = 0;
  if (!platform::GetTimesByName(narrow, wideName, &creation, &access, &modification))
    throw PackError("cannot read the times of " + Display(path));
  if (modification != 0) item.times.mtime = EntryTime::FromFileTime(modification);
  if (creation != 0) item.times.ctime = EntryTime::FromFileTime(creation);
  if (access != 0 && options.accessTimes) item.times.atime = EntryTime::FromFileTime(access);
}

std::vector<InputItem> CollectInputs(const std::vector<fs::path>& inputs, const CollectOptions& options,
                                     const Warn& warn) {
  // An input named on the command line is taken as it is, link or not.
  Collection collection{options, {}, warn};
  for (const fs::path& input : inputs) {
    std::optional<fs::path> root = RealLocation(input);
    if (!root) throw PackError("input not found: " + Display(input));
    collection.roots.push_back(*root);
  }
  std::vector<InputItem> items;
  for (size_t i = 0; i < inputs.size(); i++) {
    const fs::path& input = inputs[i];
    if (fs::is_directory(collection.roots[i])) {
      CollectFolder(input, u"", collection, items);
    } else {
      CollectPath(input, NameOf(input.filename()), collection, items, true);
    }
  }
  RemoveDuplicates(items, warn);
  return items;
}

Bytes ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw PackError("cannot open " + Display(path));
  std::streamoff size = in.tellg();
  in.seekg(0);
  Bytes data(size > 0 ? size_t(size) : 0);
  in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
  if (!in || in.gcount() != std::streamsize(data.size())) throw PackError("cannot read " + Display(path));
  // A file that grew while being read keeps the size it had when opened.
  return data;
}

CommentText CommentFromScript(std::span<const uint8_t> script) {
  auto toUtf16Bytes = [](std::u16string_view text) {
    Bytes bytes;
    for (char16_t unit : text) PutU16(bytes, uint16_t(unit));
    return bytes;
  };
  if (script.size() >= 2 && script[0] == 0xFF && script[1] == 0xFE)
    return {Bytes(script.begin() + 2, script.end() - (script.size() % 2)), true};
  if (script.size() >= 2 && script[0] == 0xFE && script[1] == 0xFF) {
    Bytes swapped;
    for (size_t i = 2; i + 1 < script.size(); i += 2) {
      swapped.push_back(script[i + 1]);
      swapped.push_back(script[i]);
    }
    return {swapped, true};
  }
  std::span<const uint8_t> body = script;
  bool bom = script.size() >= 3 && script[0] == 0xEF && script[1] == 0xBB && script[2] == 0xBF;
  if (bom) body = script.subspan(3);
  bool ascii = std::all_of(body.begin(), body.end(), [](uint8_t b) { return b < 0x80; });
  if (ascii && !bom) return {Bytes(body.begin(), body.end()), false};
  try {
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    return {toUtf16Bytes(Utf8ToUtf16(text)), true};
  } catch (const std::invalid_argument&) {
    if (bom) throw PackError("the script starts like UTF-8 but is not valid UTF-8");
    // Not UTF-8: text in the code page the installer will run under.
    return {Bytes(body.begin(), body.end()), false};
  }
}

namespace {

// Whether a file starts like text: nearly all of its first 4 KiB printable.
bool LooksLikeText(const fs::path& path) {
  char head[4096];
  std::ifstream in(path, std::ios::binary);
  in.read(head, sizeof head);
  size_t read = size_t(in.gcount()), printable = 0;
  for (size_t i = 0; i < read; i++) {
    unsigned char c = static_cast<unsigned char>(head[i]);
    printable += (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t' || c >= 0x80;
  }
  return read > 0 && printable * 10 >= read * 9;
}

}  // namespace

std::vector<const InputItem*> SolidOrder(const std::vector<InputItem>& items) {
  auto extension = [](const std::u16string& name) {
    size_t dot = name.find_last_of(u".\\");
    return dot == std::u16string::npos || name[dot] != u'.' ? std::u16string() : FoldCase(name.substr(dot + 1));
  };
  struct Key {
    std::u16string extension;
    bool text;
    size_t place;  // in the given order
    const InputItem* item;
  };
  std::vector<Key> files;
  for (size_t i = 0; i < items.size(); i++)
    if (!items[i].directory)
      files.push_back({extension(items[i].archiveName), items[i].size != 0 && LooksLikeText(items[i].source), i, &items[i]});
  std::sort(files.begin(), files.end(), [](const Key& a, const Key& b) {
    if (a.extension != b.extension) return a.extension < b.extension;
    if (a.text != b.text) return a.text < b.text;
    if (!a.text && a.item->size != b.item->size) return a.item->size < b.item->size;
    return a.place < b.place;
  });
  std::vector<const InputItem*> order;
  for (const Key& key : files) order.push_back(key.item);
  for (const InputItem& item : items)
    if (item.directory) order.push_back(&item);
  return order;
}

namespace {

PackedData PackServiceData(Bytes data, Encoder* encoder) {
  if (encoder == nullptr || encoder->Method() == METHOD_STORED || data.empty()) return StoredData(std::move(data));
  Bytes bytes = encoder->EncodeFile(data, false);
  if (bytes.size() >= data.size()) return StoredData(std::move(data));
  PackedData packed;
  packed.bytes = std::move(bytes);
  packed.method = encoder->Method();
  packed.unpVer = encoder->UnpVer();
  packed.unpSize = data.size();
  packed.crc = DataCrc(data);
  return packed;
}

void WriteServiceBlocks(const ServiceSources& services, Encoder* encoder, ArchiveWriter& writer) {
  for (const StreamSource& stream : services.streams)
    writer.AddStream(stream.streamName, PackServiceData(ReadWholeFile(stream.source), encoder));
  if (services.security) writer.AddSecurity(PackServiceData(*services.security, encoder));
}

EntryInfo EntryOf(const InputItem& item) {
  EntryInfo entry;
  entry.name = item.archiveName;
  entry.attributes = item.attributes;
  entry.times = item.times;
  return entry;
}

// A file's packed data: its bytes through the encoder, or stored when it is
// empty, the method stores, or (outside a solid stream) it does not shrink.
PackedData PackFile(Bytes data, Encoder& encoder, bool solid, bool* streamStarted) {
  PackedData packed;
  if (data.empty() || encoder.Method() == METHOD_STORED) {
    packed = StoredData(std::move(data));
  } else {
    bool continueSolid = solid && *streamStarted;
    Bytes bytes = encoder.EncodeFile(data, continueSolid);
    *streamStarted = true;
    if (!solid && bytes.size() >= data.size()) {
      packed = StoredData(std::move(data));
    } else {
      packed.bytes = std::move(bytes);
      packed.method = encoder.Method();
      packed.unpSize = data.size();
      packed.crc = DataCrc(data);
      packed.solid = continueSolid;
    }
  }
  packed.unpVer = encoder.UnpVer();
  return packed;
}

// Lends the encoder a pool while the packing lasts.
class PoolLoan {
 public:
  explicit PoolLoan(Encoder& encoder) : encoder_(encoder) {}
  ~PoolLoan() { encoder_.UseTaskPool(nullptr); }
  PoolLoan(const PoolLoan&) = delete;
  PoolLoan& operator=(const PoolLoan&) = delete;
  void Lend(TaskPool* pool) { encoder_.UseTaskPool(pool); }

 private:
  Encoder& encoder_;
};

// Encoders for files packed at the same time: the caller's, and more made
// like it as the threads need them.
class EncoderShelf {
 public:
  EncoderShelf(Encoder& first, TaskPool& pool) : first_(first), pool_(pool) { free_.push_back(&first); }
  Encoder* Take() {
    Lock lock(mutex_);
    if (!free_.empty()) {
      Encoder* encoder = free_.back();
      free_.pop_back();
      return encoder;
    }
    made_.push_back(first_.MakeAnother());
    made_.back()->UseTaskPool(&pool_);
    return made_.back().get();
  }
  void Give(Encoder* encoder) {
    Lock lock(mutex_);
    free_.push_back(encoder);
  }

 private:
  Encoder& first_;
  TaskPool& pool_;
  Mutex mutex_;
  std::vector<Encoder*> free_;
  std::vector<std::unique_ptr<Encoder>> made_;
};

}  // namespace

void PackItems(const std::vector<InputItem>& items, Encoder& encoder, const PackOptions& options,
               ArchiveWriter& writer) {
  const bool compressing = encoder.Method() != METHOD_STORED;
  std::vector<const InputItem*> order;
  if (options.solid && compressing) {
    order = SolidOrder(items);
  } else {
    for (const InputItem& item : items) order.push_back(&item);
  }
  PackProgress progress;
  for (const InputItem& item : items) progress.totalBytes += item.size;
  auto report = [&](const InputItem* item) {
    progress.currentName = item ? Utf16ToUtf8(item->archiveName) : std::string();
    if (options.progress) options.progress(progress);
  };

  // What the tasks refer to is declared before the pool: after a failure the
  // pool ends first, letting its tasks run out.
  struct Job {
    const InputItem* item;
    PackedData packed;
    TaskPool::TaskRef task;
  };
  std::deque<Job> jobs;
  std::unique_ptr<EncoderShelf> shelf;
  PoolLoan loan(encoder);
  TaskPool pool(options.threads);
  loan.Lend(&pool);

  const bool filesAtOnce = !options.solid && compressing && pool.threads() > 1 && encoder.MakeAnother() != nullptr;
  if (!filesAtOnce) {
    bool streamStarted = false;
    for (const InputItem* item : order) {
      report(item);
      if (item->directory) {
        writer.AddDirectory(EntryOf(*item));
      } else {
        writer.AddFile(EntryOf(*item), PackFile(ReadWholeFile(item->source), encoder, options.solid, &streamStarted));
        progress.doneBytes += item->size;
      }
      WriteServiceBlocks(item->services, options.serviceEncoder, writer);
    }
    report(nullptr);
    return;
  }

  // Files each in a stream of its own: a few are read and packed ahead on the
  // pool's threads while the oldest is written, in order.
  shelf = std::make_unique<EncoderShelf>(encoder, pool);
  const size_t ahead = 2 * size_t(pool.threads());
  auto writeOldest = [&] {
    Job& job = jobs.front();
    report(job.item);
    if (job.item->directory) {
      writer.AddDirectory(EntryOf(*job.item));
    } else {
      pool.Wait(job.task);
      writer.AddFile(EntryOf(*job.item), std::move(job.packed));
      progress.doneBytes += job.item->size;
    }
    WriteServiceBlocks(job.item->services, options.serviceEncoder, writer);
    jobs.pop_front();
  };
  for (const InputItem* item : order) {
    jobs.push_back({item, {}, nullptr});
    Job& job = jobs.back();
    if (!item->directory) {
      job.task = pool.Submit([&job, &shelf] {
        Bytes data = ReadWholeFile(job.item->source);
        Encoder* coder = shelf->Take();
        bool streamStarted = false;
        job.packed = PackFile(std::move(data), *coder, false, &streamStarted);
        shelf->Give(coder);
      });
    }
    if (jobs.size() > ahead) writeOldest();
  }
  while (!jobs.empty()) writeOldest();
  report(nullptr);
}

}  // namespace kovpack
