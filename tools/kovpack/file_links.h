#pragma once
// Links met while collecting the inputs: symbolic links on Linux; symbolic
// links, junctions and whatever else leads elsewhere on Windows (where the
// standard library does not tell links apart).
#include <filesystem>
#include <optional>

namespace kovpack {

// Where a path really is, with every link on its way resolved; nothing when it
// leads nowhere (a dangling link) or cannot be opened.
std::optional<std::filesystem::path> RealLocation(const std::filesystem::path& path);

// Whether `path`, found in a real (not linked) folder, is a link: its real
// location is not the one its folder and name give.
bool IsLink(const std::filesystem::path& path);

}  // namespace kovpack
