// How a Shortcut command's parts become the link: the kind's folder, the
// target and its arguments split at the longest existing prefix (both
// conventions: a slash starts the arguments only where it is no folder
// separator), the link's name and its one ".lnk".
#include "installer/shortcuts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "helpers/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Each row gives PlanShortcut six parts and a slash convention, then checks the folder, target,
// arguments and link name it fills in.
TEST(ShortcutPlan, TargetArgumentsAndName) {
  TempFolder temp;
  // The files below are made by relative path, and targets are expected as here + source, so the
  // current folder must be the temporary one before any of them is created.
  CurrentFolderGuard current(temp.path());
  std::ofstream("app.exe") << "x";
  // "My Tool.exe" has a space in it, so cutting at the first space ("My") finds nothing; only the
  // longer prefix up to ".exe" exists.
  std::ofstream("My Tool.exe") << "x";
  fs::create_directories("My App/bin");
  // This file is only reached through folder separators, for the Linux row where a slash does not
  // start the arguments.
  std::ofstream("My App/bin/run") << "x";
  // The trailing slash lets each expected target be written as here plus the source as typed.
  const std::string here = temp.path().string() + "/";
  using platform::ShortcutFolder;
  struct Case {
    const char* what;
    std::vector<const char*> parts;  // kind, source, folder, description, name, icon
    // True for the convention where a slash after an existing program starts the arguments; false
    // where a slash only separates folders.
    bool slashSplits;
    ShortcutFolder folder;
    std::string target, arguments, linkName;
  };
  // An empty name part makes the link name from the source after its last slash or backslash plus
  // ".lnk". For example, "app.exe/s /q" gives the link name "q.lnk" while its arguments stay "/s
  // /q", and "My App/bin/run --x" gives "run --x.lnk".
  const Case cases[] = {
      {"an existing program and an option", {"D", "app.exe -x", "", "", "", ""}, true, ShortcutFolder::Desktop,
       here + "app.exe", "-x", "app.exe -x.lnk"},
      {"spaces after the program are skipped", {"d", "app.exe   -x  y", "", "", "", ""}, true,
       ShortcutFolder::Desktop, here + "app.exe", "-x  y", "app.exe   -x  y.lnk"},
      {"the longest existing prefix wins", {"S", "My Tool.exe -x", "", "", "Tool", ""}, true,
       ShortcutFolder::StartMenu, here + "My Tool.exe", "-x", "Tool.lnk"},
      {"a slash starts the arguments and names the link", {"P", "app.exe/s /q", "", "", "", ""}, true,
       ShortcutFolder::Programs, here + "app.exe", "/s /q", "q.lnk"},
      {"a quoted source keeps the arguments' leading space", {"T", "\"app.exe\" -x", "", "", "", ""}, true,
       ShortcutFolder::Startup, here + "app.exe", " -x", "\"app.exe\" -x.lnk"},
      {"a quoted source is not looked up", {"T", "\"missing.exe\"", "", "", "Name", ""}, true,
       ShortcutFolder::Startup, here + "missing.exe", "", "Name.lnk"},
      {"no closing quote", {"D", "\"app.exe -x", "", "", "N", ""}, true, ShortcutFolder::Desktop,
       here + "app.exe -x", "", "N.lnk"},
      {"nothing exists: the whole source is the target", {"Desktop", "nothing here", "", "", "", ""}, true,
       ShortcutFolder::Desktop, here + "nothing here", "", "nothing here.lnk"},
      {"an empty kind is the desktop", {"", "app.exe", "", "", "", ""}, true, ShortcutFolder::Desktop,
       here + "app.exe", "", "app.exe.lnk"},
      {".lnk in any letter case is not added again", {"p", "app.exe", "", "", "Start.LnK", ""}, true,
       ShortcutFolder::Programs, here + "app.exe", "", "Start.LnK"},
      {"the name part's folder is dropped", {"p", "app.exe", "", "", "sub\\Named", ""}, true,
       ShortcutFolder::Programs, here + "app.exe", "", "Named.lnk"},
      // In the Linux build a slash is a folder separator.
      {"Linux: a path with folders", {"P", "My App/bin/run --x", "", "", "", ""}, false, ShortcutFolder::Programs,
       here + "My App/bin/run", "--x", "run --x.lnk"},
      {"Linux: a slash after the program stays in the name", {"P", "app.exe/s", "", "", "", ""}, false,
       ShortcutFolder::Programs, here + "app.exe/s", "", "s.lnk"},
  };
  for (const Case& c : cases) {
    // The row's description shows in any failure message, so the failing row can be told apart.
    SCOPED_TRACE(c.what);
    // PlanShortcut takes a fixed array of six C strings, so the row's vector is copied into one.
    const char* const parts[6] = {c.parts[0], c.parts[1], c.parts[2], c.parts[3], c.parts[4], c.parts[5]};
    ShortcutPlan plan;
    PlanShortcut(parts, c.slashSplits, &plan);
    EXPECT_EQ(plan.folder, c.folder);
    EXPECT_EQ(plan.target, c.target);
    EXPECT_EQ(plan.arguments, c.arguments);
    EXPECT_EQ(plan.linkName, c.linkName);
  }
}

}  // namespace
