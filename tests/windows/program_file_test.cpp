// The Windows program file read back from Linux: a 64-bit windowed program that needs no DLL beyond
// Windows' own, whose version record says what the Linux program's version note says, in US
// English, and whose icon group holds the three images of packaging/icon/zintara.ico, as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "pe_file.h"

namespace zintara::windows_test {
namespace {

// Reads the whole file in binary mode, so no byte is translated or dropped on the way in.
Bytes read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Bytes& exe_bytes() {
  // A function-local static, so the program file is read once, on first use, and every test shares
  // the same bytes, including the PeReader cases that cut copies of it.
  static const Bytes b = read_all(ZINTARA_WINDOWS_EXE);
  return b;
}

const PeFile& exe() {
  // The parse also happens once and is kept even when it failed, so every call then throws again
  // with the path and the reader's error, and each test that uses exe() fails with that message
  // instead of reading a missing file.
  static const PeResult r = read_pe(exe_bytes());
  if (!r.file) throw std::runtime_error(std::string(ZINTARA_WINDOWS_EXE) + ": " + r.error);
  return *r.file;
}

// The pointers point into exe().resources, which is a static that lives to the end of the program,
// so they stay valid; they come in the order of the file's resource list.
std::vector<const Resource*> resources_of(std::uint32_t type) {
  std::vector<const Resource*> out;
  for (const auto& r : exe().resources) {
    if (r.type == type) out.push_back(&r);
  }
  return out;
}

// The Linux program's version note, as the build writes it: the Key=Value strings of its record.
std::map<std::string, std::string> linux_record() {
  std::ifstream in(ZINTARA_VERSION_RECORD_FILE);
  std::map<std::string, std::string> fields;
  // Matches an assembler string line such as .asciz "FileVersion=1.00": group 1 is a key of
  // letters only, and group 2 is everything up to the closing quote. Lines that do not match are
  // skipped, and a key that appears twice keeps its last value.
  const std::regex line(R"re(\.asciz\s+"([A-Za-z]+)=([^"]*)")re");
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line)) fields[m[1]] = m[2];
  }
  return fields;
}

std::string dotted(const std::uint16_t (&v)[4]) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

// Four upper-case hex digits, padded with zeros, so 0x409 becomes "0409".
std::string hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

const VersionInfo& version() {
  // Parsed once, and it throws unless there is exactly one RT_VERSION resource, so a second record
  // is an error rather than being ignored.
  static const VersionInfo v = [] {
    const auto found = resources_of(rt_version);
    if (found.size() != 1) throw std::runtime_error("expected one version record");
    const VersionResult r = read_version(found[0]->data);
    if (!r.info) throw std::runtime_error(r.error);
    return *r.info;
  }();
  return v;
}

TEST(ProgramFile, IsA64BitWindowedProgram) {
  EXPECT_EQ(exe().machine, 0x8664) << "x86-64";
  EXPECT_EQ(exe().subsystem, 2) << "the Windows GUI subsystem: no console opens with it";
}

TEST(ProgramFile, ImportsOnlyDllsThatComeWithWindows) {
  // Windows' own libraries (msvcrt.dll included, which every Windows has in its system folder).
  const std::set<std::string> windows_own = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
                                             "shell32.dll", "ole32.dll", "oleaut32.dll", "imm32.dll",
                                             "version.dll", "winmm.dll", "setupapi.dll", "msvcrt.dll",
                                             "dinput8.dll", "shlwapi.dll", "uxtheme.dll", "dwmapi.dll"};
  ASSERT_FALSE(exe().imported_dlls.empty());
  // Names are lowered before the lookup because the import table may spell a DLL's name in any
  // case.
  for (const auto& dll : exe().imported_dlls) EXPECT_TRUE(windows_own.count(lower(dll))) << dll;
  // What a program built as this one is would need if anything were linked dynamically.
  for (const char* other : {"sdl2.dll", "libturbojpeg.dll", "libjpeg-62.dll", "libstdc++-6.dll",
                            "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "libssp-0.dll"}) {
    // This loop repeats part of the check above, but it gives a failure that names each library a
    // dynamic link would bring in.
    for (const auto& dll : exe().imported_dlls) EXPECT_NE(lower(dll), other);
  }
}

TEST(ProgramFile, EveryResourceIsInUsEnglish) {
  ASSERT_FALSE(exe().resources.empty());
  for (const auto& r : exe().resources) {
    EXPECT_EQ(r.language, 0x0409u) << "resource type " << r.type << " id " << r.id;
  }
}

TEST(VersionRecord, FixedPartGivesTheProjectVersionForFileAndProduct) {
  EXPECT_EQ(version().signature, 0xFEEF04BDu);
  // The project version must be written with four parts to compare equal here, because dotted
  // always yields four numbers.
  EXPECT_EQ(dotted(version().file_version), ZINTARA_PROJECT_VERSION);
  EXPECT_EQ(dotted(version().product_version), ZINTARA_PROJECT_VERSION);
  EXPECT_EQ(version().file_os, 0x00040004u) << "VOS_NT_WINDOWS32";
  EXPECT_EQ(version().file_type, 1u) << "VFT_APP";
}

TEST(VersionRecord, OneStringTableInUsEnglishUnicode) {
  using Pair = std::pair<std::uint16_t, std::uint16_t>;
  // 0x0409 is US English and 1200 is the UTF-16 code page, and the string table's key spells the
  // same pair in hex: 0409 followed by 04B0, since 0x04B0 is 1200.
  EXPECT_EQ(version().translations, (std::vector<Pair>{{0x0409, 1200}}));
  ASSERT_EQ(version().strings.size(), 1u);
  EXPECT_EQ(version().strings.begin()->first, "040904B0");
}

TEST(VersionRecord, StringsAreTheExpectedOnes) {
  const std::map<std::string, std::string> expected = {
      {"FileVersion", "1.00"},           {"ProductVersion", "1.00"},
      {"ProductName", "Morvalin Vindrel"}, {"FileDescription", "Morvalin Vindrel"},
      {"InternalName", "zintara"},       {"OriginalFilename", "zintara.exe"},
  };
  ASSERT_EQ(version().strings.count("040904B0"), 1u);
  // Comparing whole maps means a missing string and an extra string both fail.
  EXPECT_EQ(version().strings.at("040904B0"), expected);
}

// The Linux program file's version note and the Windows version record say the same things.
TEST(VersionRecord, AgreesWithTheLinuxVersionNoteFieldByField) {
  const auto record = linux_record();
  ASSERT_EQ(record.count("FileVersion"), 1u) << "no version note read from " << ZINTARA_VERSION_RECORD_FILE;
  ASSERT_EQ(version().strings.count("040904B0"), 1u);
  const auto& strings = version().strings.at("040904B0");
  ASSERT_EQ(version().translations.size(), 1u);
  // Language and code page are taken from the one translation whose count was just asserted.
  const auto [language, code_page] = version().translations[0];
  // Each row: the note's field, and what the Windows record holds for it.
  const std::map<std::string, std::string> windows_side = {
      {"FileVersion", strings.count("FileVersion") ? strings.at("FileVersion") : "(none)"},
      {"ProductVersion", strings.count("ProductVersion") ? strings.at("ProductVersion") : "(none)"},
      {"FileVersionNumber", dotted(version().file_version)},
      {"ProductVersionNumber", dotted(version().product_version)},
      {"Language", language == 0x0409 && code_page == 1200 ? "en-US" : "(other: " + hex4(language) + ")"},
      {"LanguageId", hex4(language)},
      {"ProductName", strings.count("ProductName") ? strings.at("ProductName") : "(none)"},
      {"InternalName", strings.count("InternalName") ? strings.at("InternalName") : "(none)"},
  };
  // The sizes are compared so that a field added to the note without a row here fails; the ASSERT
  // in the loop then stops at the first field that has no row.
  EXPECT_EQ(record.size(), windows_side.size()) << "a field of the note has no row here";
  for (const auto& [field, value] : record) {
    ASSERT_EQ(windows_side.count(field), 1u) << field;
    EXPECT_EQ(windows_side.at(field), value) << field;
  }
}

// The .ico's directory, image by image.
struct IcoImage {
  int width, height, colour_count, planes, bit_count;
  Bytes data;
};
std::vector<IcoImage> ico_images() {
  const Bytes b = read_all(ZINTARA_ICON_FILE);
  std::vector<IcoImage> out;
  // Bytes 4 and 5 of the .ico header hold the little-endian image count, and the 16-byte directory
  // entries start at offset 6.
  const std::size_t count = b.at(4) | (b.at(5) << 8);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = 6 + 16 * i;
    auto le = [&](std::size_t at, int n) {
      std::uint32_t v = 0;
      // Reads n bytes little-endian, from the highest byte down: the bytes 20 03 00 00 give 0x320,
      // which is 800.
      for (int k = n - 1; k >= 0; --k) v = (v << 8) | b.at(at + static_cast<std::size_t>(k));
      return v;
    };
    const std::size_t size = le(e + 8, 4), offset = le(e + 12, 4);
    // A width or height byte of 0 stands for 256, as the .ico format defines. The data is the size
    // bytes found at the entry's offset.
    out.push_back({b.at(e) == 0 ? 256 : b.at(e), b.at(e + 1) == 0 ? 256 : b.at(e + 1), b.at(e + 2),
                   static_cast<int>(le(e + 4, 2)), static_cast<int>(le(e + 6, 2)),
                   Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset),
                         b.begin() + static_cast<std::ptrdiff_t>(offset + size))});
  }
  return out;
}

