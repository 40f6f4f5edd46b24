// zintara-encode as the render script uses it: PPM in, stored stream out; bad input fails loudly.
#include "pictures/art/stored_form.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> pixels(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  // The value depends on the pixel's place in its 900-pixel run and on the channel, so rows are
  // alike but channels differ. For example, byte 302 is pixel 100's third channel, giving 100 * 3
  // / 8 = 37.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i / 3 % 900) * (i % 3 + 1) / 8);
  return rgb;
}

// The header states the size, and the pixel bytes follow unchanged, so rows can pair a header with
// too few bytes.
std::string ppm(const std::string& header, const std::vector<std::uint8_t>& rgb) {
  return header + std::string(rgb.begin(), rgb.end());
}

// Built by appending: g++ 12 at -O3 takes `"'" + string` for an overlapping copy (-Wrestrict).
std::string quoted(const fs::path& path) {
  std::string out = "'";
  out += path.string();
  out += "'";
  return out;
}

struct ToolRun {
  int status;
  std::string errors;
};

ToolRun run_tool(const std::string& args, const fs::path& dir) {
  const fs::path errors = dir / "stderr.txt";
  // The tool's stderr goes to a file in the test directory, so the refusal message can be checked
  // afterwards.
  const std::string command = std::string("'") + ZINTARA_ENCODE_TOOL + "' " + args + " 2>'" + errors.string() + "'";
  const int raw = std::system(command.c_str());
  const auto text = read_all(errors);
  // A tool stopped by a signal reports -1, which a success row rejects.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(text.begin(), text.end())};
}

TEST(EncodeTool, WritesTheStoredStreamOrRefusesClearly) {
  // The process id in the name keeps test processes running side by side out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("zintara-encode-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const auto good = pixels(900, 600);
  // Success rows compare the tool's output with this byte for byte, so the tool must write exactly
  // the library's stored form.
  const auto expected = zintara::pictures::art::encode_stored(good, 900, 600);
  struct Row {
    const char* what;
    std::string input;  // file contents; empty: no input file at all
    bool succeeds;
  };
  const Row rows[] = {
      {"plain P6", ppm("P6\n900 600\n255\n", good), true},
      {"P6 with a comment", ppm("P6\n# rendered\n900 600\n255\n", good), true},
      {"ASCII P3", ppm("P3\n900 600\n255\n", good), false},
      {"maxval 65535", ppm("P6\n900 600\n65535\n", good), false},
      {"899 x 600", ppm("P6\n899 600\n255\n", pixels(899, 600)), false},
      {"pixels cut short", ppm("P6\n900 600\n255\n", pixels(900, 599)), false},
      {"missing file", "", false},
  };
  for (const Row& row : rows) {
    const fs::path in = dir / "in.ppm", out = dir / "out.jpg";
    // Clearing both files stops an earlier row's input or output from leaking into this row's
    // result.
    fs::remove(in);
    fs::remove(out);
    // An empty input leaves no file, which gives the "missing file" row its case.
    if (!row.input.empty()) std::ofstream(in, std::ios::binary) << row.input;
    const ToolRun run = run_tool(quoted(in) + " " + quoted(out), dir);
    if (row.succeeds) {
      EXPECT_EQ(0, run.status) << row.what << ": " << run.errors;
      EXPECT_TRUE(read_all(out) == expected) << row.what << ": output is not the stored stream of the pixels";
    } else {
      EXPECT_NE(0, run.status) << row.what;
      EXPECT_NE(std::string::npos, run.errors.find("zintara-encode: ")) << row.what << ": no message, got \"" << run.errors << "\"";
      EXPECT_FALSE(fs::exists(out)) << row.what << ": wrote an output file anyway";
    }
  }
  // With no arguments at all, the tool must also exit with a nonzero status.
  EXPECT_NE(0, run_tool("", dir).status) << "no arguments";
  fs::remove_all(dir);
}

}  // namespace
