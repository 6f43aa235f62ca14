// The picture loader's front end: load statuses, the separator rule, the
// search along the texture folders of vork.ini, and recognition in order.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "exec/failure_notes.h"
#include "resio/tests/picture_fixtures.h"

using namespace picture_test;

namespace {

// A 1 x 1 Targa picture of the given red value.
Bytes TinyPicture(std::uint8_t red) { return MakeTarga(1, 1, 24, 0, {0, 0, red}); }

// Gives each test a folder tree of its own, made the process's configuration folder and working
// folder, so that the loader sees no vork.ini or picture but those the test writes. The
// environment, the working folder and the noted failure position belong to the whole process, so
// tests of this fixture cannot run at once in threads of one process.
class PictureFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder list holds at most 127 characters: keep the folders short.
    static int counter = 0;
    // The process number keeps test programs running side by side apart, the counter keeps the
    // tests of one program apart; the name stays as short as vp4711-0.
    root_ =
        std::filesystem::temp_directory_path() / ("vp" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process numbers come round again, so a run that broke off may have left a folder of this
    // name, whose files would be found by a search that should fail.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because the setenv below may invalidate the pointer. An unset variable
    // stays distinct from an empty one, so that TearDown can unset it again.
    oldConfig_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    std::filesystem::create_directories(root_ / "config" / "vork");
    oldFolder_ = std::filesystem::current_path();
    std::filesystem::create_directories(root_ / "work");
    std::filesystem::current_path(root_ / "work");
    // Clears the noted position, so that a test which reads it cannot pass on the note of a test
    // before it.
    NoteSourcePosition("", 0);
  }
  void TearDown() override {
    // The working folder lies inside root_, so the process leaves it before the tree is removed.
    std::filesystem::current_path(oldFolder_);
    if (oldConfig_) {
      ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(root_);
  }
  // Writes vork.ini with the given [Paths] lines.
  void WriteVorkIni(const std::string& pathsLines) {
    // Opening truncates the file, so a second call in a test replaces the list. The [Other]
    // section holds a key of the same name as a decoy: a lookup that ignored sections would search
    // /nowhere. The stream is flushed and closed on return, before a load reads the file.
    std::ofstream out(root_ / "config" / "vork" / "vork.ini");
    out << "[Other]\nTexturesPaths=/nowhere\n[Paths]\n" << pathsLines;
  }
  void Put(const std::filesystem::path& relative, const Bytes& bytes) {
    std::filesystem::create_directories((root_ / relative).parent_path());
    WriteFile(root_ / relative, bytes);
  }
  // Loads a name; gives the red value of pixel (0, 0), or -1.
  int LoadRed(const std::string& name, PictureLoad& status, std::string* recordName = nullptr,
              std::string* bufferAfter = nullptr) {
    // LoadPicture may change the name it is given, so it gets a writable copy with a terminating
    // zero.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    PictureHandle picture(LoadPicture(buffer.data(), status));
    // Copied before the early return, so the buffer can be looked at after a failed load too;
    // recordName is set only when a picture came back.
    if (bufferAfter) *bufferAfter = buffer.data();
    if (!picture) return -1;
    if (recordName) *recordName = picture->name;
    ColourEntry c{};
    FetchPixel(c, *picture, 0, 0);
    return c.red;
  }

  std::filesystem::path root_;
  std::filesystem::path oldFolder_;
  std::optional<std::string> oldConfig_;
};

TEST_F(PictureFrontEnd, NoNameOrAnEmptyOneGivesStatus2066) {
  PictureLoad status{};
  EXPECT_EQ(LoadPicture(nullptr, status), nullptr);
  EXPECT_EQ(status, PictureLoad::NoFile);
  EXPECT_EQ(LatestFailurePosition().module, "resio/LOADIMG");
  EXPECT_EQ(LatestFailurePosition().line, 85);
  char empty[1] = {'\0'};
  // Set back to Ok so that the NoFile below must come from the second call and not be left over
  // from the first.
  status = PictureLoad::Ok;
  EXPECT_EQ(LoadPicture(empty, status), nullptr);
  EXPECT_EQ(status, PictureLoad::NoFile);
}

TEST_F(PictureFrontEnd, AMissingFileGivesStatus2066) {
  // The listed folder is never created: a list entry that does not exist must end in the ordinary
  // NoFile.
  WriteVorkIni("TexturesPaths=" + (root_ / "textures").string() + "\n");
  PictureLoad status{};
  EXPECT_EQ(LoadRed("nothing.tga", status), -1);
  EXPECT_EQ(status, PictureLoad::NoFile);
  EXPECT_EQ(LatestFailurePosition().line, 97);
}

TEST_F(PictureFrontEnd, BackslashesBecomeSlashesInTheCallersBuffer) {
  Put("work/frames/a.tga", TinyPicture(7));
  PictureLoad status{};
  std::string recordName;
  std::string after;
  EXPECT_EQ(LoadRed("frames\\a.tga", status, &recordName, &after), 7);
  EXPECT_EQ(status, PictureLoad::Ok);
  EXPECT_EQ(after, "frames/a.tga");
  EXPECT_EQ(recordName, "frames/a.tga");
}

TEST_F(PictureFrontEnd, ABaseNameIsFoundAtAnyDepthOfAListedFolder) {
  Put("tex1/x/y/z/pic.tga", TinyPicture(9));
  // Lists written on Windows use '\' and may hold empty elements.
  std::string tex1 = (root_ / "tex1").string();
  // The leading slash is turned as well, giving a path like \tmp\vp4711-0\tex1, which names
  // nothing here unless the loader turns it back.
  for (char& c : tex1) {
    if (c == '/') c = '\\';
  }
  // The leading ';' makes an empty first element, and the second folder lacks the picture, so the
  // search must get past both to reach tex1.
  WriteVorkIni("TexturesPaths=;" + (root_ / "empty").string() + ";" + tex1 + "\n");
  std::filesystem::create_directories(root_ / "empty" / "sub");
  PictureLoad status{};
  std::string recordName;
  // Nothing lies at gone/pic.tga, so only the base name pic.tga can lead to the picture, while the
  // record keeps the name that was asked for and not the path found.
  EXPECT_EQ(LoadRed("gone/pic.tga", status, &recordName), 9);
  EXPECT_EQ(status, PictureLoad::Ok);
  EXPECT_EQ(recordName, "gone/pic.tga");
}

TEST_F(PictureFrontEnd, ANameThatIsAFolderIsSearchedForAlongTheList) {
  std::filesystem::create_directories(root_ / "work" / "pic.tga");
  Put("tex1/pic.tga", TinyPicture(4));
  WriteVorkIni("TexturesPaths=" + (root_ / "tex1").string() + "\n");
  PictureLoad status{};
  EXPECT_EQ(LoadRed("pic.tga", status), 4);
}

TEST_F(PictureFrontEnd, AFolderNamedLikeTheFileEndsThatTreesSearch) {
  // tex1 holds a folder pic.tga (ending tex1's search, though a deeper file
  // of that name exists); tex2 holds the picture.
  Put("tex1/pic.tga/keep", {});
  // The red values tell the files apart: 1 would mean that the search went on below tex1, 2 that
  // it passed to the next folder.
  Put("tex1/deeper/pic.tga", TinyPicture(1));
  Put("tex2/pic.tga", TinyPicture(2));
  WriteVorkIni("TexturesPaths=" + (root_ / "tex1").string() + ";" + (root_ / "tex2").string() + "\n");
  PictureLoad status{};
  EXPECT_EQ(LoadRed("pic.tga", status), 2);
  EXPECT_EQ(status, PictureLoad::Ok);
}

TEST_F(PictureFrontEnd, AFileFoundButNotOpenableEndsTheSearch) {
  // A socket cannot be opened as a file, whoever runs the test.
  std::filesystem::create_directories(root_ / "tex1" / "sub");
  const std::string socketPath = (root_ / "tex1" / "sub" / "pic.tga").string();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because strcpy also writes the terminating zero: a path of exactly the array's
  // size would run one byte over.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A readable picture further along the list, so that the -1 below shows the search stopped at
  // the socket and did not merely find nothing.
  Put("tex2/pic.tga", TinyPicture(2));
  WriteVorkIni("TexturesPaths=" + (root_ / "tex1").string() + ";" + (root_ / "tex2").string() + "\n");
  PictureLoad status{};
  EXPECT_EQ(LoadRed("pic.tga", status), -1);
  EXPECT_EQ(status, PictureLoad::NoFile);
  ::close(fd);
}

TEST_F(PictureFrontEnd, NamedPipesAndDevicesAreNeverOpenedAsPictures) {
  // Each case is loaded with an alarm two seconds ahead that interrupts a
  // blocked open: a load that waited for it took two seconds.
  struct sigaction quiet {};
  // An empty handler and not SIG_IGN: an ignored signal would not interrupt a blocked open, and
  // the default action would end the test program. The flags are zero, so without SA_RESTART the
  // open fails and is not started again.
  quiet.sa_handler = [](int) {};
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGALRM, &quiet, &before), 0);
  struct Case {
    const char* what;
    std::string name;  // the name loaded
    int red;           // of the picture found, -1 none
  };
  // Opening a pipe for reading blocks until someone opens it for writing, which nobody does here.
  ASSERT_EQ(::mkfifo((root_ / "work" / "pipe.tga").c_str(), 0600), 0);
  std::filesystem::create_directories(root_ / "tex1");
  ASSERT_EQ(::mkfifo((root_ / "tex1" / "pic.tga").c_str(), 0600), 0);
  std::filesystem::create_directories(root_ / "tex2");
  std::filesystem::create_symlink("/dev/zero", root_ / "tex2" / "zero.tga");
  Put("tex3/pipe.tga", TinyPicture(3));
  WriteVorkIni("TexturesPaths=" + (root_ / "tex1").string() + ";" + (root_ / "tex2").string() + ";" +
               (root_ / "tex3").string() + "\n");
  const Case cases[] = {
      {"a pipe named in the picture folder, a picture of its name further on", "pipe.tga", 3},
      {"a pipe in a texture folder ends the search", "pic.tga", -1},
      {"a device named directly", "/dev/zero", -1},
      {"a link to a device in a texture folder", "zero.tga", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureLoad status{};
    const auto start = std::chrono::steady_clock::now();
    ::alarm(2);
    const int red = LoadRed(c.name, status);
    ::alarm(0);
    // The bound lies below the alarm's two seconds, so a load that was freed only by the alarm
    // fails here even if its result is right.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(red, c.red);
    EXPECT_EQ(status, c.red < 0 ? PictureLoad::NoFile : PictureLoad::Ok);
  }
  ::sigaction(SIGALRM, &before, nullptr);
}

