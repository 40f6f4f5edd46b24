/*
 * Parses a PE32+ program file through a Reader that returns nothing instead of reading past the
 * end of the bytes. read_pe checks the MZ and PE signatures, reads the COFF and optional headers,
 * and builds an Image from the section table whose offset() turns RVAs into file offsets. It then
 * uses Image to walk the import descriptors and the three-level resource tree. read_version
 * recursively splits a version resource into nodes, then picks out the fixed part, the string
 * tables and the translations, while read_icon_group and read_dib_header decode icon payloads.
 * Each failure comes back as a message, not an exception.
 */
#include "pe_file.h"

#include <functional>

namespace zintara::windows_test {
namespace {

// Little-endian reads that fail, rather than read past the end.
class Reader {
 public:
  explicit Reader(const Bytes& b) : b_(b) {}
  // Compares n with what is left after `at` instead of adding them, so no sum can overflow: with
  // 10 bytes, (8, 2) fits and (8, 3) does not.
  bool has(std::size_t at, std::size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  std::optional<std::uint32_t> u(std::size_t at, int n) const {
    if (!has(at, static_cast<std::size_t>(n))) return std::nullopt;
    std::uint32_t v = 0;
    // Builds the value from its highest byte down: bytes 4D 5A read as two give 0x5A4D.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b_[at + static_cast<std::size_t>(i)];
    return v;
  }
  std::optional<std::uint16_t> u16(std::size_t at) const {
    auto v = u(at, 2);
    return v ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*v)) : std::nullopt;
  }
  std::optional<std::uint32_t> u32(std::size_t at) const { return u(at, 4); }
  // UTF-16 text of `units` code units, or up to a 0 unit when `units` is unknown.
  std::optional<std::u16string> text(std::size_t at, std::optional<std::size_t> units) const {
    std::u16string t;
    for (std::size_t i = 0;; ++i) {
      // With a count, the text stops there and keeps any 0 units; without one, it stops at the
      // first 0 unit, which is left out.
      if (units && i == *units) return t;
      auto c = u16(at + 2 * i);
      // Running off the end, a missing terminator included, fails the whole text.
      if (!c) return std::nullopt;
      if (!units && *c == 0) return t;
      t.push_back(static_cast<char16_t>(*c));
    }
  }
  const Bytes& bytes() const { return b_; }

 private:
  // Holds a reference, so the bytes must outlive the Reader.
  const Bytes& b_;
};

struct Section {
  std::uint32_t rva = 0, virtual_size = 0, raw_size = 0, raw_offset = 0;
};

struct Image {
  std::vector<Section> sections;
  // The file offset of an RVA with `n` bytes behind it in the same section, if the file has them.
  std::optional<std::size_t> offset(std::uint32_t rva, std::size_t n) const {
    for (const auto& s : sections) {
      // Only the section's bytes on file count, not its virtual size: with rva 0x1000, raw_size
      // 0x200 and raw_offset 0x400, RVA 0x1010 with 16 bytes is offset 0x410, but with 0x1F1 bytes
      // it fails.
      if (rva >= s.rva && rva - s.rva < s.raw_size && n <= s.raw_size - (rva - s.rva)) {
        return std::size_t{s.raw_offset} + (rva - s.rva);
      }
    }
    return std::nullopt;
  }
};

// Rounds up to a multiple of 4: 13 gives 16, 16 stays 16.
std::size_t align4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

}  // namespace

std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

