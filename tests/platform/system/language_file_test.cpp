#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/system/language_file.h"
#include "support/virtual_clock.h"

namespace zarn {
namespace {

class LanguageFileStream : public ::testing::Test {
 protected:
  void SetUp() override { path_ = ::testing::TempDir() + "zarn_stream_" + std::to_string(::getpid()); }
  void TearDown() override {
    language_file_close();
    ::unlink(path_.c_str());
  }
  void write(const std::string& content) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
  }
  std::string path_;
};

TEST_F(LanguageFileStream, ReadsLikeFgets) {
  write("ab\ncdefgh\n\nlast");
  ASSERT_TRUE(language_file_open(path_.c_str()));
  struct Step {
    std::size_t capacity;
    std::string text;
    int32_t offset_after;
  };
  const Step steps[] = {
      {16, "ab\n", 3}, {4, "cde", 6},    {16, "fgh\n", 10}, {16, "\n", 11},
      {1, "", 11},     {16, "last", 15}, {16, "", 15},
  };
  for (const Step& s : steps) {
    char buffer[16];
    std::size_t n = language_file_read_line(buffer, s.capacity);
    EXPECT_EQ(std::string(buffer, n), s.text);
    EXPECT_EQ(buffer[n], '\0');
    EXPECT_EQ(language_file_tell(), s.offset_after);
  }
}

TEST_F(LanguageFileStream, FindsEveryLineAgainByItsOffsetAcrossBlocks) {
  // Lines of changing length over several blocks of pages, so that some lines straddle a block end.
  std::string content;
  std::vector<std::pair<int32_t, std::string>> lines;
  for (int i = 0; content.size() < 1100000; ++i) {
    std::string line = std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
    lines.emplace_back(static_cast<int32_t>(content.size()), line);
    content += line;
  }
  write(content);
  ASSERT_TRUE(language_file_open(path_.c_str()));
  char buffer[256];
  for (const auto& [offset, line] : lines) {
    ASSERT_EQ(language_file_tell(), offset);
    std::size_t n = language_file_read_line(buffer, sizeof buffer);
    ASSERT_EQ(std::string(buffer, n), line);
  }
  // Back and forth, far and near.
  for (std::size_t k = 0; k < lines.size(); k += 37) {
    for (std::size_t i : {lines.size() - 1 - k, k}) {
      language_file_seek(lines[i].first);
      std::size_t n = language_file_read_line(buffer, sizeof buffer);
      ASSERT_EQ(std::string(buffer, n), lines[i].second) << i;
    }
  }
  language_file_seek(static_cast<int32_t>(content.size()) + 10);
  EXPECT_EQ(language_file_read_line(buffer, sizeof buffer), 0u);
  language_file_seek(-5);
  EXPECT_EQ(language_file_read_line(buffer, sizeof buffer), 0u);
}

TEST_F(LanguageFileStream, ServesAReadBackInsideTheBlockFromMemory) {
  write("first\nsecond\n");
  ASSERT_TRUE(language_file_open(path_.c_str()));
  char buffer[32];
  language_file_read_line(buffer, sizeof buffer);
  // Another program changes the file: a read-back inside the block does not go to the file.
  write("FIRST\nSECOND\n");
  language_file_seek(0);
  language_file_read_line(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "first\n");
}

// An editor that saves by writing a new file and renaming it over the old one: the offsets the
// program holds are the opened file's, so that file is read on; only a change of the opened
// file itself drops what is held of it.
TEST_F(LanguageFileStream, KeepsReadingTheOpenedFileWhenAnotherTakesItsName) {
  testing::VirtualClock clock;
  write("first\nsecond\n");
  ASSERT_TRUE(language_file_open(path_.c_str()));
  char buffer[32];
  language_file_read_line(buffer, sizeof buffer);
  int opened = ::open(path_.c_str(), O_WRONLY);
  ASSERT_GE(opened, 0);
  std::string saved = path_ + ".saved";
  std::ofstream(saved, std::ios::binary) << "a much longer first line\nand another\n";
  ASSERT_EQ(::rename(saved.c_str(), path_.c_str()), 0);

  clock.advance_ms(1000);
  language_file_check_identity();
  language_file_seek(6);
  EXPECT_EQ(language_file_read_line(buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "second\n");

  ASSERT_EQ(::pwrite(opened, "SECOND\nthird\n", 13, 6), 13);
  ::close(opened);
  clock.advance_ms(1000);
  language_file_check_identity();
  language_file_seek(6);
  language_file_read_line(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "SECOND\n");
}

TEST_F(LanguageFileStream, OpensAReadOnlyFileAndRefusesAMissingOne) {
  EXPECT_FALSE(language_file_open((path_ + ".missing").c_str()));
  EXPECT_FALSE(language_file_is_open());
  write("x\n");
  ::chmod(path_.c_str(), 0444);
  EXPECT_TRUE(language_file_open(path_.c_str()));
  EXPECT_TRUE(language_file_is_open());
  language_file_close();
  EXPECT_FALSE(language_file_is_open());
}

// A FIFO would hold the start for ever, a directory reads as a file cut short: neither is a
// language file, and neither is a device; a link to a regular file is one.
TEST_F(LanguageFileStream, RefusesAnythingButARegularFileAtOnce) {
  write("x\n");
  std::string fifo = path_ + ".fifo", dir = path_ + ".dir", link = path_ + ".link", dead = path_ + ".dead";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
  ASSERT_EQ(::symlink(fifo.c_str(), dead.c_str()), 0);
  for (const std::string& name : {fifo, dir, dead, std::string("/dev/null"), std::string("/dev/zero")}) {
    EXPECT_FALSE(language_file_open(name.c_str())) << name;
    EXPECT_FALSE(language_file_is_open()) << name;
  }
  EXPECT_TRUE(language_file_open(link.c_str()));
  char buffer[16];
  EXPECT_EQ(language_file_read_line(buffer, sizeof buffer), 2u);
  language_file_close();
  ::unlink(fifo.c_str());
  ::rmdir(dir.c_str());
  ::unlink(link.c_str());
  ::unlink(dead.c_str());
}

}  // namespace
}  // namespace zarn
