// Reads a Windows program file (PE32+) the way Explorer and the loader do, from Linux: its
// subsystem, the DLLs it imports, and its resources, with the version record and icon group
// taken apart. Only what the tests look at; any malformed structure is an error, never a crash.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zintara::windows_test {

using Bytes = std::vector<std::uint8_t>;

// Resource types, as Windows numbers them.
inline constexpr std::uint32_t rt_icon = 3;
inline constexpr std::uint32_t rt_group_icon = 14;
inline constexpr std::uint32_t rt_version = 16;

struct Resource {
  std::uint32_t type = 0;
  std::uint32_t id = 0;        // resources named by a string are listed with id 0 and the name
  std::u16string name;
  std::uint32_t language = 0;  // a LANGID: 0x0409 is US English
  Bytes data;
};

struct PeFile {
  std::uint16_t machine = 0;
  std::uint16_t subsystem = 0;  // 2: a windowed program; 3: a console program
  std::vector<std::string> imported_dlls;  // as the import table spells them
  std::vector<Resource> resources;
};

// The file's contents, or an error saying what is wrong where.
struct PeResult {
  std::optional<PeFile> file;
  std::string error;
};
PeResult read_pe(const Bytes& bytes);

// A VS_VERSIONINFO resource taken apart.
struct VersionInfo {
  std::uint32_t signature = 0;  // 0xFEEF04BD
  std::uint16_t file_version[4] = {};
  std::uint16_t product_version[4] = {};
  std::uint32_t file_os = 0, file_type = 0;
  // String tables by their key ("040904B0": language, then code page, in hex), each name to value.
  std::map<std::string, std::map<std::string, std::string>> strings;
  // The Translation entries of VarFileInfo: language and code page pairs.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
};
struct VersionResult {
  std::optional<VersionInfo> info;
  std::string error;
};
VersionResult read_version(const Bytes& data);

// One entry of an icon group (GRPICONDIRENTRY): what the image says of itself, and which RT_ICON
// resource holds it.
struct GroupEntry {
  int width = 0, height = 0, colour_count = 0, planes = 0, bit_count = 0;
  std::uint32_t bytes = 0;
  std::uint16_t icon_id = 0;
};
std::optional<std::vector<GroupEntry>> read_icon_group(const Bytes& data);

// The width, height and bits a pixel of a DIB as an icon image stores it (the height counting the
// colour rows only, as an icon's DIB stacks its mask below them).
struct DibHeader {
  int width = 0, height = 0, bit_count = 0;
};
std::optional<DibHeader> read_dib_header(const Bytes& data);

std::string narrow(const std::u16string& text);  // ASCII only; anything else reads as '?'

}  // namespace zintara::windows_test