PeResult read_pe(const Bytes& bytes) {
  const Reader r(bytes);
  auto fail = [](std::string why) { return PeResult{std::nullopt, std::move(why)}; };
  if (r.u16(0) != 0x5A4D) return fail("no MZ header");
  const auto pe = r.u32(0x3C);
  // Offset 0x3C holds the file offset of the PE signature.
  if (!pe || r.u32(*pe) != 0x00004550) return fail("no PE signature");
  PeFile f;
  // The COFF header follows the 4-byte signature: machine at +0, section count at +2, optional
  // header size at +16.
  const std::size_t coff = *pe + 4;
  const auto machine = r.u16(coff), section_count = r.u16(coff + 2), optional_size = r.u16(coff + 16);
  if (!machine || !section_count || !optional_size) return fail("COFF header cut short");
  f.machine = *machine;
  // The optional header follows the 20-byte COFF header; magic 0x20B marks PE32+.
  const std::size_t opt = coff + 20;
  if (r.u16(opt) != 0x20B) return fail("not a PE32+ optional header");
  // In PE32+, the subsystem sits at 68 and the data directory count at 108, and the directories, 8
  // bytes each, start at 112.
  const auto subsystem = r.u16(opt + 68);
  const auto directory_count = r.u32(opt + 108);
  if (!subsystem || !directory_count) return fail("optional header cut short");
  f.subsystem = *subsystem;
  auto directory = [&](std::uint32_t index) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
    // A directory past the count reads as absent (0, 0); only a cut-short entry is an error.
    if (index >= *directory_count) return std::pair<std::uint32_t, std::uint32_t>{0, 0};
    const auto rva = r.u32(opt + 112 + 8 * index), size = r.u32(opt + 112 + 8 * index + 4);
    if (!rva || !size) return std::nullopt;
    return std::pair{*rva, *size};
  };

  Image image;
  // The section table starts where the COFF header says the optional header ends, not at a fixed
  // size.
  const std::size_t table = opt + *optional_size;
  for (std::size_t i = 0; i < *section_count; ++i) {
    // Section headers are 40 bytes: virtual size at 8, RVA at 12, raw size at 16, raw offset at
    // 20.
    const std::size_t at = table + 40 * i;
    const auto vsize = r.u32(at + 8), rva = r.u32(at + 12), raw_size = r.u32(at + 16), raw_at = r.u32(at + 20);
    if (!vsize || !rva || !raw_size || !raw_at) return fail("section table cut short");
    // Every section's bytes are checked to lie in the file, so any offset from image.offset()
    // addresses real bytes.
    if (!r.has(*raw_at, *raw_size)) return fail("a section lies past the end of the file");
    image.sections.push_back({*rva, *vsize, *raw_size, *raw_at});
  }

  // Imports: one 20-byte descriptor a DLL, up to an empty one.
  const auto imports = directory(1);
  if (!imports) return fail("data directories cut short");
  if (imports->second != 0) {
    for (std::uint32_t i = 0;; ++i) {
      // Each descriptor must have all 20 bytes in one section, which also covers the name RVA read
      // at +12; a zero name RVA ends the list.
      const auto at = image.offset(imports->first + 20 * i, 20);
      if (!at) return fail("import table cut short");
      const auto name_rva = r.u32(*at + 12);
      if (*name_rva == 0) break;
      const auto name_at = image.offset(*name_rva, 1);
      if (!name_at) return fail("an imported DLL's name lies outside the file");
      std::string name;
      // Only the name's first byte must map; the name is read up to a 0 byte or the end of the
      // file.
      for (std::size_t k = *name_at; k < bytes.size() && bytes[k] != 0; ++k) name.push_back(static_cast<char>(bytes[k]));
      f.imported_dlls.push_back(name);
    }
  }

  // Resources: a tree of type, then name, then language; each leaf a data entry.
  const auto resources = directory(2);
  if (!resources) return fail("data directories cut short");
  if (resources->second != 0) {
    // The whole resource directory must lie in one section; every directory and name offset below
    // is counted from root.
    const auto root = image.offset(resources->first, resources->second);
    if (!root) return fail("resource section outside the file");
    std::string error;
    // The path is taken by value, so each entry extends its own copy and siblings never share
    // type, name or language.
    std::function<void(std::size_t, int, Resource)> walk = [&](std::size_t dir, int level, Resource path) {
      // A directory has 16 header bytes, the named count at 12 and the numbered count at 14, then
      // 8-byte entries; a subdirectory at level 3 is refused.
      const auto named = r.u16(*root + dir + 12), numbered = r.u16(*root + dir + 14);
      if (!named || !numbered || level > 2) {
        error = "resource directory malformed";
        return;
      }
      // Stops as soon as a nested walk has set an error.
      for (std::size_t e = 0; e < std::size_t{*named} + *numbered && error.empty(); ++e) {
        const std::size_t at = *root + dir + 16 + 8 * e;
        const auto name = r.u32(at), target = r.u32(at + 4);
        // The high bit of the target marks a subdirectory; the remaining 31 bits must fall inside
        // the directory's size.
        if (!name || !target || *target == 0 || (*target & 0x7FFFFFFF) >= resources->second) {
          error = "resource entry malformed";
          return;
        }
        Resource here = path;
        std::uint32_t id = 0;
        std::u16string label;
        // A name with the high bit set points to a counted string: a length unit, then that many
        // UTF-16 units.
        if (*name & 0x80000000u) {
          const std::size_t label_at = *root + (*name & 0x7FFFFFFF);
          const auto length = r.u16(label_at);
          const auto t = length ? r.text(label_at + 2, *length) : std::nullopt;
          if (!t) {
            error = "resource name outside the file";
            return;
          }
          label = *t;
        } else {
          id = *name;
        }
        if (level == 0) here.type = id;
        if (level == 1) here.id = id, here.name = label;
        if (level == 2) here.language = id;
        if (*target & 0x80000000u) {
          walk(*target & 0x7FFFFFFF, level + 1, here);
          continue;
        }
        if (level != 2) {
          error = "resource data above the language level";
          return;
        }
        // A leaf's data entry holds an RVA at +0 and a size at +4; unlike the directory offsets,
        // the RVA is mapped through the sections.
        const auto data_rva = r.u32(*root + *target), size = r.u32(*root + *target + 4);
        const auto data_at = data_rva && size ? image.offset(*data_rva, *size) : std::nullopt;
        if (!data_at) {
          error = "resource data outside the file";
          return;
        }
        here.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(*data_at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(*data_at + *size));
        f.resources.push_back(std::move(here));
      }
    };
    walk(0, 0, {});
    if (!error.empty()) return fail(error);
  }
  return {std::move(f), {}};
}

