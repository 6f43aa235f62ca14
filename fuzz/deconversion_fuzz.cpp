// Feeds any bytes as a delta file to the whole deconversion run, pictures
// written into a temporary folder: no read or write may leave its buffer,
// and every run must end. The first byte may also carry a name format, so
// the format check and the name building see arbitrary text too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "deconvert/deconversion.h"

namespace {

namespace fs = std::filesystem;

// Hears the run and keeps nothing (a fuzz run shows millions of messages).
class QuietObserver : public DeconvObserver {
 public:
  void FrameBegun(const std::string&) override {}
  void FrameWritten(const DeconvProgress&) override {}
  bool RetryAfterDiskFull() override { return false; }
  void Message(const DeconvMessage&) override {}
  void RunEnded(int) override {}
};

const fs::path& Folder() {
  static const fs::path folder = [] {
    // Every input writes its pictures: a folder in memory (/dev/shm) keeps the
    // run at thousands of inputs a second where the disk would hold it to hundreds.
    std::error_code noShm;
    const fs::path base = fs::is_directory("/dev/shm", noShm) ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path f = base / ("deconversion_fuzz-" + std::to_string(getpid()));
    fs::create_directories(f / "out");
    return f;
  }();
  static const struct FolderRemover {
    fs::path folder;
    ~FolderRemover() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } remover{folder};
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const fs::path input = Folder() / "input.DLT";
  std::size_t start = 1;
  DeconvParameters parameters;
  if (data[0] & 0x80) {
    // A name format of up to 31 bytes from the input.
    const std::size_t length = std::min<std::size_t>(data[0] & 0x1F, size - 1);
    parameters.nameFormat.assign(reinterpret_cast<const char*>(data + 1), length);
    start += length;
  }
  if (std::FILE* file = std::fopen(input.c_str(), "wb")) {
    std::fwrite(data + start, 1, size - start, file);
    std::fclose(file);
  }
  parameters.deltaFileName = input.string();
  parameters.outputPrefix = (Folder() / "out" / "f").string();
  parameters.from = data[0] & 0x0F;
  parameters.to = 40;
  QuietObserver observer;
  DeconverterState run;
  RunDeconversion(observer, run, parameters);

  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(Folder() / "out", ignored)) fs::remove(entry.path(), ignored);
  return 0;
}
