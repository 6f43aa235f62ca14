#include "apps/dlt/tests/dlt_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TempFolder::TempFolder() {
  std::filesystem::path base = VORK_TEST_TMP;
  std::filesystem::create_directories(base);
  std::string pattern = (base / "dlt-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

DltRun RunDlt(const std::vector<std::string>& args) {
  TempFolder capture;
  std::string outPath = capture / "stdout";
  std::string errPath = capture / "stderr";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<std::string> argvText;
  argvText.push_back(DLT_BINARY);
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argvText) argv.push_back(text.data());
  argv.push_back(nullptr);

  DltRun run;
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, DLT_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TestPicture MakePicture(int width, int height, int depth,
                        const std::function<std::uint32_t(int x, int y)>& value) {
  TestPicture picture;
  picture.width = width;
  picture.height = height;
  picture.depth = depth;
  if (depth != 24) {
    int colours = 1 << depth;
    for (int i = 0; i < colours; ++i)
      picture.palette.push_back(static_cast<std::uint32_t>((i * 37 % 256) << 16 | (i * 91 % 256) << 8 |
                                                           (255 - i) % 256));
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = value(x, y);
      picture.pixels.push_back(depth == 24 ? v & 0xFFFFFF : v % (1u << depth));
    }
  return picture;
}

std::uint32_t U32At(const Bytes& bytes, std::size_t offset) {
  return std::uint32_t{bytes.at(offset)} | std::uint32_t{bytes.at(offset + 1)} << 8 |
         std::uint32_t{bytes.at(offset + 2)} << 16 | std::uint32_t{bytes.at(offset + 3)} << 24;
}

std::uint16_t U16At(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes EncodeBmp(const TestPicture& picture) {
  const int colours = picture.depth == 24 ? 0 : 1 << picture.depth;
  const std::size_t stride = ((static_cast<std::size_t>(picture.width) * picture.depth + 31) / 32) * 4;
  const std::size_t pixelOffset = 54 + 4 * static_cast<std::size_t>(colours);
  Bytes bmp(pixelOffset + stride * picture.height, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutU32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  PutU32(bmp, 10, static_cast<std::uint32_t>(pixelOffset));
  PutU32(bmp, 14, 40);
  PutU32(bmp, 18, static_cast<std::uint32_t>(picture.width));
  PutU32(bmp, 22, static_cast<std::uint32_t>(picture.height));
  bmp[26] = 1;
  bmp[28] = static_cast<std::uint8_t>(picture.depth);
  for (int i = 0; i < colours; ++i) {
    std::uint32_t c = picture.palette[i];
    bmp[54 + 4 * i] = static_cast<std::uint8_t>(c);
    bmp[55 + 4 * i] = static_cast<std::uint8_t>(c >> 8);
    bmp[56 + 4 * i] = static_cast<std::uint8_t>(c >> 16);
  }
  for (int y = 0; y < picture.height; ++y) {
    std::uint8_t* row = bmp.data() + pixelOffset + stride * (picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      std::uint32_t v = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      switch (picture.depth) {
        case 1: row[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<std::uint8_t>((v & 15) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = static_cast<std::uint8_t>(v); break;
        case 24:
          row[3 * x] = static_cast<std::uint8_t>(v);
          row[3 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          row[3 * x + 2] = static_cast<std::uint8_t>(v >> 16);
          break;
      }
    }
  }
  return bmp;
}
