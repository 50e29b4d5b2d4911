/*
 * Checks that a lock slot in a file excludes a second holder, within one process and across two,
 * and that a lock ends with its release or its process. The fixture maps C: to the temporary
 * folder and starts in its pg subfolder, so bare lock names resolve to C:\PG.
 */
#include "platform/file_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/dos_files.h"
#include "tests/platform/temp_tree.h"

namespace platform_test {
namespace {

class FileLockTest : public TempTree {
 protected:
  void SetUp() override {
    // The base must run first, since it creates the folder that path() builds on. Variable and
    // working directory are set before init_platform, which takes the start position from them.
    TempTree::SetUp();
    make_dir("pg");
    setenv("DOS_DRIVES", ("C=" + path("")).c_str(), 1);
    fs::current_path(path("pg"));
    dos::init_platform();
  }
};

TEST_F(FileLockTest, SecondHolderOfASlotWaitsOutItsTimeoutAndFails) {
  // Two objects in one process must conflict, so a lock owned by the process as a whole would not
  // do.
  dos::FileLock first, second;
  ASSERT_TRUE(first.acquire("YAPPLBL.LCK", dos::LockSlot::Writer, 0));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(second.acquire("YAPPLBL.LCK", dos::LockSlot::Writer, 120));
  // Asks for 100 of the 120 ms, leaving slack for timer granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_FALSE(second.held());
  first.release();
  EXPECT_TRUE(second.acquire("YAPPLBL.LCK", dos::LockSlot::Writer, 0));
}

TEST_F(FileLockTest, SlotsAreIndependentAndTheFileStays) {
  dos::FileLock rebuild, writer;
  // The full path names the same file as the bare name below, so the slots alone keep the two
  // locks apart.
  ASSERT_TRUE(rebuild.acquire("C:\\PG\\YAPPLBL.LCK", dos::LockSlot::Rebuild, 0));
  EXPECT_TRUE(writer.acquire("YAPPLBL.LCK", dos::LockSlot::Writer, 0));
  writer.release();
  rebuild.release();
  EXPECT_TRUE(fs::exists(path("pg/YAPPLBL.LCK")));
}

TEST_F(FileLockTest, ALockDiesWithItsProcessAndIsSeenAcrossProcesses) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dos::FileLock held;
    char ok = held.acquire("YAPPLBL.LCK", dos::LockSlot::Writer, 0) ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) _exit(2);
    // Keeps the lock long enough for the parent's zero-timeout attempt to fail.
    usleep(200 * 1000);
    // _exit also skips destructors, so the FileLock object cannot release the lock itself.
    _exit(0);  // no release: the system must drop the lock
  }
  char ok = 0;
  // Blocks until the child has reported, so the attempts below start after its acquire.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  dos::FileLock mine;
  EXPECT_FALSE(mine.acquire("YAPPLBL.LCK", dos::LockSlot::Writer, 0));
  // The 5000 ms is a ceiling; the child's exit should free the slot far sooner.
  EXPECT_TRUE(mine.acquire("YAPPLBL.LCK", dos::LockSlot::Writer, 5000));
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(FileLockTest, ALockFileThatCannotBeMadeGivesNoLock) {
  dos::FileLock lock;
  EXPECT_FALSE(lock.acquire("C:\\MISSING\\YAPPLBL.LCK", dos::LockSlot::Writer, 0));
  EXPECT_FALSE(lock.acquire("Q:\\YAPPLBL.LCK", dos::LockSlot::Writer, 0));
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace platform_test