TEST_F(PictureFrontEnd, AMissingKeyMeansTexturesBesideAndAnEmptyOneMeansNoFolder) {
  Put("work/textures/set/pic.tga", TinyPicture(5));
  WriteVorkIni("Base=/opt/vork\n");
  PictureLoad status{};
  EXPECT_EQ(LoadRed("pic.tga", status), 5);
  // The picture found a moment ago is still on disk, so only the empty value can make this load
  // fail.
  WriteVorkIni("TexturesPaths=\n");
  EXPECT_EQ(LoadRed("pic.tga", status), -1);
  EXPECT_EQ(status, PictureLoad::NoFile);
}

TEST_F(PictureFrontEnd, AFolderLinkBackToItsParentDoesNotLoopForEver) {
  std::filesystem::create_directories(root_ / "tex1" / "a");
  // Following the link gives tex1/a/loop/a/loop and so on without end; tex2 is reached only if the
  // search of tex1 comes to a stop.
  std::filesystem::create_directory_symlink(root_ / "tex1", root_ / "tex1" / "a" / "loop");
  Put("tex2/pic.tga", TinyPicture(3));
  WriteVorkIni("TexturesPaths=" + (root_ / "tex1").string() + ";" + (root_ / "tex2").string() + "\n");
  PictureLoad status{};
  EXPECT_EQ(LoadRed("pic.tga", status), 3);
}

