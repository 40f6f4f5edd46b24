// The installer under Wine, as an administrator deploys it: msiexec installs it quietly, per
// machine; the program file, the Start-menu shortcut with the program's icon and the Add/Remove
// Programs entry are there; the installed program shows the title; msiexec removes all it put
// in; and a newer version replaces the one installed, never the other way round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "wine_desktop_test.h"

namespace zintara::windows_test {
namespace {

namespace fs = std::filesystem;

const std::string product_name = "Morvalin Vindrel";
const std::string manufacturer = "Zintara developers";
const std::string installed_program = R"(C:\Program Files\Zintara\zintara.exe)";
const fs::path drive_c = fs::path(ZINTARA_WINE_PREFIX) / "drive_c";
constexpr milliseconds window_limit{20000};

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name Wine's programs know a file of this machine by: Z: is the root folder.
std::string windows_path(const fs::path& unix_path) {
  std::string path = "Z:" + unix_path.string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The file in the prefix a C: path names; empty for any other drive.
fs::path in_drive_c(std::string path) {
  if (path.rfind("C:\\", 0) != 0) return {};
  std::replace(path.begin(), path.end(), '\\', '/');
  return drive_c / path.substr(3);
}

// Every file and folder on C:, relative to it. Windows Installer's own cache folder, which it
// makes at the first install and keeps, counts by what is inside it.
std::set<std::string> contents_of_drive_c() {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(drive_c)) {
    const std::string path = fs::relative(entry.path(), drive_c).string();
    if (path != "windows/Installer") paths.insert(path);
  }
  return paths;
}

std::string listed(const std::set<std::string>& paths) {
  std::string text;
  for (const auto& p : paths) text += "\n  " + p;
  return text.empty() ? " none" : text;
}

// What Explorer reads from a shell link (.lnk): the file it starts, in which folder, and the icon.
struct ShellLink {
  std::string target, working_dir, icon;
};

std::optional<ShellLink> read_shell_link(const fs::path& file) {
  const std::string b = bytes_of(file);
  auto le = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(k)));
    return static_cast<std::size_t>(v);
  };
  constexpr std::size_t header_bytes = 0x4C;
  constexpr std::uint32_t has_id_list = 0x1, has_link_info = 0x2, has_name = 0x4, has_relative_path = 0x8,
                          has_working_dir = 0x10, has_arguments = 0x20, has_icon = 0x40, is_unicode = 0x80;
  if (b.size() < header_bytes || le(0, 4) != header_bytes) return std::nullopt;
  const std::size_t flags = le(0x14, 4);
  std::size_t at = header_bytes;
  if (flags & has_id_list) at += 2 + le(at, 2);
  ShellLink link;
  if (flags & has_link_info) {
    const std::size_t local_base_path = at + le(at + 16, 4), suffix = at + le(at + 24, 4);
    link.target = std::string(b.c_str() + local_base_path) + std::string(b.c_str() + suffix);
    at += le(at, 4);
  }
  // The strings follow in this order, each there if its flag is: a count, then the characters.
  auto next_string = [&]() {
    const std::size_t count = le(at, 2);
    std::string text;
    at += 2;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t c = (flags & is_unicode) ? le(at + 2 * i, 2) : le(at + i, 1);
      text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    at += count * ((flags & is_unicode) ? 2 : 1);
    while (!text.empty() && text.back() == '\0') text.pop_back();  // a count may take the end mark in
    return text;
  };
  for (const std::uint32_t flag : {has_name, has_relative_path, has_working_dir, has_arguments, has_icon}) {
    if (!(flags & flag)) continue;
    const std::string text = next_string();
    if (flag == has_working_dir) link.working_dir = text;
    if (flag == has_icon) link.icon = text;
  }
  return link;
}

// The Add/Remove Programs entries with the program's name, each as its values by name.
using Entry = std::map<std::string, std::string>;

class Installer : public OnWineDesktop {
 protected:
  // Starts from a machine without the program, whatever an earlier run left: an install it did
  // not remove, or files of one that stayed because the program was still running.
  void SetUp() override {
    for (const char* msi : {ZINTARA_NEWER_INSTALLER, ZINTARA_INSTALLER}) msiexec("/x", msi);
    fs::remove_all(in_drive_c(installed_program).parent_path());
    for (const auto& shortcut : start_menu_shortcuts()) fs::remove(shortcut);
    ASSERT_TRUE(fs::exists(ZINTARA_INSTALLER)) << "no installer beside the program: tools/dev windows makes it";
    before = contents_of_drive_c();
  }

  // msiexec's status: 0 when done, as an administrator's deployment script sees it.
  static int msiexec(const std::string& action, const fs::path& msi) {
    return run_to_end({"wine", "msiexec", action, windows_path(msi), "/qn"}, desktop->x().display_name()).status;
  }

