// kovpack: makes Kov archives and installers (the module with an archive
// appended). Run "kovpack --help" for the commands.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kovpack/archive_check.h"
#include "kovpack/archive_writer.h"
#include "kovpack/encoder.h"
#include "kovpack/entry_name.h"
#include "kovpack/ntfs_data.h"
#include "kovpack/packer.h"
#include "kovpack/password_cipher.h"
#include "kovpack/task_pool.h"
#include "kovpack/terminal_ui.h"
#include "kovpack/translation.h"
#include "platform/platform.h"
#include "support/memory.h"
#include "kovpack/volume_names.h"

namespace fs = std::filesystem;
using namespace kovpack;

namespace {

// Exit status 1 covers any failure: exceptions reaching RunMain, archives that cannot be opened,
// and failed checks. Status 2 is for a wrong command line, and also for a run with no arguments at
// all.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The parsers throw this for command-line mistakes. RunMain catches it before std::exception. That
// order matters because it derives from std::runtime_error: the other way round, it would be
// reported with status 1 and without the help hint.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The default method printed here is the first of AvailableEncoders(), the same one CreateCommand
// starts from. The default thread count is ProcessorCount() of this machine.
void PrintHelp() {
  std::printf(
      "kovpack: makes Kov archives and installers\n"
      "\n"
      "Usage:\n"
      "  kovpack create OUTPUT [options] INPUT...\n"
      "  kovpack list ARCHIVE [--password PASSWORD]\n"
      "  kovpack test ARCHIVE [--password PASSWORD]\n"
      "  kovpack keys\n"
      "  kovpack --help\n"
      "\n"
      "create packs the INPUTs into OUTPUT. A folder given as input contributes\n"
      "everything inside it (the folder's own name is not stored); a file is\n"
      "stored under its own name. Names, times and attributes are kept.\n"
      "\n"
      "Options of create:\n"
      "  --sfx MODULE         put the installer module MODULE before the archive:\n"
      "                       OUTPUT is then an installer (for example setup.exe)\n"
      "  --language FILE      a translation of the module's texts, placed between\n"
      "                       the module and the archive (start one from kovpack keys)\n"
      "  --script FILE        the installation script, stored as the archive comment\n"
      "                       (ANSI text, or UTF-8/UTF-16 text, stored as UTF-16)\n"
      "  --method NAME        compression method (default %s):\n",
      AvailableEncoders()[0].name);
  // Prints one line per encoder, with the name padded to 10 columns so that the descriptions line
  // up.
  for (const EncoderChoice& choice : AvailableEncoders()) std::printf("                         %-10s %s\n", choice.name, choice.description);
  std::printf(
      "  --solid              one compressed stream across all files (the default)\n"
      "  --no-solid           each file in a compressed stream of its own\n"
      "  --threads N          pack on N threads (default: the number of processors,\n"
      "                       here %u); the output is the same for any N\n"
      "  --volume-size SIZE   split into volumes of at most SIZE bytes (suffixes k, m, g);\n"
      "                       the first volume includes the module\n"
      "  --old-naming         name volumes OUTPUT.k00, .k01, ... instead of\n"
      "                       name.part1.exe, name.part2.kov, ...\n"
      "  --password PASSWORD  encrypt the files (AES-128) with PASSWORD; the script\n"
      "                       stays readable so that the installer can show it\n"
      "  --ask-password       type the password at a prompt instead\n"
      "  --encrypt-headers    encrypt the names and every other header too\n"
      "  --shared-salt        one salt for every encrypted file instead of one each:\n"
      "                       the installer derives the key once instead of once per\n"
      "                       file (tens of milliseconds each), but files that begin\n"
      "                       alike then show it (identical first 16-byte blocks)\n"
      "  --salt-seed TEXT     derive the salts from TEXT instead of the system's random\n"
      "                       source, so that the same inputs give the same bytes;\n"
      "                       archives made with the same TEXT and password share\n"
      "                       their keys file by file\n"
      "  --access-times       store last-access times too\n"
      "  --no-follow          leave out links to files outside the inputs (by default\n"
      "                       their targets are stored, with a warning); links to files\n"
      "                       inside the inputs store a copy, links to folders are\n"
      "                       skipped, links named as INPUT are followed\n"
      "  --stream NAME:STREAM=SOURCE\n"
      "                       give the packed file or folder NAME the alternate data\n"
      "                       stream STREAM with the contents of the file SOURCE\n"
      "                       (restored on NTFS by the Windows installer); repeatable\n"
      "  --ntfs-security      store each file's and folder's security descriptor\n"
      "                       (owner, group, access list, and the audit list when the\n"
      "                       privilege is held); Windows build only\n"
      "  --ntfs-streams       store each file's and folder's alternate data streams;\n"
      "                       Windows build only\n"
      "  --quiet              no progress and no summary\n"
      "\n"
      "list shows what an archive or installer holds; test also unpacks every\n"
      "entry in memory and checks it. Both read the archive with the installer\n"
      "module's own code and follow its volumes. A password is asked for when\n"
      "one is needed and none was given.\n"
      "\n"
      "keys prints every text of the installer module with its translation key:\n"
      "the template of a translation for --language.\n"
      "\n"
      "Examples:\n"
      "  kovpack create setup.exe --sfx build/win32/zendor-sfx.exe --script install.txt app/\n"
      "  kovpack create app.kov app/\n"
      "  kovpack test setup.exe\n"
      "\n"
      "Exit status: 0 on success, 1 on any failure, 2 for a wrong command line.\n",
      ProcessorCount());
}

// std::stoull takes the leading digits and the rest must be empty or exactly one suffix letter (k,
// m or g, either case). For example, "700m" gives 700 * 1048576 = 734003200. "1.5g" parses 1,
// leaves ".5g" as the suffix, and is rejected. "0k" is rejected because the value is zero.
uint64_t ParseSize(const std::string& text) {
  size_t used = 0;
  uint64_t value = 0;
  try {
    value = std::stoull(text, &used);
  } catch (const std::exception&) {
    throw UsageError("not a size: " + text);
  }
  std::string suffix = text.substr(used);
  // A unit of 0 stands for an unrecognised suffix, so one check below rejects both that and a zero
  // value.
  uint64_t unit = suffix.empty() ? 1
                  : (suffix == "k" || suffix == "K") ? 1024
                  : (suffix == "m" || suffix == "M") ? 1024 * 1024
                  : (suffix == "g" || suffix == "G") ? 1024ull * 1024 * 1024
                                                      : 0;
  if (unit == 0 || value == 0) throw UsageError("not a size: " + text);
  return value * unit;
}

// The whole text must be consumed as digits, and the result must lie between 1 and 256. For
// example, "8x" stops after one character and is rejected. A parse exception resets used to 0, so
// that case fails the same check.
unsigned ParseThreads(const std::string& text) {
  size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value == 0 || value > 256) throw UsageError("not a number of threads from 1 to 256: " + text);
  return unsigned(value);
}

