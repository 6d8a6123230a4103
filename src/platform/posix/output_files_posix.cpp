// Outputs beneath the destination on Linux. A name is split into its folder and
// its last component. The folder is opened beneath the root without following a
// link: with openat2 and RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel
// has it, else one component at a time with O_NOFOLLOW | O_DIRECTORY. The last
// component is handled by the *at calls in their forms that do not follow it.
// The folder looked up last stays open, so the files of one folder cost no
// further lookup.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/posix/posix_files.h"
#include "support/memory.h"

namespace platform {

namespace {

// openat2 as the kernel documents it (Linux 5.6 and later): a system call of its
// own, an argument of three 64-bit fields, and the resolve flags used here.
#ifdef SYS_openat2
constexpr long kOpenat2 = SYS_openat2;
#else
constexpr long kOpenat2 = 437;
#endif
struct OpenHow {
  uint64_t flags;
  uint64_t mode;
  uint64_t resolve;
};
constexpr uint64_t kResolveNoSymlinks = 0x04;
constexpr uint64_t kResolveBeneath = 0x08;

bool useOpenat2 = true;  // until the kernel says it has no such call

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

struct Root {
  int fd;
  mode_t newFileMode;  // what a file created with 0666 gets under the umask
  int folderFd;        // the folder looked up last, or -1
  char folder[sizeof NativeName::buffer];
};

Root* AsRoot(OutputRoot root) { return reinterpret_cast<Root*>(root); }

// A name as its folder (empty for a name in the root) and its last component.
struct SplitName {
  NativeName native;
  const char* folder;
  const char* leaf;
  SplitName(const char* name, const WideChar* wideName) : native(name, wideName) {
    char* slash = strrchr(native.buffer, '/');
    if (slash == nullptr) {
      folder = "";
      leaf = native.buffer;
    } else {
      *slash = 0;
      folder = native.buffer;
      leaf = slash + 1;
    }
  }
};

int OpenFolderByComponents(int rootFd, const char* folder) {
  if (folder[0] == '/') {  // never beneath the root
    errno = EXDEV;
    return -1;
  }
  char path[sizeof NativeName::buffer];
  strcpy(path, folder);
  int current = rootFd;
  for (char* component = strtok(path, "/"); component != nullptr; component = strtok(nullptr, "/")) {
    if (strcmp(component, ".") == 0) continue;
    int next = -1;
    if (strcmp(component, "..") == 0) errno = EXDEV;
    else next = openat(current, component, kFolderFlags | O_NOFOLLOW);
    int error = errno;
    if (current != rootFd) close(current);
    if (next < 0) {
      errno = error;
      return -1;
    }
    current = next;
  }
  return current != rootFd ? current : fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
}

// Opens a folder beneath the root without following links; -1 with errno.
int OpenFolderBeneath(int rootFd, const char* folder) {
  if (useOpenat2) {
    OpenHow how = {uint64_t(kFolderFlags), 0, kResolveBeneath | kResolveNoSymlinks};
    long fd = syscall(kOpenat2, rootFd, folder, &how, sizeof how);
    if (fd >= 0) return int(fd);
    // ENOSYS: an older kernel; EPERM: a sandbox that refuses the call; EAGAIN:
    // a rename elsewhere in the file system raced the lookup.
    if (errno == ENOSYS) useOpenat2 = false;
    else if (errno != EPERM && errno != EAGAIN) return -1;
  }
  return OpenFolderByComponents(rootFd, folder);
}

// The folder of a name, kept open in the root (the caller does not close it).
int FolderOf(Root* rootPointer, const SplitName& name) {
  if (rootPointer == nullptr) {
    errno = EBADF;
    return -1;
  }
  Root& root = *rootPointer;
  if (name.folder[0] == 0) return root.fd;
  if (root.folderFd >= 0 && strcmp(root.folder, name.folder) == 0) return root.folderFd;
  int fd = OpenFolderBeneath(root.fd, name.folder);
  if (fd < 0) return -1;
  if (root.folderFd >= 0) close(root.folderFd);
  root.folderFd = fd;
  strcpy(root.folder, name.folder);
  return fd;
}

}  // namespace

void UseComponentLookup(bool always) { useOpenat2 = !always; }

OutputRoot OpenOutputRoot() {
  int fd = open(".", kFolderFlags);
  if (fd < 0) return kNoOutputRoot;
  Root* root = static_cast<Root*>(MemAllocOrDie(sizeof(Root)));
  root->fd = fd;
  mode_t mask = umask(0);
  umask(mask);
  root->newFileMode = 0666 & ~mask;
  root->folderFd = -1;
  root->folder[0] = 0;
  return reinterpret_cast<OutputRoot>(root);
}

void CloseOutputRoot(OutputRoot handle) {
  Root* root = AsRoot(handle);
  if (root == nullptr) return;
  if (root->folderFd >= 0) close(root->folderFd);
  close(root->fd);
  MemFree(root);
}

uint32_t GetOutputAttributes(OutputRoot handle, const char* name, const WideChar* wideName) {
  SplitName split(name, wideName);
  int folder = FolderOf(AsRoot(handle), split);
  struct stat st;
  if (folder < 0 || fstatat(folder, split.leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) return kInvalidAttributes;
  if (S_ISLNK(st.st_mode)) return kAttrReparsePoint | kAttrArchive;
  return AttributesFromMode(st.st_mode);
}

bool SetOutputAttributes(OutputRoot handle, const char* name, const WideChar* wideName, uint32_t attributes) {
  SplitName split(name, wideName);
  int folder = FolderOf(AsRoot(handle), split);
  struct stat st;
  if (folder < 0 || fstatat(folder, split.leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) return false;
  // As on Windows, read-only does not stop files being created in a folder.
  if (S_ISDIR(st.st_mode)) return true;
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) mode &= mode_t(~0222);
  else mode |= S_IWUSR;
  if (mode == (st.st_mode & 07777)) return true;
  return fchmodat(folder, split.leaf, mode, 0) == 0;
}

MakeDirResult MakeOutputDirectory(OutputRoot handle, const char* name, const WideChar* wideName) {
  SplitName split(name, wideName);
  int folder = FolderOf(AsRoot(handle), split);
  if (folder >= 0 && mkdirat(folder, split.leaf, 0777) == 0) return MakeDirResult::Created;
  return errno == ENOENT ? MakeDirResult::BadPath : MakeDirResult::Failed;
}

bool RemoveOutput(OutputRoot handle, const char* name, const WideChar* wideName) {
  SplitName split(name, wideName);
  int folder = FolderOf(AsRoot(handle), split);
  return folder >= 0 && unlinkat(folder, split.leaf, 0) == 0;  // a folder is refused (EISDIR)
}

bool SetOutputFolderTimes(OutputRoot handle, const char* name, const WideChar* wideName, const uint64_t* creation,
                          const uint64_t* access, const uint64_t* modification) {
  (void)creation;  // Linux keeps no settable creation time.
  SplitName split(name, wideName);
  int folder = FolderOf(AsRoot(handle), split);
  timespec times[2];
  MakeTimes(times, access, modification);
  return folder >= 0 && utimensat(folder, split.leaf, times, AT_SYMLINK_NOFOLLOW) == 0;
}

FileHandle CreateNewOutput(OutputRoot handle, const char* name, const WideChar* wideName) {
  SplitName split(name, wideName);
  int folder = FolderOf(AsRoot(handle), split);
  if (folder < 0) return kNoFile;
  // O_EXCL refuses every existing name, a link among them.
  int fd = openat(folder, split.leaf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd < 0 ? kNoFile : fd;
}

bool PlaceOutput(FileHandle file, OutputRoot handle, const char* name, const WideChar* wideName, const char* targetName,
                 const WideChar* targetWide, const uint64_t* creation, const uint64_t* access,
                 const uint64_t* modification, uint32_t attributes) {
  (void)creation;
  if (AsRoot(handle) == nullptr) return false;
  Root& root = *AsRoot(handle);
  int fd = int(file);
  if (access != nullptr || modification != nullptr) {
    timespec times[2];
    MakeTimes(times, access, modification);
    futimens(fd, times);
  }
  // The file was created with newFileMode: only a change costs a call.
  mode_t mode = root.newFileMode;
  if (attributes & kAttrReadOnly) mode &= mode_t(~0222);
  else mode |= S_IWUSR;
  if (mode != root.newFileMode) fchmod(fd, mode);

  SplitName from(name, wideName), to(targetName, targetWide);
  int fromFolder = FolderOf(&root, from);
  if (fromFolder < 0) return false;
  if (strcmp(from.folder, to.folder) == 0) return renameat(fromFolder, from.leaf, fromFolder, to.leaf) == 0;
  int toFolder = to.folder[0] == 0 ? root.fd : OpenFolderBeneath(root.fd, to.folder);
  bool moved = toFolder >= 0 && renameat(fromFolder, from.leaf, toFolder, to.leaf) == 0;
  if (toFolder >= 0 && toFolder != root.fd) close(toFolder);
  return moved;
}

// Linux file systems keep no short (8.3) aliases.
bool ResolveShortNameConflict(OutputRoot, const char*, const WideChar*) { return false; }

bool CreateAndRemoveNewFile(const char* name) {
  NativeName native(name, nullptr);
  int fd = open(native.path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(native.path);
  return true;
}

}  // namespace platform
