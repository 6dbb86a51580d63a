// The server's files on disk: everything it makes is its owner's alone, a
// data directory open to others is made private, and a signing key others
// can read stops the start with the way to fix it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "test_http_client.h"
#include "test_server.h"

namespace corvexa::server::testing {
namespace {

::mode_t modeOf(const std::filesystem::path& path) {
  // lstat reports on a symbolic link itself, not on its target. A failed call gives 07777, a mode
  // that fails each check made here, so a missing file can't pass as a private one.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

TEST(DataFiles, EveryFileAndFolderTheServerMakesIsPrivate) {
  TestServer server;
  HttpClient(server.port())
      .request("POST", "/dbconnections/signup",
               R"({"email":"files@example.com","password":"files password"})",
               {"Content-Type: application/json"});
  // Counting regular files keeps the loop from passing on an empty directory: the last check wants
  // at least one file, or two on SQLite.
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.dataDir())) {
    ::mode_t mode = modeOf(entry.path());
    // The mask 077 keeps the group and other bits, so 0600 and 0700 both give 0 while 0640 gives
    // 040.
    EXPECT_EQ(mode & 077, 0u) << entry.path() << " has mode " << std::oct << mode;
    if (entry.is_regular_file()) ++files;
  }
  EXPECT_EQ(modeOf(server.dataDir()), 0700u);
  if (!onPostgres()) {
    EXPECT_EQ(modeOf(server.dataDir() / "corvexa.db"), 0600u);
    // The write-ahead log exists while the database is open, so the loop above has covered it as
    // well.
    EXPECT_TRUE(std::filesystem::exists(server.dataDir() / "corvexa.db-wal"));
  }
  EXPECT_EQ(modeOf(server.dataDir() / "jwt.key"), 0600u);
  // The signing key, and on SQLite the database beside it.
  EXPECT_GE(files, onPostgres() ? 1 : 2);
}

TEST(DataFiles, ALooseDataDirectoryIsMadePrivateAtStart) {
  // The callback runs before the server starts, which lets it prepare the directory the start will
  // find.
  TestServer server(nullptr, nullptr, [](Settings& s) {
    // Creating tmp also creates the data directory above it. The modes are then set with chmod,
    // because those given at creation depend on the umask.
    std::filesystem::create_directories(std::filesystem::path(s.dataDir) / "tmp");
    ::chmod(s.dataDir.c_str(), 0755);
    ::chmod((std::filesystem::path(s.dataDir) / "tmp").c_str(), 0777);
  });
  EXPECT_EQ(modeOf(server.dataDir()), 0700u);
  EXPECT_EQ(modeOf(server.dataDir() / "tmp"), 0700u);
  EXPECT_EQ(HttpClient(server.port()).get("/").status, 200);
}

TEST(DataFiles, ASigningKeyOthersCanReadStopsTheStart) {
  // Declared outside the try block because the handler needs the path after the callback has gone.
  std::string keyFile;
  try {
    TestServer server(nullptr, nullptr, [&](Settings& s) {
      std::filesystem::create_directories(s.dataDir);
      keyFile = (std::filesystem::path(s.dataDir) / "jwt.key").string();
      // The temporary stream closes at the end of this statement, so the key is fully written
      // before its mode is loosened.
      std::ofstream(keyFile) << std::string(64, 'k') << "\n";
      ::chmod(keyFile.c_str(), 0644);
    });
    // Reached only if the constructor did not throw.
    ADD_FAILURE() << "the server started";
  } catch (const std::runtime_error& e) {
    std::string message = e.what();
    EXPECT_NE(message.find("can be read by other users (mode 0644)"), std::string::npos) << message;
    EXPECT_NE(message.find("chmod 600 '" + keyFile + "'"), std::string::npos) << message;
  }
}

TEST(DataFiles, BodiesACrashLeftAreRemovedAtStart) {
  std::filesystem::path shared;
  TestServer server(nullptr, nullptr, [&](Settings& s) {
    std::filesystem::path tmp = std::filesystem::path(s.dataDir) / "tmp";
    std::filesystem::create_directories(tmp);
    // In the server's own tmp folder the name decides: these two files are brand new and still go,
    // while notes.txt stays.
    std::ofstream(tmp / "body-AbCdEf012345") << "half a request";
    std::ofstream(tmp / "upload-a1B2c3") << "half an upload";
    std::ofstream(tmp / "notes.txt") << "not ours";
    // A files folder shared with other processes: their uploads in progress
    // are recent and stay; an old one is a leftover.
    shared = std::filesystem::path(s.dataDir).parent_path() / "shared-files";
    s.filesDir = shared.string();
    std::filesystem::create_directories(shared / ".incoming");
    std::ofstream(shared / ".incoming" / "upload-recent") << "in progress";
    std::ofstream(shared / ".incoming" / "upload-old") << "left over";
    // In the shared folder age decides. Both uploads are written at the same moment, so one is
    // dated back 48 hours to tell them apart.
    std::filesystem::last_write_time(
        shared / ".incoming" / "upload-old",
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  });
  EXPECT_FALSE(std::filesystem::exists(server.dataDir() / "tmp" / "body-AbCdEf012345"));
  EXPECT_FALSE(std::filesystem::exists(server.dataDir() / "tmp" / "upload-a1B2c3"));
  EXPECT_TRUE(std::filesystem::exists(server.dataDir() / "tmp" / "notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(shared / ".incoming" / "upload-recent"));
  EXPECT_FALSE(std::filesystem::exists(shared / ".incoming" / "upload-old"));
}

}  // namespace
}  // namespace corvexa::server::testing
