/*
 * Tests TicketIndexer::List, which lists the ticket folders under a root newest first and keeps a
 * JSON cache of rows. Each row holds an id, a stamp (ticket.json's modification time and size) and
 * the parsed entry. refresh decodes only tickets whose stamp is new or changed, can report partial
 * lists in batches, and rewrites the cache only when a row changed. cached() lists from the cache
 * alone, and entry() parses one ticket. Fix records from done.json are never cached: they are read
 * anew from the folder named by each entry's id. The cache text helpers, the splitting of rows and
 * readFixed are checked too.
 */
#include "KestrelCore/TicketStore/TicketIndexerList.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::TicketIndexerListTests {
namespace {

namespace fs = std::filesystem;
using TicketIndexer::List;

// Reduces a list to its ids so that order can be compared at a glance.
std::vector<std::string> ids(const std::vector<TicketEntry>& entries) {
  std::vector<std::string> out;
  for (const TicketEntry& e : entries) out.push_back(e.id);
  return out;
}

class TicketListTest : public ::testing::Test {
 protected:
  // Writes ticket.json into a folder named by the id. The default JSON sets an app name and a note
  // naming the id.
  void addTicket(const std::string& id, const std::string& json = "") {
    fs::create_directories(root_ / id);
    std::ofstream(root_ / id / "ticket.json", std::ios::binary | std::ios::trunc)
        << (json.empty() ? R"({"app":{"name":"Shop"},"note":{"text":"note of )" + id + R"("}})" : json);
  }
  // Moves a file's modification time so that its stamp changes for certain.
  static void touch(const fs::path& path, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failing ASSERT here returns only from this helper, not from the test.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  std::string cacheText() const { return Files::read(cache_); }
  void writeCacheText(const std::string& text) const { std::ofstream(cache_, std::ios::trunc) << text; }
  timespec cacheModified() const {
    // The stat result is not checked; a missing cache leaves the zeroed time.
    struct stat info {};
    ::stat(cache_.c_str(), &info);
    return info.st_mtim;
  }

  TestSupport::TemporaryFolder temp_{"kestrel-list"};
  const fs::path root_ = temp_.path() / "tickets";
  const fs::path cache_ = temp_.path() / "cache" / "ticket-list.json";
  // Members are built in declaration order, so list_ sees root_ and cache_ already set. The root
  // need not exist yet.
  List list_{root_, cache_};
};

TEST_F(TicketListTest, FixRecordsComeOnlyFromTheRowsOwnFolder) {
  addTicket("20250101-000000-AAAA");
  // refresh writes the cache, which the loop below then edits by hand.
  list_.refresh(4);
  // A cache changed by hand whose row names a folder no ticket can have:
  // outside the tickets folder, below a ticket folder, or wherever the
  // `latest` link points. That folder's done.json is never read.
  fs::create_directories(temp_.path() / "outside");
  std::ofstream(temp_.path() / "outside" / "done.json") << R"({"summary":"not ours"})";
  fs::create_directory_symlink(temp_.path() / "outside", root_ / "latest");
  fs::create_directories(root_ / "a" / "b");
  std::ofstream(root_ / "a" / "b" / "done.json") << R"({"summary":"not ours"})";
  nlohmann::json cache = nlohmann::json::parse(cacheText());
  // Each id would lead outside a direct ticket folder: through the parent, through the `latest`
  // link, or into a nested folder.
  for (const char* id : {"../outside", "latest", "a/b"}) {
    cache["rows"][0]["id"] = id;
    cache["rows"][0]["entry"]["id"] = id;
    writeCacheText(cache.dump());
    const std::vector<TicketEntry> listed = list_.cached();
    ASSERT_EQ(listed.size(), 1u);
    // The row is still listed, only without a fix record.
    EXPECT_FALSE(listed[0].fixed) << id;
  }
  // The entry's id names the folder, whatever the row's own id says.
  std::ofstream(root_ / "20250101-000000-AAAA" / "done.json") << R"({"summary":"fixed"})";
  // The row id keeps "a/b" from the last pass; only the entry id changes, and that alone decides
  // which folder's done.json is read.
  cache["rows"][0]["entry"]["id"] = "20250101-000000-AAAA";
  writeCacheText(cache.dump());
  ASSERT_EQ(list_.cached().size(), 1u);
  EXPECT_TRUE(list_.cached()[0].fixed);
}

// A ticket folder copied beside the original, under a name no ticket id
// gives, is listed with its own fix record.
TEST_F(TicketListTest, ACopiedFolderShowsItsOwnFixRecord) {
  addTicket("20250101-000000-AAAA");
  fs::copy(root_ / "20250101-000000-AAAA", root_ / "20250101-000000-AAAA copy");
  std::ofstream(root_ / "20250101-000000-AAAA copy" / "done.json") << R"({"summary":"fixed in the copy"})";
  // The copy's name gives the same date, and the copy comes first. The fresh refresh and the cache
  // read agree, fix records included.
  for (const std::vector<TicketEntry>& listed : {list_.refresh(4), list_.cached()}) {
    ASSERT_EQ(ids(listed), (std::vector<std::string>{"20250101-000000-AAAA copy", "20250101-000000-AAAA"}));
    ASSERT_TRUE(listed[0].fixed);
    EXPECT_EQ(listed[0].fixed->summary, "fixed in the copy");
    EXPECT_FALSE(listed[1].fixed);
  }
  // entry() reads done.json from the copied folder as well.
  const std::optional<TicketEntry> copy = list_.entry("20250101-000000-AAAA copy");
  ASSERT_TRUE(copy && copy->fixed);
  EXPECT_EQ(copy->fixed->summary, "fixed in the copy");
}

TEST_F(TicketListTest, ListsOnlyTicketsNewestFirst) {
  // A missing root gives an empty list and writes no cache file.
  EXPECT_TRUE(list_.refresh(4).empty());  // no folder yet, and nothing to cache
  EXPECT_FALSE(fs::exists(cache_));
  addTicket("20250101-000000-AAAA");
  addTicket("20250301-000000-BBBB");
  // tmp has no ticket.json, .DS_Store is a file, .hidden starts with a dot, and `latest` links to
  // BBBB. None of them adds a row, and BBBB is not listed twice.
  fs::create_directories(root_ / "tmp");
  std::ofstream(root_ / ".DS_Store") << "x";
  fs::create_directories(root_ / ".hidden");
  std::ofstream(root_ / ".hidden" / "ticket.json") << "{}";
  fs::create_directory_symlink(root_ / "20250301-000000-BBBB", root_ / "latest");
  EXPECT_EQ(ids(list_.refresh(4)), (std::vector<std::string>{"20250301-000000-BBBB", "20250101-000000-AAAA"}));
  EXPECT_EQ(ids(list_.cached()), (std::vector<std::string>{"20250301-000000-BBBB", "20250101-000000-AAAA"}));
}

TEST_F(TicketListTest, BatchesAndProgress) {
  // Three old tickets are indexed first; the five new ones added next are the pending ones.
  for (int i = 1; i <= 3; ++i) addTicket("2025010" + std::to_string(i) + "-000000-OLD0");
  list_.refresh(10);
  for (int i = 1; i <= 5; ++i) addTicket("2025020" + std::to_string(i) + "-000000-NEW0");
  const struct {
    std::int64_t batch;
    std::vector<std::size_t> progress;
  } cases[] = {{2, {5, 7}}, {0, {4, 5, 6, 7}}, {-3, {4, 5, 6, 7}}, {1, {4, 5, 6, 7}}, {5, {}}, {9, {}}};
  for (const auto& c : cases) {
    fs::remove(cache_);
    // A separate List rebuilds the cache with all eight rows. Touching the new tickets with a time
    // that differs per case then makes their five stamps stale, so list_ must decode them again.
    List(root_, cache_).refresh(10);
    for (int i = 1; i <= 5; ++i) touch(root_ / ("2025020" + std::to_string(i) + "-000000-NEW0") / "ticket.json", 1000 + c.batch);
    std::vector<std::size_t> sizes;
    const auto result = list_.refresh(c.batch, [&](const std::vector<TicketEntry>& partial) {
      sizes.push_back(partial.size());
      EXPECT_TRUE(std::is_sorted(partial.begin(), partial.end(), TicketIndexer::newestFirst));
    });
    EXPECT_EQ(sizes, c.progress) << c.batch;
    EXPECT_EQ(result.size(), 8u);
  }
  // The newest pending tickets are decoded first.
  fs::remove(cache_);
  std::vector<std::string> first;
  list_.refresh(2, [&](const std::vector<TicketEntry>& partial) {
    if (first.empty()) first = ids(partial);
  });
  // With an empty cache, the first batch of two holds the two newest tickets.
  EXPECT_EQ(first, (std::vector<std::string>{"20250205-000000-NEW0", "20250204-000000-NEW0"}));
}

TEST_F(TicketListTest, CacheIsRewrittenOnlyWhenSomethingChanged) {
  addTicket("20250101-000000-AAAA");
  addTicket("20250102-000000-BBBB");
  list_.refresh(4);
  const std::string written = cacheText();
  // The cache's time is set to 1000, so any rewrite shows as a changed time.
  touch(cache_, 1000);
  const timespec before = cacheModified();
  list_.refresh(4);
  EXPECT_EQ(cacheModified().tv_sec, before.tv_sec);  // nothing decoded, nothing written

  // A changed ticket.json is decoded again and the cache rewritten.
  addTicket("20250101-000000-AAAA", R"({"app":{"name":"Changed"}})");
  // A fresh modification time changes the stamp even if the size happened to match.
  touch(root_ / "20250101-000000-AAAA" / "ticket.json", 1200);
  // back() is the oldest ticket, AAAA, now decoded anew.
  EXPECT_EQ(list_.refresh(4).back().appName, "Changed");
  EXPECT_NE(cacheText(), written);

  // A ticket whose folder stays without its ticket.json drops out and the
  // cache loses its row, though nothing is decoded; so does a deleted one.
  addTicket("20250103-000000-CCCC");
  list_.refresh(4);
  touch(cache_, 1000);
  fs::remove(root_ / "20250103-000000-CCCC" / "ticket.json");
  EXPECT_EQ(ids(list_.refresh(4)), (std::vector<std::string>{"20250102-000000-BBBB", "20250101-000000-AAAA"}));
  // Dropping a row is a change, so the cache was rewritten.
  EXPECT_NE(cacheModified().tv_sec, 1000);
  touch(cache_, 1000);
  fs::remove_all(root_ / "20250102-000000-BBBB");
  EXPECT_EQ(ids(list_.refresh(4)), std::vector<std::string>{"20250101-000000-AAAA"});
  EXPECT_NE(cacheModified().tv_sec, 1000);
  EXPECT_EQ(ids(list_.cached()), std::vector<std::string>{"20250101-000000-AAAA"});

  // The cache lists a ticket deleted since, without its fix record.
  fs::remove_all(root_ / "20250101-000000-AAAA");
  // The cache alone still lists AAAA. Its fix record is read from a folder that no longer exists.
  const auto stale = list_.cached();
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_FALSE(stale[0].fixed);
}

TEST_F(TicketListTest, FixRecordsAreReadAfreshWithoutDecoding) {
  // A TicketStore writes a complete ticket folder under the same root, the way a saved ticket
  // would appear.
  TicketStore store(root_, TicketRenderer::make("QUIBO", "quibo"));
  store.save(TestSupport::sampleTicket("20250304-050607-K7QZ", "Pay fails"), true);
  ASSERT_FALSE(list_.refresh(4).at(0).fixed);
  // Replacing ticket.json by something unreadable with the same stamp shows
  // that nothing is decoded again.
  const fs::path ticketJSON = root_ / "20250304-050607-K7QZ" / "ticket.json";
  struct stat info {};
  ::stat(ticketJSON.c_str(), &info);
  // The file is overwritten with the same number of spaces and its times are restored. The stamp
  // stays equal while the content becomes unreadable.
  std::ofstream(ticketJSON, std::ios::trunc) << std::string(static_cast<std::size_t>(info.st_size), ' ');
  const timespec times[2] = {info.st_atim, info.st_mtim};
  ::utimensat(AT_FDCWD, ticketJSON.c_str(), times, 0);

  // markDone writes the fix record that the list must pick up without decoding ticket.json.
  store.markDone("20250304-050607-K7QZ", "Fixed the button", Date::fromSecondsSince1970(1741064767));
  for (const auto& listed : {list_.refresh(4), list_.cached()}) {
    ASSERT_EQ(listed.size(), 1u);
    // "Shop" can only come from the cached row, since the file now holds spaces; the fix record is
    // read from done.json.
    EXPECT_EQ(listed[0].appName, "Shop");
    ASSERT_TRUE(listed[0].fixed);
    EXPECT_EQ(listed[0].fixed->summary, "Fixed the button");
    EXPECT_EQ(listed[0].fixed->at, Date::fromSecondsSince1970(1741064767));
  }
  // entry() reads the ticket itself.
  const auto one = list_.entry("20250304-050607-K7QZ");
  ASSERT_TRUE(one);
  // entry() parses the now-blank ticket.json and so gives the placeholder, but still with its fix
  // record.
  EXPECT_EQ(one->appName, "Unreadable ticket");
  EXPECT_TRUE(one->fixed);
  // An id with no folder gives no entry.
  EXPECT_FALSE(list_.entry("20250101-000000-NONE"));
}

TEST_F(TicketListTest, BadCachesAreIgnoredAndRewritten) {
  addTicket("20250101-000000-AAAA");
  addTicket("20250102-000000-BBBB");
  list_.refresh(4);
  auto cache = nlohmann::json::parse(cacheText());
  EXPECT_EQ(cache["version"], 1);

  auto version2 = cache;
  version2["version"] = 2;
  auto missingStamp = cache;
  missingStamp["rows"][1].erase("stamp");
  const std::string text = cacheText();
  // The bad caches are a version other than 1, a row without a stamp, half the text, text that is
  // not JSON and an empty file. Each makes cached() empty; refresh then decodes both tickets and
  // writes a valid version-1 cache.
  for (const std::string& bad : {version2.dump(), missingStamp.dump(), text.substr(0, text.size() / 2),
                                 std::string("not json"), std::string()}) {
    writeCacheText(bad);
    EXPECT_TRUE(list_.cached().empty());
    EXPECT_EQ(list_.refresh(4).size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(cacheText())["version"], 1);
  }

  // Of two rows with one id, the later is compared; matching, it is kept.
  auto doubled = cache;
  auto copy = doubled["rows"][0];
  copy["entry"]["appName"] = "From the later row";
  // The first row's size no longer matches. The later copy keeps the right stamp but carries a
  // different appName, so the result shows which row was used.
  doubled["rows"][0]["stamp"]["size"] = 1;
  doubled["rows"].push_back(copy);
  writeCacheText(doubled.dump());
  touch(cache_, 1000);
  const auto listed = list_.refresh(4);
  EXPECT_EQ(listed[0].appName, "From the later row");
  EXPECT_EQ(cacheModified().tv_sec, 1000);  // both indexed rows reused: nothing to write
}

TEST_F(TicketListTest, CacheFileBytes) {
  // The slash in the app name shows that it is escaped as "\/" in the cache text.
  addTicket("20250304-050607-K7QZ", R"({"createdAt":"2025-03-04T05:06:07Z","app":{"name":"a/b"}})");
  touch(root_ / "20250304-050607-K7QZ" / "ticket.json", 1741064767);
  std::ofstream(root_ / "20250304-050607-K7QZ" / "done.json") << R"({"done":true,"summary":"x"})";
  list_.refresh(1);
  const std::string size = std::to_string(fs::file_size(root_ / "20250304-050607-K7QZ" / "ticket.json"));
  // The stamp's modified and createdAt come out as the same number, since both stand for the same
  // instant. Unset optionals are left out, and the done.json present is not stored in the row.
  EXPECT_EQ(cacheText(),
            R"({"version":1,"rows":[{"id":"20250304-050607-K7QZ","stamp":{"modified":762757567,"size":)" + size +
                R"(},"entry":{"id":"20250304-050607-K7QZ","createdAt":762757567,"note":"","markNotes":[],)"
                R"("markCount":0,"otherFiles":[],"appName":"a\/b","platform":"other","mode":"quick",)"
                R"("pendingReview":false,"consoleCount":0,"consoleProblems":0,"networkCount":0,"networkFailed":0,)"
                R"("searchText":"a\/b\n20250304-050607-k7qz"}}]})");
}

TEST_F(TicketListTest, RowsKeptUnchangedAreWrittenBackAsTheyStand) {
  // The note holds quotes, brackets, a backslash and a slash, so splitting rows has to respect
  // string contents.
  addTicket("20250101-000000-AAAA", R"({"note":{"text":"odd \"]},[{\\ text / here"}})");
  addTicket("20250102-000000-BBBB");
  list_.refresh(4);
  // A refresh that decodes one ticket writes the same bytes as encoding
  // every row would.
  addTicket("20250103-000000-CCCC");
  const auto listed = list_.refresh(4);
  const auto rows = TicketIndexer::decodeCache(cacheText());
  ASSERT_TRUE(rows);
  // Encoding the decoded rows gives the stored bytes back exactly.
  EXPECT_EQ(cacheText(), TicketIndexer::encodeCache(*rows));
  std::vector<std::string> texts;
  for (const auto& row : *rows) texts.push_back(TicketIndexer::encodeRow(row));
  // So does joining each row's own encoded text with cacheOfRowTexts.
  EXPECT_EQ(TicketIndexer::cacheOfRowTexts({texts[0], texts[1], texts[2]}), cacheText());

