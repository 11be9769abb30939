// The render server's semaphore pieces: the bounded name buffer, the POSIX
// name, creating with count 1 and access for everyone whatever the file mask,
// opening an existing one with its count left alone, and the probe that
// takes a free count and fails at once on a taken one. A semaphore of the
// test's own name, so that the window tests' one stays untouched.
#include "tools/oclselect/NamedSemaphore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using namespace TUtils;

TEST(NamedSemaphore, AppendBoundedKeepsTheBufferTerminated) {
  struct Case {
    const char* label;
    const char* start;
    const char* text;
    size_t size;
    const char* result;
  };
  const Case cases[] = {
      {"fits", "Global\\", "Name", 16, "Global\\Name"},
      {"fills exactly", "ab", "cd", 5, "abcd"},
      {"cut to size - 1", "ab", "cdef", 5, "abcd"},
      {"full already", "abcd", "e", 5, "abcd"},
      {"one byte: only the null", "", "abc", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    std::strcpy(buffer, c.start);
    appendBounded(buffer, c.text, c.size);
    EXPECT_STREQ(buffer, c.result);
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer's size";
  }
}

TEST(NamedSemaphore, PosixNameIsTheGlobalNameWithoutItsBackslash) {
  EXPECT_EQ(semaphorePosixName(kRenderServerSemaphore), "/GlobalTeskRTServerMutex");
  // The global name keeps at most 255 characters, its backslash then goes.
  EXPECT_EQ(semaphorePosixName(std::string(400, 'n')), "/Global" + std::string(255 - 7, 'n'));
}

TEST(NamedSemaphore, CreatedFreeAndOpenedAsItIs) {
  const std::string name = "TeskTestSemaphore" + std::to_string(getpid());
  const std::string posix = semaphorePosixName(name);
  sem_unlink(posix.c_str());
  const mode_t mask = umask(077);
  SemaphoreHandle created = createNamedSemaphore(name);
  umask(mask);
  ASSERT_NE(created, nullptr);
  struct stat st;
  ASSERT_EQ(::stat(("/dev/shm/sem." + posix.substr(1)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, kSemaphoreEveryoneMode);
  int count = -1;
  sem_getvalue(created, &count);
  EXPECT_EQ(count, 1);

  // Taken, as by a running server: opened again with the count still 0, and
  // the probe fails without waiting.
  ASSERT_TRUE(waitSemaphore(created, 0));
  SemaphoreHandle opened = createNamedSemaphore(name);
  ASSERT_NE(opened, nullptr);
  sem_getvalue(opened, &count);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(waitSemaphore(opened, 0));
  EXPECT_FALSE(waitSemaphore(opened, 20));
  releaseSemaphore(created);
  EXPECT_TRUE(waitSemaphore(opened, 20));
  releaseSemaphore(opened);
  sem_getvalue(opened, &count);
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(waitSemaphore(nullptr, 0));
  closeSemaphore(opened);
  closeSemaphore(created);
  sem_unlink(posix.c_str());
}
