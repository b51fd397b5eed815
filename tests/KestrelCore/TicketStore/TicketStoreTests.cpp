#include "KestrelCore/TicketStore/TicketStore.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "KestrelProtocol/Support/Base64.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/UUID.hpp"
#include "TestSupport/FolderOpens.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::TicketStoreTests {
namespace {

namespace fs = std::filesystem;

class TicketStoreTest : public ::testing::Test {
 protected:
  TicketStore& store() {
    if (!store_) store_ = std::make_unique<TicketStore>(root_, TicketRenderer::make("QUIBO", "quibo"));
    return *store_;
  }

  static Ticket ticket(const std::string& id) { return Kestrel::TestSupport::sampleTicket(id, "Pay does nothing, mail me at dev@example.com"); }

  static std::string slurp(const fs::path& path) { return Files::read(path); }

  // Rewrites a file with new bytes of the same size and puts its old
  // modification time back, so only a re-read can see the change.
  static void rewriteKeepingStamp(const fs::path& path, const std::string& bytes) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  Kestrel::TestSupport::TemporaryFolder folder_{"kestrel-store"};
  const fs::path root_ = folder_.path() / "tickets";
  std::unique_ptr<TicketStore> store_;
};

TEST_F(TicketStoreTest, FolderNamesNeverLeaveTheRoot) {
  const struct {
    std::string id;
    std::string folder;
  } cases[] = {
      {"20250304-050607-K7QZ", "20250304-050607-K7QZ"},
      {"../x", "x"},
      {"latest", "invalid"},
      {"!!!", "invalid"},
      {"", "invalid"},
      {"LATEST", "LATEST"},
      {"a/../../b\xC3\xA9_c", "ab_c"},
      {std::string(70, 'q'), std::string(64, 'q')},
      {"../latest", "invalid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TicketStore::safeID(c.id), c.folder) << c.id;
    EXPECT_EQ(store().folder(c.id), root_ / c.folder);
  }
  EXPECT_EQ(TicketStore::folderName("a.b-c"), "ab-c");
  for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                               std::string_view("a/b"), std::string_view("a\0b", 3)}) {
    EXPECT_FALSE(store().file("x", bad).has_value());
  }
  EXPECT_EQ(store().file("x", "ticket.md"), root_ / "x" / "ticket.md");
}

TEST_F(TicketStoreTest, ListsNewestFirstWithoutLatestOrHiddenNames) {
  EXPECT_TRUE(store().list(10).empty());  // no root yet
  fs::create_directories(root_ / "20250101-000000-AAAA");
  fs::create_directories(root_ / "20250301-000000-BBBB");
  std::ofstream(root_ / ".DS_Store") << "x";
  fs::create_directory_symlink(root_ / "20250301-000000-BBBB", root_ / "latest");
  fs::create_directory_symlink(root_ / "20250101-000000-AAAA", root_ / ".latest-1234");
  EXPECT_EQ(store().list(10), (std::vector<std::string>{"20250301-000000-BBBB", "20250101-000000-AAAA"}));
  EXPECT_EQ(store().list(1), (std::vector<std::string>{"20250301-000000-BBBB"}));
  EXPECT_TRUE(store().list(0).empty());
  EXPECT_TRUE(store().list(-1).empty());
}

// A clock `by` ahead of the wall clock, so that the root's change time
// looks older than it is.
TicketStore::Clock clockAhead(std::chrono::milliseconds by) {
  return [by] {
    return Date::fromMicroseconds(Date::now().microsecondsSince1970 +
                                  std::chrono::duration_cast<std::chrono::microseconds>(by).count());
  };
}

// The listing window shrunk to `window`: the test waits that long, not the
// store's seconds, for a root to settle.
TicketStore::Clock windowOf(std::chrono::milliseconds window) { return clockAhead(TicketStore::listingSettle - window); }

TEST_F(TicketStoreTest, TheRootIsListedAgainOnlyWhenItChanged) {
  using namespace std::chrono_literals;
  const std::string older = "20250101-000000-AAAA", newer = "20250102-000000-BBBB";
  fs::create_directories(root_ / older);
  TicketStore reader(root_, TicketRenderer::make("QUIBO", "quibo"), windowOf(100ms));
  TicketStore writer(root_, TicketRenderer::make("QUIBO", "quibo"));
  Kestrel::TestSupport::FolderOpens opens;
  opens.watch(root_);
  std::this_thread::sleep_for(150ms);

  // The kernel merges an open with an unread one just like it, so each
  // call's opens are taken on their own.
  const auto listings = [](TicketStore& store, Kestrel::TestSupport::FolderOpens& seen, int calls) {
    std::size_t count = 0;
    for (int call = 0; call < calls; ++call) {
      EXPECT_FALSE(store.list(10).empty());
      count += seen.take().size();
    }
    return count;
  };
  EXPECT_EQ(reader.list(10), std::vector<std::string>{older});
  EXPECT_EQ(opens.take(), std::vector<fs::path>{root_});
  EXPECT_EQ(listings(reader, opens, 3), 0u) << "listed once for four calls";

  // Another program's save, a removal and a replaced root are each seen by
  // the very next call.
  writer.save(ticket(newer), true);
  opens.take();
  EXPECT_EQ(reader.list(10), (std::vector<std::string>{newer, older}));
  EXPECT_EQ(opens.take(), std::vector<fs::path>{root_});
  fs::remove_all(root_ / older);
  EXPECT_EQ(reader.list(10), std::vector<std::string>{newer});
  fs::rename(root_, folder_.path() / "old");
  fs::create_directories(root_ / older);
  EXPECT_EQ(reader.list(10), std::vector<std::string>{older});
  fs::remove_all(root_);
  EXPECT_TRUE(reader.list(10).empty());

  // A root changed within the window is listed anew by every call.
  fs::rename(folder_.path() / "old", root_);
  TicketStore early(root_, TicketRenderer::make("QUIBO", "quibo"), clockAhead(-std::chrono::hours(1)));
  Kestrel::TestSupport::FolderOpens earlyOpens;
  earlyOpens.watch(root_);
  EXPECT_EQ(early.list(1), std::vector<std::string>{newer});
  EXPECT_EQ(earlyOpens.take(), std::vector<fs::path>{root_});
  EXPECT_EQ(listings(early, earlyOpens, 3), 3u);
}