// Every refusal says why, a reader's silent failure too, and never with the
// reason of a picture before it.
TEST_F(PictureFrontEnd, UnrecognisedTiffAndUnreadFilesGiveStatus2058AndSayWhy) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* module;
    int line;
    const char* reason;
  };
  Bytes gif;
  PutText(gif, "GIF89a");
  gif.resize(64, 0);
  Bytes tiffIntel = {0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0};
  Bytes tiffMotorola = {0x4D, 0x4D, 0x00, 0x2A, 0, 0, 0, 8};
  Bytes list;
  PutText(list, "LIST");
  PutU32BE(list, 4);
  PutText(list, "ILBM");
  // A BMP cut inside its info header, after one that is refused with a
  // reason of its own.
  BmpLayout layout;
  layout.compression = 5;
  const Bytes png = MakeBmp(layout);
  // The 14 bytes of the file header and the first 6 of the info header.
  const Bytes cut(png.begin(), png.begin() + 20);
  constexpr const char* kUnknown = "not a BMP, IFF ILBM, PCX, PNG or Targa picture";
  // The order matters for the last two: the cut BMP follows one refused with a reason, so a stale
  // note would show as "PNG data is not read". A line of 0 leaves the line unchecked.
  const Case cases[] = {{"GIF", gif, "resio/LOADIMG", 150, kUnknown},
                        {"Intel TIFF", tiffIntel, "resio/LOADTIFF", 31, "TIFF pictures are not read"},
                        {"Motorola TIFF", tiffMotorola, "resio/LOADIMG", 150, kUnknown},
                        {"ILBM in a LIST", list, "resio/LOADIMG", 150, kUnknown},
                        {"empty file", {}, "resio/LOADIMG", 150, kUnknown},
                        {"PNG in a BMP", png, "resio/LOADBMP", 0, "PNG data is not read"},
                        {"BMP cut short", cut, "resio/LOADIMG", 151, "the picture could not be read whole"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("work/file", c.bytes);
    PictureLoad status{};
    EXPECT_EQ(LoadRed("file", status), -1);
    EXPECT_EQ(status, PictureLoad::Failed);
    EXPECT_EQ(LatestFailurePosition().module, c.module);
    if (c.line) {
      EXPECT_EQ(LatestFailurePosition().line, c.line);
    }
    EXPECT_EQ(LatestFailurePosition().detail, c.reason);
  }
}