  // A cache laid out by another hand (white space, key order, an earlier
  // "rows" that the decoder drops) keeps its reused rows' text as it stands.
  auto cache = nlohmann::json::parse(cacheText());  // rows B, A, C: reused ones first
  const std::string kept = cache["rows"][1].dump(2);
  // The earlier "rows" key, the extra key holding "]", the odd whitespace and A's pretty-printed
  // row all differ from what the encoder writes.
  const std::string other = R"({ "rows" : [ {"id":"gone"} ], "extra" : {"a":["]"]},)" "\n"
                            R"(  "version" : 1, "rows" : [ )" + kept + " ,\n " + cache["rows"][0].dump() + "\t,\r\n" +
                            cache["rows"][2].dump() + " ] }  ";
  writeCacheText(other);
  // rowTexts returns views of the last "rows" array's elements, the first byte for byte as
  // written.
  const auto split = TicketIndexer::rowTexts(other);
  ASSERT_TRUE(split);
  ASSERT_EQ(split->size(), 3u);
  EXPECT_EQ((*split)[0], kept);
  // Removing B and adding D forces a rewrite that decodes only D and reuses A's and C's rows.
  fs::remove_all(root_ / "20250102-000000-BBBB");
  addTicket("20250104-000000-DDDD");
  EXPECT_EQ(ids(list_.refresh(4)), (std::vector<std::string>{"20250104-000000-DDDD", "20250103-000000-CCCC",
                                                              "20250101-000000-AAAA"}));
  // A's pretty-printed text is copied into the new cache unchanged.
  EXPECT_NE(cacheText().find(kept), std::string::npos);
  const auto after = TicketIndexer::decodeCache(cacheText());
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), 3u);
  EXPECT_EQ((*after)[1].entry, listed[2]);  // A's row, reused after C's
  EXPECT_EQ(ids(list_.cached()), ids(list_.refresh(4)));

  // Rows that cannot be told apart for sure are not split at all.
  for (const char* text : {R"({"r\u006fws":[{"id":"x"}],"version":1})", "[]", R"({"version":1})", R"({"rows":[{"a":1})"}) {
    EXPECT_FALSE(TicketIndexer::rowTexts(text)) << text;
  }
  // An empty rows array splits into an empty list, not into nothing.
  EXPECT_EQ(TicketIndexer::rowTexts(R"({"rows":[],"version":1})"), std::vector<std::string_view>{});
}

