/*
 * NextVolumeName and FirstVolumeName/VolumeNames use the flag in opposite senses. In
 * NextVolumeName, true steps .kNN names: .k00 after the first name whatever its extension, .k99
 * rolling to .l00. False increments .partN: it keeps zero padding, grows the digits (99 to 100)
 * and sets .kov. In FirstVolumeName and VolumeNames, true yields .partN names instead.
 */
#include "kovpack/volume_names.h"

#include <gtest/gtest.h>

namespace kovpack {
namespace {

TEST(VolumeNames, NextNameInBothNamings) {
  struct Case {
    const char* name;
    bool oldNaming;
    const char* next;
  };
  const Case cases[] = {
      {"setup.exe", true, "setup.k00"},          {"setup.k00", true, "setup.k01"},
      {"setup.k09", true, "setup.k10"},          {"setup.k99", true, "setup.l00"},
      {"setup.SFX", true, "setup.k00"},          {"setup", true, "setup.k00"},
      {"dir.d/setup", true, "dir.d/setup.k00"},  {"name.part1.exe", false, "name.part2.kov"},
      {"name.part9.kov", false, "name.part10.kov"}, {"name.part99.kov", false, "name.part100.kov"},
      {"vol2.part3.kov", false, "vol2.part4.kov"}, {"a\\x.part01.exe", false, "a\\x.part02.kov"},
      {"name.part1.", false, "name.part2.kov"},
  };
  for (const Case& c : cases) EXPECT_EQ(NextVolumeName(c.name, c.oldNaming), c.next) << c.name;
}

TEST(VolumeNames, FirstNameAndSequence) {
  EXPECT_EQ(FirstVolumeName("setup.exe", true), "setup.part1.exe");
  EXPECT_EQ(FirstVolumeName("out/setup.part1.exe", true), "out/setup.part1.exe");
  EXPECT_EQ(FirstVolumeName("setup.exe", false), "setup.exe");
  // The dot in the folder "v1.2" is not taken as an extension, so .part1 goes on the end of the
  // name.
  EXPECT_EQ(FirstVolumeName("v1.2/data", true), "v1.2/data.part1");
  EXPECT_EQ(VolumeNames("setup.part1.exe", 3, true),
            (std::vector<std::string>{"setup.part1.exe", "setup.part2.kov", "setup.part3.kov"}));
  // With false the later names follow the .kNN sequence that NextVolumeName gives with true.
  EXPECT_EQ(VolumeNames("setup.exe", 3, false), (std::vector<std::string>{"setup.exe", "setup.k00", "setup.k01"}));
}

}  // namespace
}  // namespace kovpack