TEST_F(PictureFrontEnd, FormatsAreRecognisedByTheirFirstBytes) {
  BmpLayout bmp;
  bmp.bits = 24;
  bmp.width = 1;
  bmp.height = 1;
  // One pixel in blue, green, red order and a fourth byte that pads the row to a multiple of 4.
  bmp.data = {0, 0, 4, 0};
  PcxLayout pcx;
  // The window's edges are inclusive, so a maximum of 0 gives a width of 1.
  pcx.xmax = 0;
  pcx.ymax = 0;
  pcx.bytesPerLine = 1;
  pcx.data = {0};
  pcx.palette256 = true;
  const std::pair<Bytes, std::int32_t> cases[] = {{MakeIlbm(IlbmLayout{}), kFormatIlbm},
                                                  {MakeBmp(bmp), kFormatBmp},
                                                  {MakePcx(pcx), kFormatPcx},
                                                  {TinyPicture(1), kFormatTarga}};
  for (const auto& [bytes, format] : cases) {
    PictureLoad status{};
    // Each format is loaded under the same name, so the extension cannot be what decides.
    PictureHandle picture = LoadBytes(bytes, status, "picture.any");
    ASSERT_TRUE(picture) << format;
    EXPECT_EQ(picture->format, format);
    EXPECT_EQ(status, PictureLoad::Ok);
  }
}

TEST(PictureStreams, WholeStreamsAreReadSeekableOrNot) {
  Bytes data(70000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const std::filesystem::path file = FreshFolder("stream") / "data";
  WriteFile(file, data);
  FilePtr seekable(std::fopen(file.c_str(), "rb"));
  PictureBytes read;
  ASSERT_TRUE(ReadStreamBytes(seekable.get(), read));
  EXPECT_EQ(Bytes(read.begin(), read.end()), data);

  // A pipe tells no size: it is read until its end.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const Bytes small(data.begin(), data.begin() + 5000);
  // Nothing reads yet, so the bytes must fit the pipe's buffer or this write would block for good;
  // hence 5000 and not the full 70000.
  ASSERT_EQ(::write(ends[1], small.data(), small.size()), static_cast<ssize_t>(small.size()));
  ::close(ends[1]);
  FilePtr pipeStream(::fdopen(ends[0], "rb"));
  ASSERT_TRUE(pipeStream);
  // The writing end is closed by now, without which the read would wait for more. The block still
  // holds the 70000 bytes of the first read, which must be replaced and not added to.
  ASSERT_TRUE(ReadStreamBytes(pipeStream.get(), read));
  EXPECT_EQ(Bytes(read.begin(), read.end()), small);
}

TEST(PictureRecordHandling, FetchOutsideThePictureGivesBlackAndFreeAcceptsNull) {
  FreePicture(nullptr);
  PictureLoad status{};
  PictureHandle picture = LoadBytes(MakeTarga(2, 1, 24, 0, {1, 2, 3, 4, 5, 6}), status);
  ASSERT_TRUE(picture);
  // The picture is 2 x 1, so x = 2 and y = 1 are each one step past the edge.
  for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, 1}, {0, -1}}) {
    // Starts at 9 so that the zeros checked below must have been written by the fetch.
    ColourEntry c{9, 9, 9, 0};
    EXPECT_EQ(FetchPixel(c, *picture, x, y), 0);
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.blue, 0);
  }
}

}  // namespace
