/*
 * Tests the small platform wrappers: time conversion, random text, the process id file, a
 * reentrant lock and a shared memory block with a cursor. Limits and refused calls get as much
 * attention as the normal results.
 */
#include "m2_sem.h"
#include "m2_shm.h"
#include "m2_time.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

TEST(Time, FileTimeEpochOffset)
{
    const uint64_t unixEpoch = 116444736000000000ULL;
    // File time counts steps of 100 ns from 1601, and the constant is the distance to 1970. Ten
    // million steps are one second, or 1000000 microseconds; 35 million give 3 s and 500000 us.
    EXPECT_EQ(m2_timenow_from_filetime(unixEpoch + 10000000ULL), 1000000);
    m2_timeval tv{};
    m2_timeval_from_us(&tv, m2_timenow_from_filetime(unixEpoch + 35000000ULL));
    EXPECT_EQ(tv.tv_sec, 3);
    EXPECT_EQ(tv.tv_usec, 500000);
    int64_t now = m2_timenow();
    EXPECT_GT(now, 1700000000LL * 1000000);
    EXPECT_LE(now, m2_timenow());
}

TEST(Random, TextAlphabet)
{
    for (int round = 0; round < 200; ++round) {
        // Eight characters and the terminator fill indexes 0 to 8; the mark at 9 must survive.
        char buf[10];
        std::memset(buf, '#', sizeof buf);
        m2_RandomStr(buf, 8);
        EXPECT_EQ(buf[8], '\0');
        for (int i = 0; i < 8; ++i) {
            unsigned char c = static_cast<unsigned char>(buf[i]);
            // Lower case ends at y; a z would fail the test.
            EXPECT_TRUE(std::isdigit(c) || std::isupper(c) || (c >= 'a' && c <= 'y')) << buf;
        }
        EXPECT_EQ(buf[9], '#');
    }
    char one[2] = {'x', 'x'};
    m2_RandomStr(one, 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], 'x');
    int v = m2_RandomValue();
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 32767);
}

TEST(Process, PidFileHoldsTheProcessId)
{
    vortest::TempHome home;
    std::string path = home.path().toStdString() + "/run.pid";
    ASSERT_EQ(m2_WritePidFile(path.c_str()), 1);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, std::to_string(getpid()));
    EXPECT_EQ(m2_WritePidFile(nullptr), 0);
    // The path continues below a regular file, so it cannot be opened.
    EXPECT_EQ(m2_WritePidFile((path + "/missing/dir").c_str()), 0);
}

TEST(Sem, ReentrantAndRefusedAfterDestroy)
{
    m2_sem* sem = m2_sem_malloc();
    ASSERT_NE(sem, nullptr);
    EXPECT_EQ(m2_sem_lock(sem), 1);
    EXPECT_EQ(m2_sem_lock(sem), 1);
    int counter = 0;
    std::thread other([&] {
        m2_sem_lock(sem);
        counter = 2;
        m2_sem_unlock(sem);
    });
    counter = 1;
    EXPECT_EQ(m2_sem_unlock(sem), 1);
    // The lock was taken twice, so the other thread gets in only after this second unlock. Its 2
    // therefore always follows the 1.
    EXPECT_EQ(m2_sem_unlock(sem), 1);
    other.join();
    EXPECT_EQ(counter, 2);
    m2_sem_free(sem);

    m2_sem local;
    m2_sem_init_ex(&local);
    EXPECT_EQ(m2_sem_destroy(&local), 1);
    EXPECT_EQ(m2_sem_lock(&local), 0);
    EXPECT_EQ(m2_sem_unlock(&local), 0);
    EXPECT_EQ(m2_sem_destroy(&local), 0);
}

TEST(Shm, CursorLimits)
{
    m2_shm* shm = m2_shm_malloc(16);
    ASSERT_NE(shm, nullptr);
    EXPECT_EQ(m2_shm_seek(shm, 10, M2_SHM_SEEK_SET), 1);
    // From position 10 only 6 of the 16 bytes remain, so the write is cut and the cursor stops at
    // the end.
    EXPECT_EQ(m2_shm_write(shm, "0123456789", 10), 6);
    EXPECT_EQ(m2_shm_GetPos(shm), 16u);
    char buf[16];
    EXPECT_EQ(m2_shm_read(shm, buf, 4), 0);
    EXPECT_EQ(m2_shm_seek(shm, 0, M2_SHM_SEEK_SET), 1);
    EXPECT_EQ(m2_shm_seek(shm, 17, M2_SHM_SEEK_SET), 0);
    // An offset from the end counts backwards: 16 - 6 = 10, where the digits were written.
    EXPECT_EQ(m2_shm_seek(shm, 6, M2_SHM_SEEK_END), 1);
    EXPECT_EQ(m2_shm_read(shm, buf, 16), 6);
    EXPECT_EQ(std::string(buf, 6), "012345");
    EXPECT_EQ(m2_shm_seek(shm, -3, M2_SHM_SEEK_CUR), 1);
    EXPECT_EQ(m2_shm_GetPos(shm), 13u);
    // 13 + 4 would pass 16. A refused seek leaves the cursor where it was.
    EXPECT_EQ(m2_shm_seek(shm, 4, M2_SHM_SEEK_CUR), 0);
    EXPECT_EQ(m2_shm_seek(shm, 0, 7), 0);
    EXPECT_EQ(m2_shm_GetPos(shm), 13u);
    ASSERT_EQ(m2_shm_detach(shm), 1);
    EXPECT_EQ(m2_shm_write(shm, "x", 1), 0);
    EXPECT_EQ(m2_shm_read(shm, buf, 1), 0);
    EXPECT_EQ(m2_shm_BaseAddr(shm), nullptr);
    EXPECT_EQ(m2_shm_detach(shm), 0);
    // Detaching ends access to the memory, but the handle itself still has to be freed.
    m2_shm_free(shm);
    EXPECT_EQ(m2_shm_malloc(0), nullptr);
}

} // namespace