TEST_F(TicketStoreTest, AChangeWithinTheClocksTickIsNeverHidden) {
  // On a file system in memory, adding or removing an entry right after the
  // folder was looked at often leaves its change time as it was.
  const fs::path memory = "/dev/shm";
  if (!fs::is_directory(memory)) GTEST_SKIP() << "no file system in memory here";
  const fs::path root = memory / ("kestrel-store-" + std::to_string(::getpid()));
  const struct Removed {
    fs::path path;
    ~Removed() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removed{root};
  fs::create_directories(root / "20250101-000000-AAAA");
  TicketStore store(root, TicketRenderer::make("QUIBO", "quibo"));
  for (int i = 0; i < 400; ++i) {
    const bool added = i % 2 == 0;
    if (added) {
      std::ofstream(root / "20250102-000000-BBBB") << "x";
    } else {
      fs::remove(root / "20250102-000000-BBBB");
    }
    ASSERT_EQ(store.list(10).size(), added ? 2u : 1u) << "change " << i;
  }
}

TEST_F(TicketStoreTest, SavesRacingCallsAreSeenByTheNextCall) {
  using namespace std::chrono_literals;
  constexpr int count = 24;
  const auto idOf = [](int i) { return "20250101-0000" + std::to_string(10 + i) + "-AAAA"; };
  TicketStore reader(root_, TicketRenderer::make("QUIBO", "quibo"), windowOf(50ms));
  TicketStore writer(root_, TicketRenderer::make("QUIBO", "quibo"));
  std::atomic<int> saved{0};
  // Bursts of saves with pauses longer than the window between them, so that
  // calls meet settled listings as well as a root in the middle of a change.
  std::thread saving([&] {
    for (int i = 0; i < count; ++i) {
      writer.save(ticket(idOf(i)), true);
      saved.store(i + 1);
      if (i % 4 == 3) std::this_thread::sleep_for(70ms);
    }
  });
  int calls = 0;
  for (int done = 0; done < count; ++calls) {
    done = saved.load();
    const std::vector<std::string> listed = reader.list(100);
    const std::set<std::string> names(listed.begin(), listed.end());
    for (int i = 0; i < done; ++i) ASSERT_TRUE(names.contains(idOf(i))) << idOf(i) << " saved before call " << calls;
  }
  saving.join();
  EXPECT_EQ(reader.list(100).size(), static_cast<std::size_t>(count));
}

TEST_F(TicketStoreTest, SaveWritesTheFolderAndLoadReturnsTheStoredTicket) {
  Ticket t = ticket("20250304-050607-K7QZ");
  t.attachments.screenshot = ImageData{"image/PNG", 1, 1, Base64::encode("shot")};
  t.attachments.crop = ImageData{"image/png", 1, 1, Base64::encode("crop")};
  t.attachments.clean = ImageData{"image/png", 1, 1, "not base64!"};
  t.attachments.frames = {Frame{-200, ImageData{"image/jpeg", 1, 1, Base64::encode("f0")}},
                          Frame{-100, ImageData{"image/png", 1, 1, "@@@@"}}};
  t.attachments.clip = VideoData{};
  t.attachments.clip->base64 = Base64::encode("mp4 bytes");
  t.console = {LogLine{-5, LogLine::Level::error, std::nullopt, "failed"}};

  const fs::path folder = store().save(t, true);
  EXPECT_EQ(folder, root_ / "20250304-050607-K7QZ");
  EXPECT_EQ(slurp(folder / "screenshot.jpg"), "shot");  // the mime test is exact
  EXPECT_EQ(slurp(folder / "crop.png"), "crop");
  EXPECT_FALSE(fs::exists(folder / "clean.png"));
  EXPECT_EQ(slurp(folder / "frames" / "000.jpg"), "f0");
  EXPECT_FALSE(fs::exists(folder / "frames" / "001.png"));
  EXPECT_EQ(slurp(folder / "clip.mp4"), "mp4 bytes");
  EXPECT_EQ(slurp(folder / "console.log"), "[-5 ms] ERROR   failed\n");
  EXPECT_TRUE(fs::exists(folder / "network.har"));
  EXPECT_TRUE(fs::exists(folder / "timeline.json"));
  EXPECT_EQ(fs::read_symlink(root_ / "latest"), folder);
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".latest-"));
  }

  EXPECT_EQ(slurp(folder / "frames" / "index.json"),
            "[\n  {\n    \"file\" : \"000.jpg\",\n    \"index\" : 0,\n    \"t\" : -200\n  },\n"
            "  {\n    \"file\" : \"001.png\",\n    \"index\" : 1,\n    \"t\" : -100\n  }\n]");
  const auto frames = store().frameFiles(t.id);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].index, 1);
  EXPECT_EQ(frames[1].t, -100);
  EXPECT_EQ(frames[1].location, folder / "frames" / "001.png");

  const Ticket loaded = store().load(t.id);
  EXPECT_EQ(loaded.attachments, Attachments{});
  ASSERT_TRUE(loaded.enrichment.has_value());
  EXPECT_EQ(loaded.enrichment->folder, folder.string());
  EXPECT_EQ(loaded.note.text, "Pay does nothing, mail me at \u2039email\u203A");  // redacted before writing
  EXPECT_EQ(KestrelJSON::decoder().decode<Ticket>(slurp(folder / "ticket.json")), loaded);

  const std::string summary = store().summary(t.id);
  EXPECT_TRUE(summary.starts_with("\U0001F4CD QUIBO ticket 20250304-050607-K7QZ\n"));
  EXPECT_NE(summary.find("Files:    " + folder.string() + "/  "), std::string::npos);
  EXPECT_NE(summary.find("More:     call quibo_get_ticket"), std::string::npos);
  // Everything was renamed into place: no temporary files stay behind.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }

  const fs::path second = store().save(ticket("20250305-000000-ZZZZ"), false);
  EXPECT_EQ(fs::read_symlink(root_ / "latest"), second);
  EXPECT_FALSE(fs::exists(second / "frames"));
  EXPECT_EQ(store().summary("20250305-000000-ZZZZ").find("More:"), std::string::npos);
}