namespace {

// One node of a version record: wLength, wValueLength, wType, a key, its value, its children.
struct VersionNode {
  std::u16string key;
  bool text = false;
  Bytes value;
  std::u16string value_text;
  std::vector<VersionNode> children;
};

std::optional<VersionNode> read_node(const Reader& r, std::size_t at, std::size_t end) {
  const auto length = r.u16(at), value_length = r.u16(at + 2), type = r.u16(at + 4);
  // A node starts with wLength, wValueLength and wType, and it must fit inside its parent, which
  // ends at `end`.
  if (!length || !value_length || !type || *length < 6 || at + *length > end) return std::nullopt;
  const std::size_t node_end = at + *length;
  VersionNode n;
  const auto key = r.text(at + 6, std::nullopt);
  if (!key) return std::nullopt;
  n.key = *key;
  // The value starts at the 4-byte boundary after the key's terminator: a key of 15 units at 0
  // ends at 6 + 32 = 38, so the value is at 40.
  std::size_t p = align4(at + 6 + 2 * (key->size() + 1));
  n.text = *type == 1;
  // Text values are counted in UTF-16 units, ending 0 included; binary ones in bytes.
  const std::size_t value_bytes = n.text ? 2u * *value_length : *value_length;
  if (p + value_bytes > node_end) return std::nullopt;
  if (n.text) {
    auto t = r.text(p, *value_length);
    if (!t) return std::nullopt;
    while (!t->empty() && t->back() == 0) t->pop_back();
    n.value_text = *t;
  } else {
    n.value.assign(r.bytes().begin() + static_cast<std::ptrdiff_t>(p),
                   r.bytes().begin() + static_cast<std::ptrdiff_t>(p + value_bytes));
  }
  p = align4(p + value_bytes);
  while (p < node_end) {
    auto child = read_node(r, p, node_end);
    if (!child) return std::nullopt;
    // This read cannot fail, since read_node just read the same wLength.
    const std::size_t child_length = *r.u16(p);
    n.children.push_back(std::move(*child));
    // Each child starts at the previous one's wLength rounded up to 4.
    p = align4(p + child_length);
  }
  return n;
}

}  // namespace