struct WantedImage {
  int width, height, colours, bits;
};
// Listed in the group's order, because the test below compares by index.
constexpr WantedImage wanted_images[] = {{32, 32, 2, 1}, {32, 32, 16, 4}, {16, 16, 16, 4}};

TEST(IconGroup, OneGroupOfThreeImagesWithTheirSizesAndColourCounts) {
  const auto groups = resources_of(rt_group_icon);
  ASSERT_EQ(groups.size(), 1u);
  const auto entries = read_icon_group(groups[0]->data);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), std::size(wanted_images));
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const GroupEntry& e = (*entries)[i];
    const WantedImage& w = wanted_images[i];
    SCOPED_TRACE("image " + std::to_string(i));
    EXPECT_EQ(e.width, w.width);
    EXPECT_EQ(e.height, w.height);
    EXPECT_EQ(e.colour_count, w.colours);
    EXPECT_EQ(e.bit_count, w.bits);
    EXPECT_EQ(e.planes, 1);
    // The image itself says the same.
    const Resource* image = nullptr;
    for (const Resource* r : resources_of(rt_icon)) {
      // Finds the RT_ICON whose id the group entry names; if ids repeated, the last one would win.
      if (r->id == e.icon_id) image = r;
    }
    ASSERT_NE(image, nullptr) << "no RT_ICON " << e.icon_id;
    // The byte count the group records for the image must equal the size of the RT_ICON resource.
    EXPECT_EQ(image->data.size(), e.bytes);
    const auto dib = read_dib_header(image->data);
    ASSERT_TRUE(dib.has_value());
    EXPECT_EQ(dib->width, w.width);
    EXPECT_EQ(dib->height, w.height);
    EXPECT_EQ(dib->bit_count, w.bits);
  }
  // Checks that there are exactly as many RT_ICON resources as the group lists, so no image sits
  // outside the group.
  EXPECT_EQ(resources_of(rt_icon).size(), std::size(wanted_images)) << "no image outside the group";
}