TEST_F(TicketStoreTest, TheRecentCacheIsKeyedByFolderAndStamp) {
  for (const char* id : {"A", "B", "C", "D", "E"}) store().save(ticket(id), true);
  const auto changedNote = [&](const std::string& id, const std::string& note) {
    const fs::path path = root_ / id / "ticket.json";
    std::string text = slurp(path);
    const std::size_t at = text.find("Pay does nothing");
    text.replace(at, 16, note);  // same length
    rewriteKeepingStamp(path, text);
  };

  EXPECT_EQ(store().load("A").note.text.substr(0, 16), "Pay does nothing");
  changedNote("A", "Tap does nothing");
  EXPECT_EQ(store().load("A").note.text.substr(0, 16), "Pay does nothing");  // a hit: not read again
  EXPECT_EQ(store().load("../A").note.text.substr(0, 16), "Pay does nothing");  // same folder, same entry

  // A hit does not reorder: after A B C D and a hit on A, E evicts A.
  store().load("B");
  store().load("C");
  store().load("D");
  store().load("A");
  store().load("E");
  EXPECT_EQ(store().load("A").note.text.substr(0, 16), "Tap does nothing");

  // A file whose size changed is read again.
  store().load("B");
  std::ofstream(root_ / "B" / "ticket.json", std::ios::app) << "\n";
  changedNote("B", "Tip does nothing");
  EXPECT_EQ(store().load("B").note.text.substr(0, 16), "Tip does nothing");

  // Saving forgets the cached ticket.
  store().load("C");
  Ticket c = ticket("C");
  c.note.text = "Saved again";
  store().save(c, true);
  EXPECT_EQ(store().load("C").note.text, "Saved again");

  // Another program's save of the same size within the clock's tick has the
  // same stamp, but is another file.
  TicketStore host(root_, TicketRenderer::make("QUIBO", "quibo"));
  for (const char* note : {"Saved first", "Saved twice", "Saved third"}) {
    struct stat before {};
    ASSERT_EQ(::stat((root_ / "C" / "ticket.json").c_str(), &before), 0);
    c.note.text = note;
    host.save(c, true);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "C" / "ticket.json").c_str(), times, 0), 0);
    EXPECT_EQ(store().load("C").note.text, note);
  }

  EXPECT_THROW(store().load("missing"), FileError);
  std::ofstream(root_ / "D" / "ticket.json", std::ios::trunc) << R"({"id":"D"})";
  EXPECT_THROW(store().load("D"), DecodingError);
}

TEST_F(TicketStoreTest, CachedTicketsAreSharedAndNeverChanged) {
  for (const char* id : {"A", "B", "C", "D", "E"}) store().save(ticket(id), true);
  const std::shared_ptr<const Ticket> first = store().loadShared("A");
  EXPECT_EQ(store().loadShared("A"), first);  // a hit hands out the cached ticket itself

  // A copy from `load` is the caller's own.
  Ticket copy = store().load("A");
  copy.note.text = "edited";
  EXPECT_EQ(store().loadShared("A")->note.text, first->note.text);

  // Another program saves the ticket again: the next load decodes the new
  // file, and a reader still holding the old ticket keeps it whole.
  TicketStore host(root_, TicketRenderer::make("QUIBO", "quibo"));
  Ticket again = ticket("A");
  again.note.text = "Saved by the host";
  host.save(again, true);
  const std::shared_ptr<const Ticket> second = store().loadShared("A");
  EXPECT_NE(second, first);
  EXPECT_EQ(second->note.text, "Saved by the host");
  EXPECT_EQ(first->note.text.substr(0, 16), "Pay does nothing");

  // An evicted ticket outlives the cache in the hands of its readers.
  for (const char* id : {"B", "C", "D", "E"}) store().loadShared(id);
  EXPECT_NE(store().loadShared("A"), second);
  EXPECT_EQ(*store().loadShared("A"), *second);
  EXPECT_EQ(second->id, "A");
}

TEST_F(TicketStoreTest, DoneMarksAndFixDurations) {
  store().save(ticket("T"), true);
  EXPECT_FALSE(store().isDone("T"));
  store().markDone("T", "fixed a/b in Cart.swift", *Date::parseISO8601("2025-03-04T05:06:07.900Z"));
  EXPECT_TRUE(store().isDone("T"));
  EXPECT_EQ(slurp(root_ / "T" / "done.json"),
            R"({"at":"2025-03-04T05:06:07Z","done":true,"summary":"fixed a\/b in Cart.swift"})");
  EXPECT_EQ(nlohmann::json::parse(slurp(root_ / "T" / "done.json"))["summary"], "fixed a/b in Cart.swift");
  store().markDone("T", std::nullopt);
  EXPECT_EQ(nlohmann::json::parse(slurp(root_ / "T" / "done.json"))["summary"], "");
  EXPECT_THROW(store().markDone("nowhere", std::nullopt), FileError);
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));

  const struct {
    double seconds;
    std::int64_t written;
  } durations[] = {{0.4, 1}, {1.5, 2}, {61.2, 61}, {-3, 1}, {2.5, 3}};
  for (const auto& d : durations) {
    store().markDone("T", std::nullopt);
    store().recordFixDuration("T", d.seconds);
    EXPECT_EQ(nlohmann::json::parse(slurp(root_ / "T" / "done.json"))["seconds"], d.written) << d.seconds;
    store().recordFixDuration("T", 500);  // never replaced
    EXPECT_EQ(nlohmann::json::parse(slurp(root_ / "T" / "done.json"))["seconds"], d.written);
  }
  store().recordFixDuration("nowhere", 5);
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  std::ofstream(root_ / "T" / "done.json", std::ios::trunc) << "[1]";
  store().recordFixDuration("T", 5);
  EXPECT_EQ(slurp(root_ / "T" / "done.json"), "[1]");
}