  static std::vector<Entry> uninstall_entries() {
    const Ran query = run_to_end(
        {"wine", "reg", "query", R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall)", "/s"},
        desktop->x().display_name());
    std::vector<Entry> entries;
    std::istringstream lines(query.output);
    const std::regex value(R"(^\s+(\S+)\s+REG_\w+\s*(.*?)\r?$)");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("HKEY_", 0) == 0) {
        entries.emplace_back();
      } else if (!entries.empty() && std::regex_match(line, m, value)) {
        entries.back()[m[1]] = m[2];
      }
    }
    std::erase_if(entries, [](Entry& e) { return e["DisplayName"] != product_name; });
    return entries;
  }

  // The shortcuts with the program's name in a Start menu's Programs folder. Wine puts a
  // per-machine installer's there in the user's Start menu, where Windows uses the one of all users.
  std::vector<fs::path> start_menu_shortcuts() const {
    std::vector<fs::path> found;
    for (const auto& path : contents_of_drive_c()) {
      if (path.find("Start Menu/Programs/" + product_name + ".lnk") != std::string::npos) {
        found.push_back(drive_c / path);
      }
    }
    return found;
  }

  // Checks the installed version's entry and files, row by row, expected against actual.
  void expect_installed(const std::string& version) {
    const auto entries = uninstall_entries();
    ASSERT_EQ(entries.size(), 1u) << "Add/Remove Programs entries named " << product_name;
    Entry entry = entries.front();
    const struct {
      const char* name;
      std::string expected;
    } rows[] = {{"DisplayName", product_name}, {"DisplayVersion", version}, {"Publisher", manufacturer}};
    for (const auto& r : rows) EXPECT_EQ(entry[r.name], r.expected) << "uninstall entry's " << r.name;

    EXPECT_TRUE(bytes_of(in_drive_c(installed_program)) == bytes_of(ZINTARA_EXE))
        << installed_program << " is not the built program";
    const auto shortcuts = start_menu_shortcuts();
    ASSERT_EQ(shortcuts.size(), 1u) << "Start-menu shortcuts named " << product_name;
    const auto link = read_shell_link(shortcuts.front());
    ASSERT_TRUE(link.has_value()) << shortcuts.front() << " is no shell link";
    EXPECT_EQ(link->target, installed_program);
    EXPECT_EQ(link->working_dir, R"(C:\Program Files\Zintara\)");
    const fs::path icon = in_drive_c(link->icon);
    EXPECT_FALSE(icon.empty()) << "the shortcut's icon is not on C: " << link->icon;
    EXPECT_TRUE(!icon.empty() && bytes_of(icon) == bytes_of(ZINTARA_ICON_FILE))
        << "the shortcut's icon " << link->icon << " is not the program's icon group";
  }

  // After an uninstall: no entry, and C: as it was before the install.
  void expect_all_removed() {
    EXPECT_EQ(uninstall_entries().size(), 0u) << "Add/Remove Programs entries left";
    const auto after = contents_of_drive_c();
    std::set<std::string> left, lost;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(left, left.end()));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(lost, lost.end()));
    EXPECT_TRUE(left.empty() && lost.empty()) << "left on C:" << listed(left) << "\nremoved from C:" << listed(lost);
  }

  std::set<std::string> before;  // C: before anything was installed
};

TEST_F(Installer, InstallsPerMachineRunsAndRemovesAllItPutIn) {
  ASSERT_EQ(msiexec("/i", ZINTARA_INSTALLER), 0);
  expect_installed(ZINTARA_VERSION_TEXT);

  {
    // The file the shortcut starts (checked above), started as Wine's loader starts it, so that its
    // end and status are seen: Wine's start returns at once for a shortcut, even told to wait.
    realwindow::Launch installed = under_wine();
    installed.program = installed_program;
    realwindow::Program program(desktop->x(), installed);
    const auto window = find_client(desktop->display(), realwindow::program_caption, window_limit);
    ASSERT_NE(window, 0u) << "no window with the caption";
    ASSERT_TRUE(wait_until_managed(desktop->display(), window, window_limit));
    int shown = -1;
    const auto until = Clock::now() + milliseconds(10000);
    while (shown != realwindow::title_slot && Clock::now() < until) {
      if (auto g = realwindow::grab(desktop->display(), window)) shown = realwindow::shown_slot(*g);
      std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(shown, realwindow::title_slot) << "the title picture never shown";
    ASSERT_TRUE(realwindow::xdotool(desktop->x(), {"key", "Escape"}));
    EXPECT_EQ(program.wait_exit(milliseconds(5000)), std::optional<int>(0));
  }

  ASSERT_EQ(msiexec("/x", ZINTARA_INSTALLER), 0);
  expect_all_removed();
}

TEST_F(Installer, ANewerVersionReplacesTheOlderInPlaceAndTheOlderCannotReplaceIt) {
  ASSERT_EQ(msiexec("/i", ZINTARA_INSTALLER), 0);
  expect_installed(ZINTARA_VERSION_TEXT);
  ASSERT_EQ(msiexec("/i", ZINTARA_NEWER_INSTALLER), 0);
  expect_installed(ZINTARA_NEWER_VERSION_TEXT);
  EXPECT_NE(msiexec("/i", ZINTARA_INSTALLER), 0) << "the older version installed over the newer";
  expect_installed(ZINTARA_NEWER_VERSION_TEXT);
  ASSERT_EQ(msiexec("/x", ZINTARA_NEWER_INSTALLER), 0);
  expect_all_removed();
}

}  // namespace
}  // namespace zintara::windows_test