TEST(IconGroup, ImagesAreThoseOfTheCommittedIconFileByteForByte) {
  const auto groups = resources_of(rt_group_icon);
  ASSERT_EQ(groups.size(), 1u);
  const auto entries = read_icon_group(groups[0]->data);
  ASSERT_TRUE(entries.has_value());
  const auto ico = ico_images();
  ASSERT_EQ(entries->size(), ico.size());
  for (std::size_t i = 0; i < ico.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const GroupEntry& e = (*entries)[i];
    // Comparing all five fields as one vector shows every field of the entry when any of them
    // differs.
    EXPECT_EQ((std::vector{e.width, e.height, e.colour_count, e.planes, e.bit_count}),
              (std::vector{ico[i].width, ico[i].height, ico[i].colour_count, ico[i].planes, ico[i].bit_count}));
    bool found = false;
    for (const Resource* r : resources_of(rt_icon)) {
      if (r->id != e.icon_id) continue;
      found = true;
      EXPECT_TRUE(r->data == ico[i].data) << "RT_ICON " << e.icon_id << " differs from the .ico's image";
    }
    EXPECT_TRUE(found);
  }
}

// The reader says what is wrong with a damaged file instead of reading past its end.
TEST(PeReader, DamagedFilesGiveAnErrorNotAReading) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  const Bytes& whole = exe_bytes();
  // Copies only the first n bytes of the good file.
  auto cut = [&](std::size_t n) { return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)); };
  Bytes no_pe = whole;
  no_pe.at(0x3C) = 0x10;  // e_lfanew now points into the DOS header
  Bytes wrong_magic = whole;
  wrong_magic.at(0) = 'Z';
  // Each case expects its exact error text. cut(0x40) keeps the 64-byte DOS header and nothing
  // after it, so the signature is missing; the cut at 1024 bytes and the cut at half the file keep
  // the headers, but section data then lies past the end.
  const Case cases[] = {
      {"empty", {}, "no MZ header"},
      {"not MZ", wrong_magic, "no MZ header"},
      {"PE header moved", no_pe, "no PE signature"},
      {"DOS header only", cut(0x40), "no PE signature"},
      {"headers only", cut(1024), "a section lies past the end of the file"},
      {"half the file", cut(whole.size() / 2), "a section lies past the end of the file"},
  };
  for (const Case& c : cases) {
    const PeResult r = read_pe(c.bytes);
    EXPECT_FALSE(r.file.has_value()) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
  }
}

TEST(PeReader, DamagedVersionRecordsGiveAnError) {
  const auto found = resources_of(rt_version);
  ASSERT_EQ(found.size(), 1u);
  const Bytes& good = found[0]->data;
  Bytes long_length = good;
  // The record's first two bytes are its little-endian length, here 0xFFFF, which is 65535 and
  // more than the data holds.
  long_length.at(0) = 0xFF, long_length.at(1) = 0xFF;  // longer than the data
  Bytes other_key = good;
  // The length, value-length and type fields take two bytes each, so offset 6 is the first
  // character of the record's key.
  other_key.at(6) = 'X';
  const std::pair<const char*, Bytes> cases[] = {
      {"cut to 4 bytes", Bytes(good.begin(), good.begin() + 4)},
      {"cut in half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"length past the end", long_length},
      {"another key", other_key},
  };
  for (const auto& [what, bytes] : cases) {
    const VersionResult r = read_version(bytes);
    EXPECT_FALSE(r.info.has_value()) << what;
    // Only checks that some error is given, not its wording.
    EXPECT_FALSE(r.error.empty()) << what;
  }
}

}  // namespace
}  // namespace zintara::windows_test