TEST_F(TicketStoreTest, RecordDeliveryWritesOnlyWhatChanged) {
  store().save(ticket("T"), true);
  store().recordDelivery("T", "Claude Code");
  EXPECT_EQ(store().load("T").enrichment->deliveredTo, "Claude Code");
  const std::string before = slurp(root_ / "T" / "ticket.json");
  struct stat first {};
  ::stat((root_ / "T" / "ticket.json").c_str(), &first);
  store().recordDelivery("T", "Claude Code");
  struct stat second {};
  ::stat((root_ / "T" / "ticket.json").c_str(), &second);
  EXPECT_EQ(first.st_ino, second.st_ino);  // not rewritten
  EXPECT_EQ(slurp(root_ / "T" / "ticket.json"), before);
  store().recordDelivery("T", "Codex");
  EXPECT_EQ(store().load("T").enrichment->deliveredTo, "Codex");
  store().recordDelivery("missing", "Codex");
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(TicketStoreTest, FailuresReportTheErrorAndLeaveGoodFilesWhole) {
  // A root that is a file: nothing can be created under it.
  std::ofstream(root_) << "not a folder";
  EXPECT_THROW(store().save(ticket("T"), true), FileError);
  fs::remove(root_);

  // A later save of A that fails part-way (a number JSON cannot hold) leaves
  // the folder as it was, every file of it, and `latest` where it was.
  Ticket first = ticket("A");
  first.attachments.frames = {Frame{0, ImageData{"image/png", 1, 1, Base64::encode("old frame")}}};
  store().save(first, true);
  store().save(ticket("B"), true);
  const auto contents = [&](const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).string()] = slurp(entry.path());
    }
    return files;
  };
  const auto before = contents(root_ / "A");
  Ticket changed = ticket("A");
  changed.note.text = "changed";
  changed.device.scale = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(store().save(changed, true), EncodingError);
  EXPECT_EQ(contents(root_ / "A"), before);
  EXPECT_EQ(fs::read_symlink(root_ / "latest"), root_ / "B");
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".staging-")) << entry.path();
  }

  EXPECT_THROW(store().summary("missing"), FileError);
  std::ofstream(root_ / "B" / "ticket.md", std::ios::trunc) << "bad \xFF byte";
  EXPECT_THROW(store().summary("B"), FileError);
}

TEST_F(TicketStoreTest, FrameIndexEntriesMustNamePlainFiles) {
  fs::create_directories(root_ / "T" / "frames");
  const auto index = [&](const std::string& json) {
    std::ofstream(root_ / "T" / "frames" / "index.json", std::ios::trunc) << json;
    return store().frameFiles("T");
  };
  const auto frames = index(
      R"([{"index":0,"t":-5,"file":"000.png"},{"index":1,"t":0,"file":"../../../etc/passwd"},)"
      R"({"index":2,"t":0,"file":"/etc/passwd"},{"index":3,"t":0,"file":".."},{"index":4,"t":1.5,"file":"004.png"},)"
      R"({"index":5,"file":"005.png"},{"index":6,"t":7,"file":"006.jpg","extra":true},)"
      // A number the parser refuses costs its own entry only.
      R"({"index":7,"t":1e400,"file":"007.png"},{"index":8,"t":-8,"file":"a \"]}[,\\.png"}])");
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].location, root_ / "T" / "frames" / "000.png");
  EXPECT_EQ(frames[1].index, 6);
  EXPECT_EQ(frames[2].location, root_ / "T" / "frames" / "a \"]}[,\\.png");
  EXPECT_EQ(index(" [ ] ").size(), 0u);
  // Not one array of objects: no index at all.
  for (const char* broken : {"[", "[{\"index\":0,\"t\":0,\"file\":\"a.png\"}", "[{\"index\":0,\"t\":0,\"file\":\"a.png\"},]",
                             "[{\"index\":0,\"t\":0,\"file\":\"a.png\"}] []", "[{\"index\":0,\"t\":0,\"file\":\"a.png\"}}",
                             "[,{\"index\":0,\"t\":0,\"file\":\"a.png\"}]", "[\"{\"]"}) {
    EXPECT_TRUE(index(broken).empty()) << broken;
  }
  EXPECT_TRUE(index(R"({"index":0})").empty());
  EXPECT_TRUE(index(R"([{"index":0,"t":0,"file":"a.png"}, 3])").empty());
  EXPECT_TRUE(index("not json").empty());
  EXPECT_TRUE(store().frameFiles("missing").empty());
}

TEST_F(TicketStoreTest, AReSaveReplacesTheWholeFolderAndKeepsWhatOthersWrote) {
  Ticket first = ticket("T");
  first.attachments.screenshot = ImageData{"image/png", 1, 1, Base64::encode("shot")};
  for (int i = 0; i < 3; ++i) {
    first.attachments.frames.push_back(Frame{i * 10, ImageData{"image/png", 1, 1, Base64::encode("old")}});
  }
  first.attachments.clip = VideoData{};
  first.attachments.clip->base64 = Base64::encode("old clip");
  store().save(first, true);
  store().markDone("T", "fixed");
  const std::string done = slurp(root_ / "T" / "done.json");
  std::ofstream(root_ / "T" / "notes.txt") << "mine";
  fs::create_directories(root_ / "T" / "extra");
  std::ofstream(root_ / "T" / "extra" / "kept") << "also mine";
  // A folder under a name the save writes as a file is still the user's.
  fs::create_directories(root_ / "T" / "crop.png");

  Ticket second = ticket("T");
  second.note.text = "second";
  second.attachments.frames = {Frame{5, ImageData{"image/jpeg", 1, 1, Base64::encode("new")}}};
  store().save(second, true);

  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "T")) {
    names.insert(entry.path().lexically_relative(root_ / "T").string());
  }
  // Wholly the second version: no picture, clip or frame of the first stays.
  EXPECT_EQ(names, (std::set<std::string>{"console.log", "crop.png", "done.json", "extra", "extra/kept", "frames",
                                          "frames/000.jpg", "frames/index.json", "network.har", "notes.txt",
                                          "ticket.json", "ticket.md", "timeline.json"}));
  EXPECT_EQ(slurp(root_ / "T" / "done.json"), done);
  EXPECT_EQ(slurp(root_ / "T" / "notes.txt"), "mine");
  EXPECT_EQ(slurp(root_ / "T" / "extra" / "kept"), "also mine");
  EXPECT_EQ(store().load("T").note.text, "second");
  EXPECT_NE(store().summary("T").find("second"), std::string::npos);
  EXPECT_TRUE(store().isDone("T"));
  ASSERT_EQ(store().frameFiles("T").size(), 1u);
  EXPECT_EQ(store().readFile(store().frameFiles("T")[0].location), "new");

  // Only the ticket folders, `latest` and the store's lock stay in the root.
  std::set<std::string> rootNames;
  for (const auto& entry : fs::directory_iterator(root_)) rootNames.insert(entry.path().filename().string());
  EXPECT_EQ(rootNames, (std::set<std::string>{".tickets.lock", "T", "latest"}));
  EXPECT_EQ(store().list(10), std::vector<std::string>{"T"});
}