VersionResult read_version(const Bytes& data) {
  const Reader r(data);
  auto fail = [](std::string why) { return VersionResult{std::nullopt, std::move(why)}; };
  const auto root = read_node(r, 0, data.size());
  if (!root) return fail("version record malformed");
  if (narrow(root->key) != "VS_VERSION_INFO") return fail("not a VS_VERSION_INFO record");
  // A VS_FIXEDFILEINFO is 13 DWORDs, 52 bytes.
  if (root->value.size() != 52) return fail("fixed part is not a VS_FIXEDFILEINFO");
  const Reader fixed(root->value);
  VersionInfo v;
  v.signature = *fixed.u32(0);
  // Offsets 8 to 20 hold the file version's high and low DWORDs, then the product version's.
  const std::uint32_t fms = *fixed.u32(8), fls = *fixed.u32(12), pms = *fixed.u32(16), pls = *fixed.u32(20);
  const std::uint32_t words[2][2] = {{fms, fls}, {pms, pls}};
  // Each DWORD gives its high word, then its low word: 0x00010002 and 0x00030004 give 1, 2, 3, 4.
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t fw = words[0][i / 2], pw = words[1][i / 2];
    v.file_version[i] = static_cast<std::uint16_t>(i % 2 == 0 ? fw >> 16 : fw & 0xFFFF);
    v.product_version[i] = static_cast<std::uint16_t>(i % 2 == 0 ? pw >> 16 : pw & 0xFFFF);
  }
  v.file_os = *fixed.u32(32);
  v.file_type = *fixed.u32(36);
  for (const auto& block : root->children) {
    const std::string name = narrow(block.key);
    if (name == "StringFileInfo") {
      for (const auto& table : block.children) {
        // A later string with the same table and name replaces an earlier one.
        auto& strings = v.strings[narrow(table.key)];
        for (const auto& s : table.children) strings[narrow(s.key)] = narrow(s.value_text);
      }
    } else if (name == "VarFileInfo") {
      for (const auto& var : block.children) {
        if (narrow(var.key) != "Translation") continue;
        const Reader pairs(var.value);
        // The value is read as 4-byte language and code page pairs; a trailing remainder under 4
        // bytes is ignored.
        for (std::size_t at = 0; at + 4 <= var.value.size(); at += 4) {
          v.translations.emplace_back(*pairs.u16(at), *pairs.u16(at + 2));
        }
      }
    }
  }
  return {v, {}};
}

std::optional<std::vector<GroupEntry>> read_icon_group(const Bytes& data) {
  const Reader r(data);
  const auto reserved = r.u16(0), type = r.u16(2), count = r.u16(4);
  // The header needs reserved 0, type 1, and room for 14 bytes an entry after its 6 bytes; a count
  // of 0 gives an empty list.
  if (reserved != 0 || type != 1 || !count || !r.has(6, 14u * *count)) return std::nullopt;
  std::vector<GroupEntry> entries;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t at = 6 + 14 * i;
    GroupEntry e;
    // A stored width or height of 0 stands for 256.
    e.width = data[at] == 0 ? 256 : data[at];
    e.height = data[at + 1] == 0 ? 256 : data[at + 1];
    e.colour_count = data[at + 2];
    e.planes = *r.u16(at + 4);
    e.bit_count = *r.u16(at + 6);
    e.bytes = *r.u32(at + 8);
    e.icon_id = *r.u16(at + 12);
    entries.push_back(e);
  }
  return entries;
}

std::optional<DibHeader> read_dib_header(const Bytes& data) {
  const Reader r(data);
  // The header starts with its own size, which is 40 for this header.
  if (r.u32(0) != 40u) return std::nullopt;  // BITMAPINFOHEADER
  const auto width = r.u32(4), height = r.u32(8);
  const auto bits = r.u16(14);
  if (!width || !height || !bits) return std::nullopt;
  // The stored height covers the colour rows and the mask, so it is halved: 64 gives 32.
  return DibHeader{static_cast<int>(*width), static_cast<int>(*height) / 2, *bits};
}

}  // namespace zintara::windows_test
