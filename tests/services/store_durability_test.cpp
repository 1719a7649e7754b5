// A write that returned must survive SIGKILL: the child acknowledges each write over a pipe and
// the parent kills it at a moment of its choosing, then reads the file back. Nothing is held in
// the process, so no destructor or exit handler is needed for a value to be kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "platform/services/store.h"
#include "test_util.h"

namespace munch {
namespace {

namespace fs = std::filesystem;

struct Child {
    pid_t pid = -1;
    int acks = -1;  // read end: one int per acknowledged step
};

// Forks a child running body(ackFn); the child never returns into the test framework.
template <class Body>
Child Spawn(Body body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        auto ack = [fd = fds[1]](int v) {
            ssize_t n = ::write(fd, &v, sizeof v);
            (void)n;
        };
        body(ack);
        ::_exit(0);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

int ReadAck(const Child& c) {
    int v = -1;
    return ::read(c.acks, &v, sizeof v) == static_cast<ssize_t>(sizeof v) ? v : -1;
}

// Kills the child, then drains the acks it sent before dying; returns the last one (-1: none).
int Kill(Child& c) {
    ::kill(c.pid, SIGKILL);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    int last = -1;
    for (int v; (v = ReadAck(c)) != -1;) last = v;
    ::close(c.acks);
    return last;
}

TEST(StoreDurability, WriteThatReturnedSurvivesSigkill) {
    test::TempDir dir;
    Child c = Spawn([&](auto ack) {
        Store s(dir.path(), [](LogLevel, const std::string&) {});
        s.SetInt("Coins", 250);
        s.SetFloat("LastFill", 0.8f);
        ack(1);
        ::pause();  // killed here: the store is never closed
    });
    ASSERT_EQ(ReadAck(c), 1);
    Kill(c);
    test::LogCapture log;
    Store s(dir.path(), log.sink());
    EXPECT_EQ(s.GetInt("Coins"), 250);
    EXPECT_EQ(s.GetFloat("LastFill"), 0.8f);
    EXPECT_EQ(log.problems(), 0) << log.all();
}

// Killed at random moments of a stream of writes: the value read back is never older than the
// last acknowledged write and never newer than the one being made.
TEST(StoreDurability, RandomKillsNeverLoseAcknowledgedWrites) {
    test::TempDir dir;
    std::mt19937 rng(12345);
    int floor = 0;  // every run continues from what the file holds, as the game does
    for (int round = 0; round < 12; ++round) {
        const int start = floor;
        Child c = Spawn([&](auto ack) {
            Store s(dir.path(), [](LogLevel, const std::string&) {});
            for (int v = start + 1;; ++v) {
                s.SetInt("CurrentLevel", v);
                ack(v);
            }
        });
        int want = std::uniform_int_distribution<int>(1, 40)(rng);
        int last = start;
        for (int i = 0; i < want; ++i) last = ReadAck(c);
        ASSERT_GT(last, start);
        if (int late = Kill(c); late != -1) last = late;
        test::LogCapture log;
        Store s(dir.path(), log.sink());
        int got = s.GetInt("CurrentLevel");
        // At least the last acknowledged write; at most the one under way when the kill came.
        EXPECT_GE(got, last) << "round " << round;
        EXPECT_LE(got, last + 1) << "round " << round;
        EXPECT_EQ(log.problems(), 0) << log.all();
        floor = got;
    }
}

// A group killed before it ends leaves nothing of itself; one that ended is whole.
TEST(StoreDurability, GroupKilledMidwayKeepsNoneEndedGroupKeepsAll) {
    test::TempDir dir;
    {
        Store s(dir.path(), [](LogLevel, const std::string&) {});
        s.SetInt("CurrentLevel", 4);
        s.SetInt("LevelProgress", 2);
    }
    Child mid = Spawn([&](auto ack) {
        Store s(dir.path(), [](LogLevel, const std::string&) {});
        s.Transaction([&] {
            s.SetInt("CurrentLevel", 5);
            s.SetInt("LevelProgress", 3);
            ack(1);
            ::pause();
        });
    });
    ASSERT_EQ(ReadAck(mid), 1);
    Kill(mid);
    {
        Store s(dir.path(), [](LogLevel, const std::string&) {});
        EXPECT_EQ(s.GetInt("CurrentLevel"), 4);
        EXPECT_EQ(s.GetInt("LevelProgress"), 2);
    }
    Child done = Spawn([&](auto ack) {
        Store s(dir.path(), [](LogLevel, const std::string&) {});
        s.Transaction([&] {
            s.SetInt("CurrentLevel", 5);
            s.SetInt("LevelProgress", 3);
        });
        ack(1);
        ::pause();
    });
    ASSERT_EQ(ReadAck(done), 1);
    Kill(done);
    Store s(dir.path(), [](LogLevel, const std::string&) {});
    EXPECT_EQ(s.GetInt("CurrentLevel"), 5);
    EXPECT_EQ(s.GetInt("LevelProgress"), 3);
}

}  // namespace
}  // namespace munch