// The store's clock stopped at one moment, and entries dated against it.
class LeftoverTest : public TicketStoreTest {
 protected:
  static constexpr double old = TicketStore::leftoverSeconds + 1;
  static constexpr double young = TicketStore::leftoverSeconds - 1;

  TicketStore& stopped() {
    if (!stopped_) {
      stopped_ = std::make_unique<TicketStore>(root_, TicketRenderer::make("QUIBO", "quibo"), [this] { return now_; });
    }
    return *stopped_;
  }
  // The entry, and all inside it, last modified `seconds` before the clock.
  void date(const fs::path& path, double seconds) const {
    if (fs::is_directory(fs::symlink_status(path))) {
      for (const auto& entry : fs::directory_iterator(path)) date(entry.path(), seconds);
    }
    dateOnly(path, seconds);
  }
  // The entry alone (a link itself, not what it names).
  void dateOnly(const fs::path& path, double seconds) const {
    const std::int64_t at = now_.microsecondsSince1970 - static_cast<std::int64_t>(seconds * 1e6);
    const timespec times[2] = {{at / 1000000, (at % 1000000) * 1000}, {at / 1000000, (at % 1000000) * 1000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  // A staging folder as a save that died leaves it.
  void staging(const fs::path& path, double seconds) const {
    fs::create_directories(path / "frames");
    std::ofstream(path / "frames" / "000.png") << "frame";
    std::ofstream(path / "ticket.json") << "{}";
    date(path, seconds);
  }

  const Date now_ = Date::now();
  std::unique_ptr<TicketStore> stopped_;
};

enum class Kind { file, folder, link };

// Names that look like the store's leftovers and are not: each prefix and
// the temporary mark followed by anything but a UUID as the store writes
// one, or a UUID not alone after its mark.
std::vector<std::string> lookAlikeNames() {
  const std::string uuid = UUID::random();
  std::string lower = uuid;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string version1 = uuid;
  version1[14] = '1';
  return {".staging-plan.txt",      ".latest-release-notes.md",  ".notes.tmp-1",
          ".staging-" + lower,      ".latest-" + version1,       ".notes.tmp-" + lower,
          ".staging-" + uuid + "x", ".latest-" + uuid.substr(1), ".done.json.tmp-" + uuid.substr(0, 35),
          "notes.tmp-" + uuid,      ".tmp-" + uuid,              "..tmp-" + uuid,
          ".T.aside-" + lower,      ".no.tes.aside-" + uuid,     ".aside-" + uuid};
}

TEST_F(LeftoverTest, OnlyTheStoresOwnOldLeftoversGo) {
  const struct {
    const char* name;
    std::function<void(TicketStore&)> run;
    bool root, ticket, other;  // where it removes what is ours and old
  } runs[] = {
      {"done mark", [](TicketStore& store) { store.markDone("T", "again"); }, false, true, false},
      {"fix duration", [](TicketStore& store) { store.recordFixDuration("T", 3); }, false, true, false},
      {"delivery", [](TicketStore& store) { store.recordDelivery("T", "Codex"); }, false, true, false},
      {"save", [](TicketStore& store) { store.save(ticket("T"), true); }, true, true, false},
      {"pass", [](TicketStore& store) { store.removeLeftovers(); }, true, true, true},
      {"pass stopped at once", [](TicketStore& store) { store.removeLeftovers([] { return false; }); }, true, false,
       false},
  };
  for (const auto& run : runs) {
    for (const Kind kind : {Kind::file, Kind::folder, Kind::link}) {
      for (const double age : {old, young}) {
        SCOPED_TRACE(std::string(run.name) + ", kind " + std::to_string(static_cast<int>(kind)) +
                     (age == old ? ", old" : ", young"));
        fs::remove_all(root_);
        stopped().save(ticket("T"), true);
        stopped().save(ticket("Other"), true);
        stopped().markDone("T", std::nullopt);

        // The user's entries: look-alike names, and our own names on a kind
        // of entry we never make there.
        std::vector<fs::path> users;
        for (const fs::path& place : {root_, root_ / "T"}) {
          for (const std::string& name : lookAlikeNames()) users.push_back(place / name);
          const bool inRoot = place == root_;
          if (!inRoot || kind != Kind::folder) users.push_back(place / (".staging-" + UUID::random()));
          if (!inRoot || kind != Kind::link) users.push_back(place / (".latest-" + UUID::random()));
          if (kind != Kind::file) users.push_back(place / Files::temporaryName("done.json"));
          if (!inRoot || kind != Kind::folder) users.push_back(place / (".T.aside-" + UUID::random()));
        }
        for (const fs::path& path : users) {
          if (kind == Kind::file) std::ofstream(path) << "mine";
          if (kind == Kind::folder) fs::create_directories(path), std::ofstream(path / "inside") << "mine";
          if (kind == Kind::link) fs::create_directory_symlink(root_ / "Other", path);
          date(path, age);
        }

        // Ours: what writes that died left, old, and what writes under way
        // are making, young.
        const fs::path oldOnes[] = {root_ / (".staging-" + UUID::random()), root_ / (".latest-" + UUID::random()),
                                    root_ / Files::temporaryName("ticket-list.json"),
                                    root_ / "T" / Files::temporaryName("done.json"),
                                    root_ / "Other" / Files::temporaryName("ticket.json")};
        const fs::path youngOnes[] = {root_ / (".staging-" + UUID::random()), root_ / (".latest-" + UUID::random()),
                                      root_ / "T" / Files::temporaryName("ticket.json")};
        const auto make = [&](const fs::path& path, double seconds) {
          const std::string name = path.filename().string();
          if (name.starts_with(".staging-")) return staging(path, seconds);
          if (name.starts_with(".latest-")) {
            fs::create_directory_symlink(root_ / "T", path);
          } else {
            std::ofstream(path) << "being written";
          }
          date(path, seconds);
        };
        for (const fs::path& path : oldOnes) make(path, old);
        for (const fs::path& path : youngOnes) make(path, young);

        run.run(stopped());

        for (const fs::path& path : users) {
          const fs::file_status status = fs::symlink_status(path);
          EXPECT_TRUE(kind == Kind::link ? fs::is_symlink(status) : fs::exists(status)) << path;
          if (kind != Kind::link) {
            EXPECT_EQ(Files::readRegular(kind == Kind::file ? path : path / "inside", 64, false), "mine") << path;
          }
        }
        for (const fs::path& path : oldOnes) {
          const fs::path place = path.parent_path();
          const bool swept = place == root_ ? run.root : place == root_ / "T" ? run.ticket : run.other;
          EXPECT_NE(fs::exists(fs::symlink_status(path)), swept) << path;
        }
        for (const fs::path& path : youngOnes) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
        // A save takes the young temporary into the new folder whole.
        EXPECT_EQ(Files::readRegular(youngOnes[2], 64, false), "being written");
        EXPECT_EQ(stopped().load("T").id, "T");
      }
    }
  }
}

TEST_F(LeftoverTest, AStagingFolderIsOldOnlyWhenAllInsideIs) {
  const fs::path folder = root_ / (".staging-" + UUID::random());
  stopped().save(ticket("T"), true);
  // A save still running in another program: one file in it is young, the
  // folder's own time says nothing of that.
  for (const char* inside : {"ticket.json", "frames/000.png", "frames"}) {
    SCOPED_TRACE(inside);
    fs::remove_all(folder);
    staging(folder, old);
    std::ofstream(folder / "clip.mp4") << "being appended";
    dateOnly(folder / "clip.mp4", old);
    dateOnly(folder / inside, young);
    dateOnly(folder / "frames", inside == std::string_view("frames") ? young : old);
    dateOnly(folder, old);
    stopped().removeLeftovers();
    EXPECT_TRUE(fs::exists(folder / inside));
    stopped().save(ticket("U"), true);
    EXPECT_TRUE(fs::exists(folder / inside));
    EXPECT_EQ(slurp(folder / "clip.mp4"), "being appended");
  }
  date(folder, old);
  stopped().removeLeftovers();
  EXPECT_FALSE(fs::exists(folder));

  // One that an older save died in before carrying the user's folder and
  // file over: the save's own files go, the user's go back into the ticket
  // folder its stored ticket names, or stay where no ticket is named.
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "its ticket named" : "no ticket named");
    staging(folder, old);
    if (named) fs::copy_file(root_ / "T" / "ticket.json", folder / "ticket.json", fs::copy_options::overwrite_existing);
    fs::create_directories(folder / "extra");
    std::ofstream(folder / "extra" / "kept") << "mine";
    std::ofstream(folder / "notes.txt") << "also mine";
    date(folder, old);
    stopped().removeLeftovers();
    const fs::path kept = named ? root_ / "T" : folder;
    EXPECT_EQ(slurp(kept / "extra" / "kept"), "mine");
    EXPECT_EQ(slurp(kept / "notes.txt"), "also mine");
    EXPECT_FALSE(fs::exists(folder / "ticket.json"));
    EXPECT_FALSE(fs::exists(folder / "frames"));
    EXPECT_EQ(fs::exists(folder), !named);
    fs::remove_all(folder);
  }

  // Dated through at most leftoverWalkLimit entries: one more, and it stays.
  staging(folder, old);
  fs::remove(folder / "ticket.json");
  for (std::size_t i = 1; i < TicketStore::leftoverWalkLimit; ++i) {
    std::ofstream(folder / "frames" / (std::to_string(i) + ".png")) << "frame";
  }
  date(folder, old);  // 1 folder and leftoverWalkLimit files inside
  stopped().removeLeftovers();
  EXPECT_TRUE(fs::exists(folder));
  fs::remove(folder / "frames" / "1.png");
  date(folder, old);
  stopped().removeLeftovers();
  EXPECT_FALSE(fs::exists(folder));
}

// Where a file system cannot swap two folders, a save moves the previous
// version aside before the new one takes its name. Older saves could leave
// more than one such folder, each dying after its first rename.
TEST_F(LeftoverTest, APreviousVersionSetAsideByASaveThatDiedGoesBack) {
  stopped().save(ticket("T"), true);
  stopped().markDone("T", "fixed");
  const std::string done = slurp(root_ / "T" / "done.json");
  std::ofstream(root_ / "T" / "notes.txt") << "mine";
  fs::create_directories(root_ / "T" / "attach");
  std::ofstream(root_ / "T" / "attach" / "kept") << "also mine";
  // Killed after its second rename, with only the files carried: the older
  // version aside still holds the user's folder and second names of the
  // files. Then a later save killed between its two renames: no T, and the
  // newer version aside.
  const fs::path older = root_ / (".T.aside-" + UUID::random());
  fs::copy(root_ / "T", folder_.path() / "first", fs::copy_options::recursive);
  Ticket second = ticket("T");
  second.note.text = "second";
  stopped().save(second, true);
  fs::rename(folder_.path() / "first", older);
  fs::remove_all(root_ / "T" / "attach");
  for (const char* file : {"done.json", "notes.txt"}) {
    fs::remove(older / file);
    fs::create_hard_link(root_ / "T" / file, older / file);
  }
  const fs::path newer = root_ / (".T.aside-" + UUID::random());
  fs::rename(root_ / "T", newer);
  date(older / "ticket.json", old + 10);
  staging(root_ / (".staging-" + UUID::random()), old);

  stopped().removeLeftovers();
  EXPECT_EQ(stopped().load("T").note.text, "second");
  EXPECT_EQ(slurp(root_ / "T" / "done.json"), done);
  EXPECT_EQ(slurp(root_ / "T" / "notes.txt"), "mine");
  EXPECT_EQ(slurp(root_ / "T" / "attach" / "kept"), "also mine");
  EXPECT_FALSE(fs::exists(older));
  EXPECT_FALSE(fs::exists(newer));
  EXPECT_EQ(stopped().list(10), std::vector<std::string>{"T"});

  // Killed once T was in place: what the user had moves back at once,
  // however young. A name taken in T meanwhile keeps the other entry aside.
  const fs::path aside = root_ / (".T.aside-" + UUID::random());
  fs::create_directories(aside / "attach");
  fs::rename(root_ / "T" / "notes.txt", aside / "notes.txt");
  fs::rename(root_ / "T" / "attach" / "kept", aside / "attach" / "kept");
  std::ofstream(aside / "ticket.json") << "{}";
  std::ofstream(aside / "console.log") << "old";
  stopped().save(second, true);
  EXPECT_EQ(slurp(root_ / "T" / "notes.txt"), "mine");
  EXPECT_EQ(slurp(aside / "attach" / "kept"), "also mine");
  EXPECT_FALSE(fs::exists(aside / "ticket.json"));
  EXPECT_FALSE(fs::exists(aside / "console.log"));
  fs::remove(root_ / "T" / "attach");
  stopped().removeLeftovers();
  EXPECT_EQ(slurp(root_ / "T" / "attach" / "kept"), "also mine");
  EXPECT_FALSE(fs::exists(aside));

  // A ticket the user removed is not brought back by what was left of it.
  const fs::path remains = root_ / (".T.aside-" + UUID::random());
  fs::create_directories(remains);
  std::ofstream(remains / "notes.txt") << "mine";
  fs::remove_all(root_ / "T");
  stopped().removeLeftovers();
  EXPECT_FALSE(fs::exists(root_ / "T"));
  EXPECT_EQ(slurp(remains / "notes.txt"), "mine");
}

// A lock file no program can lock (a link, a folder) stops every change
// the store would make: what it cannot do locked it does not do at all.
TEST_F(LeftoverTest, WithoutTheStoresLockNothingChanges) {
  const fs::path outside = folder_.path() / "outside";
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a folder");
    fs::remove_all(root_);
    std::ofstream(outside) << "not ours";
    stopped().save(ticket("T"), true);
    stopped().save(ticket("U"), true);
    const fs::path aside = root_ / (".U.aside-" + UUID::random());
    fs::rename(root_ / "U", aside);
    const fs::path temporary = root_ / "T" / Files::temporaryName("done.json");
    std::ofstream(temporary) << "died";
    date(temporary, old);
    fs::remove(root_ / ".tickets.lock");
    if (link) {
      fs::create_symlink(outside, root_ / ".tickets.lock");
    } else {
      fs::create_directory(root_ / ".tickets.lock");
    }
    const std::string before = slurp(root_ / "T" / "ticket.json");

    Ticket second = ticket("T");
    second.note.text = "second";
    try {
      stopped().save(second, true);
      ADD_FAILURE() << "saved unlocked";
    } catch (const FileError& error) {
      EXPECT_NE(std::string(error.what()).find(".tickets.lock"), std::string::npos) << error.what();
    }
    EXPECT_THROW(stopped().markDone("T", "fixed"), FileError);
    stopped().recordDelivery("T", "Codex");
    stopped().removeLeftovers();

    EXPECT_EQ(slurp(root_ / "T" / "ticket.json"), before);
    EXPECT_FALSE(fs::exists(root_ / "T" / "done.json"));
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(aside));
    EXPECT_FALSE(fs::exists(root_ / "U"));
    EXPECT_EQ(slurp(outside), "not ours");
  }
}

