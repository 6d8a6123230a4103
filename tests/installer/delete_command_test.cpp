// The Delete command in the destination folder: masks, folders with their
// contents, read-only files, links that lead out of the folder, the root
// folder guard and the names for items moved aside.
#include "installer/delete_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helpers/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Fixture with two temporary folders: destination_, where Delete runs, and outside_, which links
// point into and which must survive.
class DeleteCommandTest : public ::testing::Test {
 protected:
  void Make(const std::string& name, const std::string& text = "x") {
    // Parent folders are made first so that nested names such as logs/inner.log take one call.
    fs::create_directories((destination_ / name).parent_path());
    std::ofstream(destination_ / name) << text;
  }
  void MakeReadOnly(const fs::path& path) {
    // Removing every write bit makes the item read-only for its owner as well, and the delete must
    // still remove it.
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  // What is left in the destination, "/" after folders, "@" after links.
  std::vector<std::string> Left() {
    std::vector<std::string> left;
    // By default the iterator does not follow folder links, so a link to outside_ is listed as one
    // item and its target's contents are not.
    for (auto it = fs::recursive_directory_iterator(destination_.path()); it != fs::recursive_directory_iterator(); ++it) {
      std::string name = fs::relative(it->path(), destination_.path()).string();
      // The link check comes first because is_directory follows a link to a folder.
      if (it->is_symlink()) name += "@";
      else if (it->is_directory()) name += "/";
      left.push_back(name);
    }
    // Sorted so that the comparison does not depend on listing order.
    std::sort(left.begin(), left.end());
    return left;
  }
  void Delete(const std::string& mask) {
    // The mask is taken relative to the current folder, which the guard sets to the destination
    // for this call.
    CurrentFolderGuard inDestination(destination_.path());
    RunDeleteCommand(mask.c_str());
  }

  TempFolder destination_;
  TempFolder outside_;
};

TEST_F(DeleteCommandTest, MasksFilesAndFolders) {
  struct Case {
    const char* mask;
    std::vector<std::string> left;
  };
  // "*.log" removes only top-level matches and leaves logs/inner.log; "*.LOG" shows that matching
  // ignores case; a backslash reaches into a subfolder; "old" takes a folder with its contents;
  // "missing*" matches nothing.
  const Case cases[] = {
      {"*.log", {"keep.txt", "logs/", "logs/inner.log", "old/", "old/deep/", "old/deep/file.txt"}},
      {"*.LOG", {"keep.txt", "logs/", "logs/inner.log", "old/", "old/deep/", "old/deep/file.txt"}},
      {"logs\\*.log", {"a.log", "b.log", "keep.txt", "logs/", "old/", "old/deep/", "old/deep/file.txt"}},
      {"old", {"a.log", "b.log", "keep.txt", "logs/", "logs/inner.log"}},
      {"*", {}},
      {"missing*", {"a.log", "b.log", "keep.txt", "logs/", "logs/inner.log", "old/", "old/deep/", "old/deep/file.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // Each case rebuilds the same five files, since the previous case deleted some of them.
    fs::remove_all(destination_.path());
    fs::create_directories(destination_.path());
    Make("a.log");
    Make("b.log");
    Make("keep.txt");
    Make("logs/inner.log");
    Make("old/deep/file.txt");
    Delete(c.mask);
    EXPECT_EQ(Left(), c.left);
  }
}

TEST_F(DeleteCommandTest, ReadOnlyFilesAndFoldersGoToo) {
  Make("ro.txt");
  MakeReadOnly(destination_ / "ro.txt");
  Make("tree/locked/inner.txt");
  MakeReadOnly(destination_ / "tree/locked/inner.txt");
  // A read-only folder holding a read-only file: deleting "tree" must remove both.
  MakeReadOnly(destination_ / "tree/locked");
  Delete("ro.txt");
  Delete("tree");
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

TEST_F(DeleteCommandTest, LinksAreRemovedNeverWhatTheyPointTo) {
  // A read-only file outside the destination that the links below reach; it must keep both its
  // content and its missing write bits.
  std::ofstream(outside_ / "precious.txt") << "keep me";
  MakeReadOnly(outside_ / "precious.txt");
  fs::create_directories(destination_ / "holder");
  // Links to a folder and to a file inside a deleted folder, a direct folder link, and a dangling
  // link that only a mask can match.
  fs::create_directory_symlink(outside_.path(), destination_ / "holder/out");
  fs::create_symlink(outside_ / "precious.txt", destination_ / "holder/file-link");
  fs::create_directory_symlink(outside_.path(), destination_ / "direct");
  fs::create_symlink(outside_ / "gone", destination_ / "dangling");
  Delete("holder");
  Delete("direct");
  Delete("dangl*");
  EXPECT_EQ(Left(), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(outside_ / "precious.txt"));
  EXPECT_EQ((fs::status(outside_ / "precious.txt").permissions() & fs::perms::owner_write), fs::perms::none)
      << "the target keeps its attributes";
}

// Drive letters with or without a backslash, "/" and share roots count as roots; any folder below
// them does not.
TEST(DeleteCommand, RootFolders) {
  struct Case {
    const char* folder;
    bool root;
  };
  const Case cases[] = {
      {"C:\\", true},         {"C:", true},
      {"/", true},            {"\\\\server\\share", true},
      {"\\\\server\\share\\", true}, {"C:\\Apps", false},
      {"/opt", false},        {"/home/user/app", false},
      {"\\\\server\\share\\app", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRootFolder(c.folder), c.root) << c.folder;
}

TEST_F(DeleteCommandTest, ItemsMovedAsideGetTheFirstFreeNumber) {
  std::string name = (destination_ / "busy.dll").string();
  char aside[1024];
  ASSERT_TRUE(FindAsideName(name.c_str(), aside, sizeof aside));
  EXPECT_EQ(std::string(aside), name + ".0.tmp");
  Make("busy.dll.0.tmp");
  // A file and a folder each take up a number, so after .0 and .1 the next free one is .2.
  fs::create_directories(destination_ / "busy.dll.1.tmp");
  ASSERT_TRUE(FindAsideName(name.c_str(), aside, sizeof aside));
  EXPECT_EQ(std::string(aside), name + ".2.tmp");
}

}  // namespace
