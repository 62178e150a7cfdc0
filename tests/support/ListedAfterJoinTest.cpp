// talvo_listed_after_join, preloaded into a program built as the tests are
// (ListedAfterJoinProbe.cpp): each thread joined is added once to the next
// listing of the program's threads, after the real entries, and to no later
// one; a thread still running, one detached and another directory's listing
// are left as they are. Without that the sanitizer stage's run under the
// library would pass whatever the checks of the threads at the end count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Line {
  std::string what;
  std::vector<std::string> words;
};

// The probe's lines, from one run of it under the library.
const std::vector<Line>& probeLines() {
  static const std::vector<Line> lines = [] {
    std::vector<Line> read;
    const std::string command =
        std::string("LD_PRELOAD='") + LISTED_AFTER_JOIN_LIBRARY + "' '" + LISTED_AFTER_JOIN_PROBE + "'";
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) return read;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
      std::istringstream words(buffer);
      Line line;
      words >> line.what;
      for (std::string word; words >> word;) line.words.push_back(word);
      read.push_back(line);
    }
    EXPECT_EQ(pclose(output), 0) << "the probe failed";
    return read;
  }();
  return lines;
}

// The line at `index`, which must start with `what`.
const Line& lineAt(std::size_t index, const std::string& what) {
  static const Line none;
  const auto& lines = probeLines();
  if (index >= lines.size()) {
    ADD_FAILURE() << "the probe wrote " << lines.size() << " lines, none at " << index;
    return none;
  }
  EXPECT_EQ(lines[index].what, what) << "line " << index;
  return lines[index];
}

long countOf(const std::vector<std::string>& entries, const std::string& id) {
  return std::count(entries.begin(), entries.end(), id);
}

std::vector<std::string> lastOf(const std::vector<std::string>& entries, std::size_t count) {
  if (entries.size() < count) return entries;
  std::vector<std::string> last(entries.end() - static_cast<std::ptrdiff_t>(count), entries.end());
  std::sort(last.begin(), last.end());
  return last;
}

std::vector<std::string> sorted(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(ListedAfterJoin, TheNextListingAddsAJoinedThreadOnceAfterTheRealEntries) {
  const Line& joined = lineAt(0, "joined");
  ASSERT_EQ(joined.words.size(), 1u);
  const Line& listing = lineAt(1, "readdir");
  ASSERT_GE(listing.words.size(), 3u);
  EXPECT_EQ(listing.words[0], "/proc/self/task:");
  EXPECT_EQ(listing.words.back(), joined.words[0]);
  EXPECT_EQ(countOf(listing.words, joined.words[0]), 1);
}

TEST(ListedAfterJoin, AListingAfterTheNextNamesTheJoinedThreadNoMore) {
  const Line& joined = lineAt(0, "joined");
  ASSERT_EQ(joined.words.size(), 1u);
  EXPECT_EQ(countOf(lineAt(2, "readdir").words, joined.words[0]), 0);
}

TEST(ListedAfterJoin, EveryThreadJoinedSinceTheLastListingIsAddedAndNoDetachedOrRunningOneTwice) {
  const Line& joined = lineAt(3, "joined");
  ASSERT_EQ(joined.words.size(), 2u);
  const Line& gone = lineAt(4, "gone");
  ASSERT_EQ(gone.words.size(), 1u) << "the detached thread did not leave the list";
  const Line& running = lineAt(5, "running");
  ASSERT_EQ(running.words.size(), 1u);
  const Line& listing = lineAt(6, "readdir64");
  ASSERT_FALSE(listing.words.empty());
  EXPECT_EQ(listing.words[0], "/proc/self/task:");
  EXPECT_EQ(lastOf(listing.words, 2), sorted(joined.words));
  EXPECT_EQ(countOf(listing.words, gone.words[0]), 0);
  EXPECT_EQ(countOf(listing.words, running.words[0]), 1);
  const Line& next = lineAt(7, "readdir");
  for (const std::string& id : joined.words) EXPECT_EQ(countOf(next.words, id), 0) << id;
}

TEST(ListedAfterJoin, AnotherDirectorysListingLeavesTheJoinedThreadsToTheNextListingOfTheThreads) {
  const Line& joined = lineAt(8, "joined");
  ASSERT_EQ(joined.words.size(), 2u);
  const Line& other = lineAt(9, "readdir");
  ASSERT_FALSE(other.words.empty());
  EXPECT_EQ(other.words[0], "/proc/self/fd:");
  for (const std::string& id : joined.words) EXPECT_EQ(countOf(other.words, id), 0) << id;
  const Line& listing = lineAt(10, "readdir");
  ASSERT_FALSE(listing.words.empty());
  EXPECT_EQ(listing.words[0].rfind("/proc/", 0), 0u);
  EXPECT_EQ(lastOf(listing.words, 2), sorted(joined.words));
}

}  // namespace