TEST_F(TicketListTest, WithoutCachePathNothingIsWritten) {
  addTicket("20250101-000000-AAAA");
  // Without a cache path, refresh still lists; cached() stays empty and no cache folder is
  // created.
  List uncached(root_, std::nullopt);
  EXPECT_EQ(uncached.refresh(4).size(), 1u);
  EXPECT_TRUE(uncached.cached().empty());
  EXPECT_FALSE(fs::exists(cache_.parent_path()));

  // A cache that cannot be written leaves the list whole.
  std::ofstream(temp_.path() / "file") << "x";
  // The cache's parent is a regular file, so writing fails, yet refresh still returns the whole
  // list.
  List blocked(root_, temp_.path() / "file" / "cache.json");
  EXPECT_EQ(blocked.refresh(4).size(), 1u);
}

TEST(TicketListReadFixed, DoneFiles) {
  TestSupport::TemporaryFolder temp("kestrel-done");
  const fs::path done = temp.path() / "done.json";
  // A missing done.json means not fixed.
  EXPECT_FALSE(TicketIndexer::readFixed(done));
  const auto fixedOf = [&](const std::string& json) {
    std::ofstream(done, std::ios::trunc) << json;
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, done.c_str(), times, 0);
    // Writes the JSON, sets the file time, and returns the record. Every existing file gives a
    // record, so the result is dereferenced directly.
    return *TicketIndexer::readFixed(done);
  };
  const Date fileTime = Date::fromSecondsSince1970(1700000000);
  const Date at = Date::fromSecondsSince1970(1741064767);
  // at comes from an ISO date string, otherwise from the file time. A blank summary is dropped and
  // any other is kept untrimmed. Seconds are rounded half away from zero, so 12.5 gives 13 and
  // -2.5 gives -3. Values beyond range are capped at INT64_MAX, and wrong types are ignored. Text
  // that is not JSON, or not an object, still counts as done with the file time.
  const struct {
    std::string json;
    TicketFixed fixed;
  } cases[] = {
      {R"({"done":true,"summary":"  ","at":"2025-03-04T05:06:07Z"})", {at, std::nullopt, std::nullopt}},
      {R"({"summary":" Done ","seconds":12.5})", {fileTime, 13, " Done "}},
      {R"({"seconds":-2.5})", {fileTime, -3, std::nullopt}},
      {R"({"seconds":12})", {fileTime, 12, std::nullopt}},
      {R"({"seconds":"12"})", {fileTime, std::nullopt, std::nullopt}},
      {R"({"seconds":1e300})", {fileTime, INT64_MAX, std::nullopt}},
      {R"({"seconds":18446744073709551615})", {fileTime, INT64_MAX, std::nullopt}},
      {R"({"at":"tomorrow","summary":3})", {fileTime, std::nullopt, std::nullopt}},
      {"not json", {fileTime, std::nullopt, std::nullopt}},
      {"[1]", {fileTime, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(fixedOf(c.json), c.fixed) << c.json;

  // A link in place of done.json says the ticket is done, but what it points
  // at is never read; nor is a file beyond the bound.
  fs::remove(done);
  std::ofstream(temp.path() / "target.json") << R"({"summary":"from elsewhere"})";
  fs::create_symlink(temp.path() / "target.json", done);
  // The link gives a record with a time but no summary.
  const auto linked = TicketIndexer::readFixed(done);
  ASSERT_TRUE(linked);
  EXPECT_FALSE(linked->summary);
  EXPECT_TRUE(linked->at);
  fs::remove(done);
  std::ofstream(done) << R"({"summary":"big")" << std::string(TicketIndexer::maxDoneBytes, ' ') << "}";
  // A done.json larger than maxDoneBytes still counts as done, but its summary is not read.
  EXPECT_FALSE(TicketIndexer::readFixed(done)->summary);
}

}  // namespace
}  // namespace Kestrel::TicketIndexerListTests