// A pass over a folder with nothing to tidy leaves it as it was, the lock
// file unmade: a change to the root would have every reader list it again.
// What it does find goes under the lock.
TEST_F(LeftoverTest, APassLocksOnlyWhereItChangesSomething) {
  for (const char* id : {"T", "U", "V"}) stopped().save(ticket(id), true);
  // Writes under way, too young to go, and the user's own entries.
  const fs::path underWay[] = {root_ / "T" / Files::temporaryName("done.json"),
                               root_ / (".latest-" + UUID::random()), root_ / (".staging-" + UUID::random())};
  std::ofstream(underWay[0]) << "being written";
  fs::create_directory_symlink(root_ / "T", underWay[1]);
  staging(underWay[2], young);
  std::ofstream(root_ / "notes.txt") << "mine";
  for (const fs::path& path : underWay) date(path, young);
  fs::remove(root_ / ".tickets.lock");  // as in a folder a copy filled

  const auto names = [&] {
    std::set<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) all.insert(entry.path().string());
    return all;
  };
  // Change and modification times of the root and its ticket folders: any
  // entry made, removed or renamed there moves them.
  const auto times = [&] {
    std::vector<std::int64_t> all;
    for (const fs::path& path : {root_, root_ / "T", root_ / "U", root_ / "V"}) {
      struct stat info {};
      EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
      for (const timespec& t : {info.st_ctim, info.st_mtim}) all.push_back(t.tv_sec * 1'000'000'000 + t.tv_nsec);
    }
    return all;
  };
  const std::set<std::string> namesBefore = names();
  const std::vector<std::int64_t> timesBefore = times();
  stopped().removeLeftovers();
  EXPECT_EQ(names(), namesBefore);
  EXPECT_EQ(times(), timesBefore);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / ".tickets.lock")));

  // An old temporary in a ticket folder, or an old `latest` link in the
  // root, waits for a save in another program that holds the lock.
  for (const bool inTicket : {true, false}) {
    SCOPED_TRACE(inTicket ? "a temporary in a ticket folder" : "a link in the root");
    const fs::path died = inTicket ? root_ / "U" / Files::temporaryName("ticket.json")
                                   : root_ / (".latest-" + UUID::random());
    if (inTicket) {
      std::ofstream(died) << "died";
    } else {
      fs::create_directory_symlink(root_ / "U", died);
    }
    dateOnly(died, old);
    std::optional<Files::FolderLock> save;
    save.emplace(Files::Folder::open(root_), ".tickets.lock", true);
    ASSERT_TRUE(save->held());
    std::thread pass([&] { stopped().removeLeftovers(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::exists(fs::symlink_status(died))) << "removed unlocked";
    save.reset();
    pass.join();
    EXPECT_FALSE(fs::exists(fs::symlink_status(died)));
  }
  for (const fs::path& path : underWay) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
  EXPECT_EQ(slurp(root_ / "notes.txt"), "mine");
}

TEST_F(TicketStoreTest, HostileEntriesAreRefusedWithoutReadingOutside) {
  const fs::path outside = folder_.path() / "outside";
  fs::create_directories(outside / "frames");
  std::ofstream(outside / "frames" / "index.json") << R"([{"index":0,"t":0,"file":"000.png"}])";
  std::ofstream(outside / "secret.txt") << "root:x:0:0";
  TicketStore elsewhere(outside.parent_path() / "other", TicketRenderer::make("QUIBO", "quibo"));
  elsewhere.save(ticket("F"), true);
  const fs::path foreign = outside.parent_path() / "other" / "F";
  fs::copy_file(foreign / "ticket.json", outside / "ticket.json");
  fs::copy_file(foreign / "ticket.md", outside / "ticket.md");
  const std::string foreignTicket = slurp(outside / "ticket.json");

  store().save(ticket("Good"), true);
  const auto make = [&](const std::string& id) {
    store().save(ticket(id), true);
    return root_ / id;
  };
  const struct {
    const char* id;
    std::function<void(const fs::path&)> harm;
    bool loads, summarises, hasFrames;
  } cases[] = {
      {"LinkOut", [&](const fs::path& t) { fs::remove(t / "ticket.json"); fs::create_symlink(outside / "ticket.json", t / "ticket.json"); }, false, true, false},
      {"LinkIn", [&](const fs::path& t) { fs::remove(t / "ticket.json"); fs::create_symlink(root_ / "Good" / "ticket.json", t / "ticket.json"); }, false, true, false},
      {"Summary", [&](const fs::path& t) { fs::remove(t / "ticket.md"); fs::create_symlink(outside / "secret.txt", t / "ticket.md"); }, true, false, false},
      {"Index", [&](const fs::path& t) { fs::create_directory(t / "frames"); fs::create_symlink(outside / "frames" / "index.json", t / "frames" / "index.json"); }, true, true, false},
      {"Frames", [&](const fs::path& t) { fs::create_directory_symlink(outside / "frames", t / "frames"); }, true, true, false},
      {"Folder", [&](const fs::path& t) { fs::remove_all(t); fs::create_directory_symlink(outside, t); }, false, false, false},
      {"FIFO", [&](const fs::path& t) { fs::remove(t / "ticket.json"); ASSERT_EQ(::mkfifo((t / "ticket.json").c_str(), 0644), 0); }, false, true, false},
      {"Zero", [&](const fs::path& t) { fs::remove(t / "ticket.json"); fs::create_symlink("/dev/zero", t / "ticket.json"); }, false, true, false},
      {"Huge", [&](const fs::path& t) { fs::resize_file(t / "ticket.json", TicketStore::maxTicketBytes + 1); }, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    c.harm(make(c.id));
    const auto started = std::chrono::steady_clock::now();
    if (c.loads) {
      EXPECT_EQ(store().load(c.id).id, c.id);
    } else {
      EXPECT_THROW(store().load(c.id), FileError);
      EXPECT_FALSE(store().ticketStamp(c.id).has_value());
    }
    if (c.summarises) {
      EXPECT_NE(store().summary(c.id).find(c.id), std::string::npos);
    } else {
      EXPECT_THROW(store().summary(c.id), FileError);
    }
    EXPECT_TRUE(store().frameFiles(c.id).empty());
    EXPECT_THROW(store().readFile(store().folder(c.id) / "frames" / "index.json"), FileError);
    // Nothing is written through a link: the delivery and the done mark
    // either land in the real folder or nowhere.
    store().recordDelivery(c.id, "Codex");
    if (std::string(c.id) == "Folder") {
      EXPECT_THROW(store().markDone(c.id, "x"), FileError);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  }
  // The foreign files are as they were, and the linked names are links still.
  EXPECT_EQ(slurp(outside / "ticket.json"), foreignTicket);
  EXPECT_FALSE(fs::exists(outside / "done.json"));
  EXPECT_TRUE(fs::is_symlink(root_ / "LinkOut" / "ticket.json"));
  EXPECT_TRUE(fs::is_symlink(root_ / "Folder"));
  EXPECT_FALSE(store().isDone("Folder"));
  // `list` counts any entry, the linked folder too.
  EXPECT_EQ(store().list(20).size(), 10u);
  // Files outside the root or named through `latest` are not ticket files.
  for (const fs::path& path : {outside / "secret.txt", root_ / ".." / "outside" / "secret.txt",
                               root_ / "latest" / "ticket.md", root_ / "Good"}) {
    EXPECT_THROW(store().readFile(path), FileError) << path;
  }
  EXPECT_EQ(store().readFile(root_ / "Good" / "console.log"), "");
}

}  // namespace
}  // namespace Kestrel::TicketStoreTests