// Arguments are UTF-8 here (wmain converts them on Windows). Building the path from a u8string
// makes std::filesystem read the bytes as UTF-8 rather than in the narrow native encoding.
fs::path PathFromArgument(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Defaults apply when an option is absent: the first encoder, solid packing, one thread per
// processor, and no password. A volumeSize of 0 means no splitting; RunCreate then writes to
// OUTPUT itself.
struct CreateCommand {
  std::string output;
  std::vector<fs::path> inputs;
  std::optional<fs::path> module;
  std::optional<fs::path> script;
  std::optional<fs::path> language;
  std::string method = AvailableEncoders()[0].name;
  bool solid = true;
  unsigned threads = ProcessorCount();
  uint64_t volumeSize = 0;
  bool oldNaming = false;
  bool accessTimes = false;
  bool quiet = false;
  std::optional<std::string> password;
  bool askPassword = false;
  bool encryptHeaders = false;
  bool sharedSalt = false;
  std::optional<std::string> saltSeed;
  bool noFollow = false;
  std::vector<StreamOption> streams;
  NtfsDataOptions ntfs;
};

// Turns the parser's std::invalid_argument into a UsageError, so a malformed --stream exits with
// status 2 and gets the help hint.
StreamOption StreamArgument(const std::string& text) {
  try {
    return ParseStreamOption(text);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
}

// Options and positional arguments may be mixed in any order. The first positional is OUTPUT and
// the rest are INPUTs. After "--", everything counts as positional. A lone "-" is positional
// because only arguments longer than one character are treated as options.
CreateCommand ParseCreate(const std::vector<std::string>& args) {
  CreateCommand command;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    // Consumes the next argument as this option's value by advancing i, so the loop does not see
    // it again. If the option comes last, this throws.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    // A repeated option overwrites the earlier value, so the last of --solid and --no-solid wins.
    // --stream instead accumulates one entry per use.
    if (arg == "--sfx") command.module = PathFromArgument(value());
    else if (arg == "--script") command.script = PathFromArgument(value());
    else if (arg == "--language") command.language = PathFromArgument(value());
    else if (arg == "--method") command.method = value();
    else if (arg == "--solid") command.solid = true;
    else if (arg == "--no-solid") command.solid = false;
    else if (arg == "--threads") command.threads = ParseThreads(value());
    else if (arg == "--volume-size") command.volumeSize = ParseSize(value());
    else if (arg == "--old-naming") command.oldNaming = true;
    else if (arg == "--access-times") command.accessTimes = true;
    else if (arg == "--password") command.password = value();
    else if (arg == "--ask-password") command.askPassword = true;
    else if (arg == "--encrypt-headers") command.encryptHeaders = true;
    else if (arg == "--shared-salt") command.sharedSalt = true;
    else if (arg == "--salt-seed") command.saltSeed = value();
    else if (arg == "--no-follow") command.noFollow = true;
    else if (arg == "--stream") command.streams.push_back(StreamArgument(value()));
    else if (arg == "--ntfs-security") command.ntfs.security = true;
    else if (arg == "--ntfs-streams") command.ntfs.streams = true;
    else if (arg == "--quiet") command.quiet = true;
    else if (arg == "--") positional.insert(positional.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end()), i = args.size();
    else if (arg.size() > 1 && arg[0] == '-') throw UsageError("unknown option " + arg);
    else positional.push_back(arg);
  }
  // Consistency checks run only after the whole line is read, so an option may come after the
  // positionals it relates to.
  if (positional.empty()) throw UsageError("create needs an OUTPUT name and at least one INPUT");
  command.output = positional[0];
  for (size_t i = 1; i < positional.size(); i++) command.inputs.push_back(PathFromArgument(positional[i]));
  if (command.inputs.empty()) throw UsageError("create needs at least one INPUT");
  bool known = false;
  // The method must match one of the available encoder names exactly.
  for (const EncoderChoice& choice : AvailableEncoders()) known = known || command.method == choice.name;
  if (!known) throw UsageError("unknown method " + command.method);
  if (command.password && command.askPassword) throw UsageError("give --password or --ask-password, not both");
  // --ask-password counts as encrypting even though no password exists yet; the prompt comes
  // later, in RunCreate.
  const bool encrypting = command.password || command.askPassword;
  if (command.encryptHeaders && !encrypting) throw UsageError("--encrypt-headers needs a password");
  if (command.sharedSalt && !encrypting) throw UsageError("--shared-salt needs a password");
  if (command.saltSeed && !encrypting) throw UsageError("--salt-seed needs a password");
  // NTFS collection depends on the build, not on the file system of the inputs.
  if ((command.ntfs.security || command.ntfs.streams) && !CanCollectNtfsData())
    throw UsageError("--ntfs-security and --ntfs-streams need the Windows build of kovpack (kovpack.exe)");
  // The translation block is placed right after the module, so without a module it has nowhere to
  // go.
  if (command.language && !command.module) throw UsageError("--language needs --sfx MODULE");
  return command;
}

// A one-line progress display on standard error, for runs that take a while.
class ProgressLine {
 public:
  explicit ProgressLine(bool enabled) : enabled_(enabled) {}
  // Skips totals under 16 MiB. An empty currentName marks the final report: it always prints and
  // ends the line. Other reports are throttled to one per 250 ms once the first has been shown.
  void Show(const PackProgress& progress) {
    if (!enabled_ || progress.totalBytes < kWorthShowing) return;
    auto now = std::chrono::steady_clock::now();
    bool last = progress.currentName.empty();
    if (!last && shown_ && now - lastShown_ < std::chrono::milliseconds(250)) return;
    lastShown_ = now;
    shown_ = true;
    // totalBytes is at least 16 MiB here, so the division is safe. For example, 50 MiB done of 200
    // MiB prints 25%.
    unsigned percent = unsigned(progress.doneBytes * 100 / progress.totalBytes);
    std::string name = progress.currentName;
    // Keeps the end of a long name: "..." plus the last 53 characters makes 56, within the
    // 60-column field.
    if (name.size() > 56) name = "..." + name.substr(name.size() - 53);
    // The carriage return rewrites the same line. Padding to 60 columns blanks out any longer name
    // that was shown before.
    std::fprintf(stderr, "\r%3u%% %-60s", percent, name.c_str());
    if (last) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }

 private:
  static constexpr uint64_t kWorthShowing = 16 * 1024 * 1024;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point lastShown_;
};

// Reads the password twice without echo.
std::string AskPassword() {
  // Both entries go into fixed buffers that are wiped before the comparison result is acted on, so
  // a mismatch still clears them.
  char first[256], second[256];
  if (!platform::ReadSecretLine("Password: ", first, sizeof first)) throw PackError("no password was given");
  if (!platform::ReadSecretLine("Password again: ", second, sizeof second)) throw PackError("no password was given");
  std::string password = first;
  bool same = password == second;
  SecureWipe(first, sizeof first);
  SecureWipe(second, sizeof second);
  if (!same) throw PackError("the two passwords differ");
  return password;
}

// weakly_canonical lets differently spelled paths to the same file compare equal. If the output
// path cannot be resolved, the check is skipped. Folders are never compared.
void CheckOutputNotAmongInputs(const std::string& output, const std::vector<InputItem>& items) {
  std::error_code error;
  fs::path target = fs::weakly_canonical(PathFromArgument(output), error);
  if (error) return;
  for (const InputItem& item : items)
    if (!item.directory && fs::weakly_canonical(item.source, error) == target)
      throw PackError("the output " + output + " is among the inputs");
}

// Order of work: collect inputs, attach NTFS data and --stream contents, build the prefix (module
// then translation), choose solidity and encryption, read the script, and then write.
int RunCreate(const CreateCommand& command) {
  auto warn = [&](const std::string& text) { std::fprintf(stderr, "kovpack: warning: %s\n", text.c_str()); };
  CollectOptions collect;
  collect.accessTimes = command.accessTimes;
  collect.noFollow = command.noFollow;
  std::vector<InputItem> items = CollectInputs(command.inputs, collect, warn);
  if (command.ntfs.security || command.ntfs.streams) CollectNtfsData(items, command.ntfs, warn);
  AttachStreamOptions(items, command.streams);

  ArchiveOptions options;
  if (command.module) options.prefix = ReadWholeFile(*command.module);
  if (command.language) {
    // The module finds its translation between itself and the archive.
    CheckModuleForTranslation(options.prefix);
    Bytes block = MakeTranslationBlock(ReadWholeFile(*command.language), warn);
    options.prefix.insert(options.prefix.end(), block.begin(), block.end());
  }
  // Stored files make no stream: an archive of them is never solid.
  const bool solid = command.solid && MakeEncoder(command.method)->Method() != METHOD_STORED;
  options.solid = solid;
  options.volumeSize = command.volumeSize;
  options.newNaming = !command.oldNaming;
  // ArchiveOptions holds only a raw pointer to the cipher. This unique_ptr keeps the cipher alive
  // until the writer is done.
  std::unique_ptr<PasswordCipher> cipher;
  if (command.password || command.askPassword) {
    // The password comes from --password or else from the prompt. An absent --salt-seed is passed
    // on as an empty optional.
    cipher = std::make_unique<PasswordCipher>(command.password ? *command.password : AskPassword(), command.saltSeed);
    options.cipher = cipher.get();
    options.encryptFiles = true;
    options.encryptHeaders = command.encryptHeaders;
    options.sharedSalt = command.sharedSalt;
  }
  std::optional<CommentText> comment;
  if (command.script) comment = CommentFromScript(ReadWholeFile(*command.script));

  // With volumes, the first file's name is derived from OUTPUT according to the naming scheme.
  // That derived name is the one compared with the inputs and opened.
  std::string firstName = command.volumeSize ? FirstVolumeName(command.output, options.newNaming) : command.output;
  CheckOutputNotAmongInputs(firstName, items);
  // The sink is created outside the try so that the catch can still remove whatever it wrote.
  FileSink sink(firstName, options.newNaming);
  ProgressLine progressLine(!command.quiet);
  PackOptions pack;
  pack.solid = solid;
  pack.threads = command.threads;
  // The callback captures progressLine by reference. Both live until the end of this function.
  pack.progress = [&](const PackProgress& progress) { progressLine.Show(progress); };
  try {
    ArchiveWriter writer(options, sink);
    std::unique_ptr<Encoder> encoder = MakeEncoder(command.method);
    // A second encoder of the same method goes to PackItems as its service encoder, separate from
    // the one that packs the files.
    std::unique_ptr<Encoder> serviceEncoder = MakeEncoder(command.method);
    pack.serviceEncoder = serviceEncoder.get();
    // The script comment is added before any file, so it comes first in the archive.
    if (comment) writer.AddComment(comment->bytes, comment->utf16);
    PackItems(items, *encoder, pack, writer);
    writer.Finish();
  } catch (...) {
    // Deletes every volume written so far, then rethrows so that RunMain reports the error and
    // exits with 1.
    sink.RemoveWritten();
    throw;
  }
  // An installer runs like its module: on Linux it keeps the module's execute bits.
  if (command.module) {
    // A failure to copy permissions is ignored, not fatal. perm_options::add only adds the
    // module's bits to the output's existing ones.
    std::error_code ignored;
    fs::permissions(PathFromArgument(sink.Names()[0]), fs::status(*command.module).permissions(),
                    fs::perm_options::add, ignored);
  }
  if (!command.quiet) {
    size_t folders = 0;
    // Adds 1 per folder, since the bool converts to 0 or 1. Files are then all the items that are
    // not folders.
    for (const InputItem& item : items) folders += item.directory;
    std::printf("%s: %zu files, %zu folders", sink.Names()[0].c_str(), items.size() - folders, folders);
    if (sink.Names().size() > 1) std::printf(", %zu volumes (last %s)", sink.Names().size(), sink.Names().back().c_str());
    std::printf("\n");
  }
  return 0;
}

struct ReadCommand {
  std::string archive;
  std::optional<std::string> password;
};

// Accepts only --password and exactly one positional argument. Unlike create, "--" is rejected as
// an unknown option.
ReadCommand ParseRead(const std::vector<std::string>& args) {
  ReadCommand command;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--password") {
      if (i + 1 >= args.size()) throw UsageError("--password needs a value");
      command.password = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      throw UsageError("unknown option " + args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 1) throw UsageError("give one ARCHIVE");
  command.archive = positional[0];
  return command;
}

// Attribute bits 0 to 5 map to R, H, S, (bit 3 skipped), D, A. The skipped bit has no column, so
// bits 4 and 5 move one place left. For example, attributes 0x21 set bits 0 and 5 and give
// "R...A".
std::string AttributeText(const CheckedBlock& block) {
  std::string text = ".....";
  const char letters[] = "RHS?DA";
  for (int bit = 0; bit < 6; bit++)
    if (bit != 3 && (block.attributes & (1u << bit))) text[bit > 3 ? bit - 1 : bit] = letters[bit];
  return text;
}

// Methods 0x31 to 0x35 print as m1 to m5. Any other value prints in hex, for example 0x40 as
// "0x40".
std::string MethodText(const CheckedBlock& block) {
  if (block.method == METHOD_STORED) return "stored";
  if (block.method >= 0x31 && block.method <= 0x35) return "m" + std::to_string(block.method - 0x30);
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", block.method);
  return text;
}

void PrintSummary(const std::string& archive, const CheckSummary& summary) {
  std::printf("%s:", archive.c_str());
  // A nonzero archiveStart means bytes come before the archive, which is how an installer is
  // recognised here.
  if (summary.archiveStart > 0) std::printf(" installer (archive at offset %u)", summary.archiveStart);
  else std::printf(" archive");
  if (summary.solid) std::printf(", solid");
  if (summary.volume) std::printf(", volume set");
  if (summary.headersEncrypted) std::printf(", encrypted headers");
  std::printf("\n");
}

// What list and test call a block.
std::string BlockLabel(const CheckedBlock& block) {
  using Kind = CheckedBlock::Kind;
  // Folders get a trailing backslash. Stream and security blocks are indented under their entry.
  switch (block.kind) {
    case Kind::Comment: return std::string("(comment") + ((block.attributes & kCommentUtf16) ? ", UTF-16)" : ")");
    // Streams and security data belong to the entry above them.
    case Kind::Stream: return "  + stream " + block.streamName;
    case Kind::Security: return "  + security descriptor";
    case Kind::OtherService: return "(service block " + block.name + ")";
    case Kind::Other: return "(" + block.name + ")";
    case Kind::Folder: return block.name + "\\";
    case Kind::File: break;
  }
  return block.name;
}

void PrintBlock(const CheckedBlock& block) {
  std::string name = BlockLabel(block);
  // For these blocks, only the label is printed, with every other column left blank and no flags
  // added.
  if (block.kind == CheckedBlock::Kind::Other) {
    std::printf("%12s %12s %-6s %-5s %-19s  %s\n", "", "", "", "", "", name.c_str());
    return;
  }
  if (block.flags & FF_ENCRYPTED) name += "  [encrypted]";
  if (block.continuedFromEarlierVolume) name += "  [continued from the previous volume]";
  if (!block.ok) name += "  [" + block.problem + "]";
  // A service block's attribute field holds flags of its own, and its time is not used.
  const bool entry = block.kind == CheckedBlock::Kind::File || block.kind == CheckedBlock::Kind::Folder;
  // Sizes are cast to unsigned long long to match %llu, whatever width the block's fields have.
  std::printf("%12llu %12llu %-6s %-5s %-19s  %s\n", static_cast<unsigned long long>(block.size),
              static_cast<unsigned long long>(block.packedSize), MethodText(block).c_str(),
              entry ? AttributeText(block).c_str() : "", entry ? block.modified.c_str() : "", name.c_str());
}

// The column header is printed on the first block, so an archive that yields no blocks prints
// none. If the archive cannot be opened, no summary is printed and the status is 1. Otherwise any
// failed block or a nonzero module exit code gives 1.
int RunList(const ReadCommand& command) {
  TerminalUiHost ui;
  CheckOptions options;
  options.password = command.password;
  bool headerShown = false;
  CheckSummary summary = CheckArchive(command.archive, options, [&](const CheckedBlock& block) {
    if (!headerShown) {
      std::printf("%12s %12s %-6s %-5s %-19s  %s\n", "Size", "Packed", "Method", "Attr", "Modified", "Name");
      headerShown = true;
    }
    PrintBlock(block);
  });
  if (!summary.opened) return kExitFailure;
  PrintSummary(command.archive, summary);
  return summary.failures == 0 && summary.exitCode == 0 ? 0 : kExitFailure;
}

int RunTest(const ReadCommand& command) {
  TerminalUiHost ui;
  CheckOptions options;
  // decode makes CheckArchive unpack each entry in memory rather than only list it.
  options.decode = true;
  options.password = command.password;
  CheckSummary summary = CheckArchive(command.archive, options, [&](const CheckedBlock& block) {
    // Only blocks that were actually unpacked and passed are reported as OK. Blocks that were not
    // tested print nothing.
    if (block.ok && block.tested) std::printf("OK     %s\n", BlockLabel(block).c_str());
    if (!block.ok) std::printf("FAILED %s: %s\n", BlockLabel(block).c_str(), block.problem.c_str());
  });
  if (!summary.opened) return kExitFailure;
  PrintSummary(command.archive, summary);
  if (summary.failures == 0 && summary.exitCode == 0) {
    std::printf("All OK\n");
    return 0;
  }
  std::printf("%d failed, module exit code %d\n", summary.failures, summary.exitCode);
  return kExitFailure;
}

int Run(const std::vector<std::string>& args) {
  // With no arguments the help is printed and the status is 2. An explicit help request gives 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp();
    return args.empty() ? kExitUsage : 0;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "create") return RunCreate(ParseCreate(rest));
  if (args[0] == "list") return RunList(ParseRead(rest));
  if (args[0] == "test") return RunTest(ParseRead(rest));
  if (args[0] == "keys") {
    // keys takes no arguments. It prints the template to standard output so that it can be
    // redirected into a translation file.
    if (!rest.empty()) throw UsageError("keys takes no arguments");
    std::fputs(TranslationTemplate().c_str(), stdout);
    return 0;
  }
  // Any first word other than these is a usage error, including an option such as --quiet given
  // before the command.
  throw UsageError("unknown command " + args[0]);
}

}  // namespace

// UsageError is caught first and gives status 2. Every other std::exception, including PackError,
// gives status 1.
int RunMain(const std::vector<std::string>& args) {
  try {
    return Run(args);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "kovpack: %s (see kovpack --help)\n", error.what());
    return kExitUsage;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kovpack: error: %s\n", error.what());
    return kExitFailure;
  }
}

#ifdef _WIN32
// Arguments arrive as UTF-16 and are used as UTF-8 inside the packer.
int wmain(int argc, wchar_t** argv) {
  // Skips argv[0]. On Windows wchar_t is 16 bits wide, so each argument is read as UTF-16 and
  // converted to UTF-8.
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) {
    std::u16string wide(reinterpret_cast<const char16_t*>(argv[i]));
    args.push_back(Utf16ToUtf8(wide));
  }
  return RunMain(args);
}
#else
// Arguments are passed on byte for byte. PathFromArgument later reads them as UTF-8.
int main(int argc, char** argv) { return RunMain(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
