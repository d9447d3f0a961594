// The shared queue between processes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "board/board.h"
#include "libcomponent/libcomponent.h"
#include "test_support.h"

namespace {

// Clears the record first so that the bytes past the value are zero, not stack leftovers. The int
// goes to the start of data, where ValueOf reads it back, and size covers just those bytes.
IPC_MESSAGE Make(int type, int id, int value) {
  IPC_MESSAGE m;
  memset(&m, 0, sizeof(m));
  m.type = type;
  m.id = id;
  m.size = sizeof(value);
  memcpy(m.data, &value, sizeof(value));
  return m;
}

// Copies the bytes out instead of casting data to an int pointer, so the alignment of data does
// not matter. It ignores m.size, so the record must hold an int at the start of data, as those
// from Make do.
int ValueOf(const IPC_MESSAGE& m) {
  int value;
  memcpy(&value, m.data, sizeof(value));
  return value;
}

// Without IPC_CREAT, msgget only looks the key up, so the check itself leaves no queue behind.
bool QueueExists(int key) { return msgget(key, 0) >= 0; }

// Keys of every queue type under the current root.
std::set<int> AllKeys() {
  // A set drops equal keys: if two types shared a key it would be smaller than kIpcQueueTypeCount,
  // which FollowTheBoardRoot checks.
  std::set<int> keys;
  for (int type : kIpcQueueTypes) keys.insert(IPCMessageKey(type));
  return keys;
}

// Polls the queue of type for up to a few seconds; the value, or INT_MIN.
int ReceiveValue(int type, int* id = nullptr) {
  IPC_MESSAGE m;
  // The condition takes the message out of the queue as it tests for it. That loses nothing,
  // because WaitFor stops at the first true and does not call it again. An empty queue gives 0 and
  // a failure a negative number, and both mean another try.
  bool got = WaitFor([&] { return IPCMessageReceive(&m, type, 1) > 0; }, 5000);
  if (!got) return INT_MIN;
  if (id) *id = m.id;
  return ValueOf(m);
}

class IpcQueueTest : public ::testing::Test {
 protected:
  // Runs before root_ is destroyed, so the queues are removed while the process still uses this
  // root.
  void TearDown() override { IPCMessageRemove(); }
  UseTempRoot root_;
};

TEST_F(IpcQueueTest, ReaderOfOneTypeIsNotHeldUpByAnother) {
  ASSERT_EQ(IPCMessageInit(1, "RoadCtl"), 1);
  // Another program of the same root, naming the root through a link.
  std::string link = root_.path() + "-link";
  ASSERT_EQ(symlink(root_.path().c_str(), link.c_str()), 0);
  // The arguments are triples of type, id and value: five messages of type 4000 with ids 4001 to
  // 4005 and values 0 to 4, then a single one of type 1000 with value 99.
  pid_t sender = Spawn(HelperProgram(),
                       {"send", "4000", "4001", "0", "4000", "4002", "1", "4000", "4003", "2", "4000", "4004", "3",
                        "4000", "4005", "4", "1000", "1001", "99"},
                       link);
  EXPECT_EQ(WaitChild(sender), 0);
  // The link lies beside the root, not in it, so the removal of root_ would leave it behind.
  unlink(link.c_str());

  int id = 0;
  // Type 1000 was sent last and is read first. A reader that had to take the records in order of
  // sending would meet the five of type 4000 before it.
  EXPECT_EQ(ReceiveValue(1000, &id), 99);
  EXPECT_EQ(id, 1001);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ReceiveValue(4000, &id), i);
    EXPECT_EQ(id, 4001 + i);
  }
  IPC_MESSAGE m;
  EXPECT_EQ(IPCMessageReceive(&m, 4000, 1), 0);
  EXPECT_EQ(IPCMessageReceive(&m, 1000, 1), 0);
}

TEST_F(IpcQueueTest, RecordArrivesWhole) {
  ASSERT_EQ(IPCMessageInit(1, "RoadCtl"), 1);
  IPC_MESSAGE sent = Make(4000, 4042, 7);
  sent.size = IPC_MESSAGE_DATA_SIZE;
  // The pattern steps by 7 and wraps at 256: byte 0 is 1, byte 36 is 253, byte 37 is 4.
  // Neighbouring bytes differ, so a shifted or cut record shows in the comparison.
  for (int i = 0; i < IPC_MESSAGE_DATA_SIZE; ++i) sent.data[i] = static_cast<uint8_t>(i * 7 + 1);
  pid_t child = ForkRun([&] { return IPCMessageInit(0, "RoadRec") > 0 && IPCMessageSend(sent) > 0 ? 0 : 1; });
  ASSERT_EQ(WaitChild(child), 0);
  IPC_MESSAGE got;
  // Filled with a value other than zero, so that bytes the receive leaves unwritten differ from
  // what was sent.
  memset(&got, 0xee, sizeof(got));
  ASSERT_EQ(IPCMessageReceive(&got, 4000, 1), 1);
  EXPECT_EQ(memcmp(&got, &sent, sizeof(sent)), 0);
}

TEST_F(IpcQueueTest, FifoAcrossSenders) {
  ASSERT_EQ(IPCMessageInit(1, "RoadCtl"), 1);
  ASSERT_EQ(IPCMessageSend(Make(1000, 1001, 1)), 1);
  pid_t child = ForkRun([] { return IPCMessageInit(0, "RoadRec") > 0 && IPCMessageSend(Make(1000, 1001, 2)) > 0 ? 0 : 1; });
  // Waiting for the child before the third send fixes the order of the three sends as 1, 2, 3
  // across the two processes.
  ASSERT_EQ(WaitChild(child), 0);
  ASSERT_EQ(IPCMessageSend(Make(1000, 1001, 3)), 1);
  for (int expected = 1; expected <= 3; ++expected) EXPECT_EQ(ReceiveValue(1000), expected);
}

TEST_F(IpcQueueTest, FullQueueFailsAtOnceWhileOthersDeliver) {
  ASSERT_EQ(IPCMessageInit(1, "RoadCtl"), 1);
  CaptureStdout out;
  // Counts the accepted records and is also the value of the next one, so the oldest record holds
  // 0. The bound of 10000 ends the loop if the queue never fills.
  int sent = 0;
  while (sent < 10000 && IPCMessageSend(Make(5000, 5001, sent)) > 0) ++sent;
  ASSERT_GT(sent, 0);
  ASSERT_LT(sent, 10000) << "a queue of 812-byte records never filled";

  auto start = std::chrono::steady_clock::now();
  // Fifty sends to a full queue must fail within five seconds in all. One that waited for room
  // would hang here, since nobody reads type 5000 meanwhile.
  for (int i = 0; i < 50; ++i) EXPECT_LE(IPCMessageSend(Make(5000, 5001, -1)), 0);
  auto took = std::chrono::steady_clock::now() - start;
  std::string log = out.Take();
  EXPECT_LT(took, std::chrono::seconds(5));
  // Logged, but not once per failed send.
  EXPECT_GE(CountLines(log, "queue 5000 is full"), 1);
  EXPECT_LE(CountLines(log, "queue 5000 is full"), 2);

  ASSERT_EQ(IPCMessageSend(Make(1000, 1001, 42)), 1);
  pid_t reader = ForkRun([] { return IPCMessageInit(0, "RoadUi") > 0 && ReceiveValue(1000) == 42 ? 0 : 1; });
  EXPECT_EQ(WaitChild(reader), 0);
  // The full queue still holds what it took, oldest first.
  EXPECT_EQ(ReceiveValue(5000), 0);
}

TEST_F(IpcQueueTest, CreateEmptiesWhatAnEarlierRunLeft) {
  // The child creates the queues, posts and exits without removing them. System V queues outlive
  // the process that made them, so both messages are still there when the parent creates its own.
  pid_t earlier = ForkRun([] {
    return IPCMessageInit(1, "RoadCtl") > 0 && IPCMessageSend(Make(4000, 4001, 1)) > 0 &&
                   IPCMessageSend(Make(1000, 1001, 2)) > 0
               ? 0
               : 1;
  });
  ASSERT_EQ(WaitChild(earlier), 0);
  ASSERT_EQ(IPCMessageInit(1, "RoadCtl"), 1);
  IPC_MESSAGE m;
  EXPECT_EQ(IPCMessageReceive(&m, 4000, 1), 0);
  EXPECT_EQ(IPCMessageReceive(&m, 1000, 1), 0);
}

TEST_F(IpcQueueTest, AttachFailsWhenQueuesAreMissing) {
  CaptureStdout out;
  EXPECT_EQ(IPCMessageInit(0, "RoadRec"), 0);
  EXPECT_LE(IPCMessageSend(Make(1000, 1001, 1)), 0);
  std::string log = out.Take();
  // Several queue types are missing, yet the failed attach writes a single line with the program's
  // name.
  EXPECT_EQ(CountLines(log, "IPCMessageInit(RoadRec)"), 1) << log;
  EXPECT_NE(log.find("is missing"), std::string::npos) << log;
}

TEST_F(IpcQueueTest, RootsAreIsolated) {
  TempRoot other;
  ASSERT_EQ(IPCMessageInit(1, "RoadCtl"), 1);
  ASSERT_EQ(IPCMessageSend(Make(1000, 1001, 1)), 1);

  // The child changes the root in its own process only; the parent stays on root_. Its exit codes
  // 1 to 5 tell which step failed, as a failed assertion in a forked child would not reach the
  // parent's result.
  pid_t child = ForkRun([&] {
    BoardSetRootForTest(other.path());
    IPC_MESSAGE m;
    if (IPCMessageInit(1, "RoadCtl") <= 0) return 1;
    if (IPCMessageReceive(&m, 1000, 1) != 0) return 2;  // the other root's message is not here
    if (IPCMessageSend(Make(1000, 1001, 2)) <= 0) return 3;
    if (ReceiveValue(1000) != 2) return 4;
    // Value 3 stays in the queue on purpose: the parent reads it below after switching to the
    // other root.
    return IPCMessageSend(Make(1000, 1001, 3)) > 0 ? 0 : 5;
  });
  ASSERT_EQ(WaitChild(child), 0);

  // Collected before the root changes, because IPCMessageKey follows the current root.
  std::set<int> keys = AllKeys();
  EXPECT_EQ(ReceiveValue(1000), 1);
  IPC_MESSAGE m;
  EXPECT_EQ(IPCMessageReceive(&m, 1000, 1), 0);
  EXPECT_EQ(IPCMessageRemove(), 1);

  BoardSetRootForTest(other.path());
  std::set<int> other_keys = AllKeys();
  // Attaches with 0. Creating with 1 would empty the queue and lose the child's value 3.
  ASSERT_EQ(IPCMessageInit(0, "RoadCtl"), 1);
  EXPECT_EQ(ReceiveValue(1000), 3);
  EXPECT_EQ(IPCMessageRemove(), 1);

  for (int key : keys) EXPECT_FALSE(QueueExists(key)) << std::hex << key;
  for (int key : other_keys) {
    EXPECT_FALSE(QueueExists(key)) << std::hex << key;
    EXPECT_EQ(keys.count(key), 0u) << std::hex << key;
  }
}

TEST_F(IpcQueueTest, BlockedReceiveGetsALaterMessage) {
  ASSERT_EQ(IPCMessageInit(1, "RoadCtl"), 1);
  pid_t child = ForkRun([] {
    // The pause gives the parent time to block. If the child is faster, the message waits in the
    // queue and the test still passes.
    usleep(100 * 1000);
    return IPCMessageInit(0, "RoadUi") > 0 && IPCMessageSend(Make(3000, 3001, 5)) > 0 ? 0 : 1;
  });
  IPC_MESSAGE m;
  EXPECT_EQ(IPCMessageReceiveBlocked(&m, 3000), 1);
  EXPECT_EQ(ValueOf(m), 5);
  EXPECT_EQ(WaitChild(child), 0);
}

// Does nothing, but has to be installed: by default SIGUSR1 ends the process, and an ignored
// signal would not interrupt the receive.
void OnSignal(int) {}

TEST_F(IpcQueueTest, BlockedReceiveEndsOnASignal) {
  ASSERT_EQ(IPCMessageInit(1, "RoadPlay"), 1);
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;  // System V receives end with EINTR all the same
  ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);
  // The signal is aimed at the receiving thread. Sent to the whole process, it could be delivered
  // to the signaller instead and wake nobody.
  pthread_t self = pthread_self();
  std::atomic<bool> done{false};
  std::thread signaller([&] {
    // Repeats every 50 ms, since a signal that arrives before the receive has begun is used up
    // without ending it.
    while (!done) {
      usleep(50 * 1000);
      if (!done) pthread_kill(self, SIGUSR1);
    }
  });
  IPC_MESSAGE m;
  EXPECT_LE(IPCMessageReceiveBlocked(&m, 3000), 0);
  // Must be set before the join, or the signaller would loop forever. The default action returns
  // only after the join, when no further SIGUSR1 can come and end the process.
  done = true;
  signaller.join();
  signal(SIGUSR1, SIG_DFL);
}

TEST_F(IpcQueueTest, BlockedReceiveEndsWhenTheQueuesAreRemoved) {
  ASSERT_EQ(IPCMessageInit(1, "RoadCtl"), 1);
  pid_t remover = ForkRun([] {
    usleep(100 * 1000);
    return IPCMessageInit(0, "RoadCtl") > 0 && IPCMessageRemove() > 0 ? 0 : 1;
  });
  IPC_MESSAGE m;
  // Fails whether the removal comes during the wait or before it. The send below then fails too,
  // as the parent's queues are gone.
  EXPECT_LE(IPCMessageReceiveBlocked(&m, 3000), 0);
  EXPECT_EQ(WaitChild(remover), 0);
  EXPECT_LE(IPCMessageSend(Make(3000, 3001, 1)), 0);
}

// Every call before init, after removal and with a type that is no queue
// fails at once and harmlessly.
TEST_F(IpcQueueTest, CallsWithoutQueuesFail) {
  struct Case {
    const char* when;
    int init;    // -1: never initialised; 1: created then removed
    int type;
  } cases[] = {
      {"before init", -1, 1000}, {"after removal", 1, 1000}, {"type 0", 0, 0},         {"type -1", 0, -1},
      {"type 999", 0, 999},      {"type 1500", 0, 1500},     {"type 6000", 0, 6000},   {"type INT_MIN", 0, INT_MIN},
      {"type 10000", 0, 10000},
  };
  // All cases share one root and each ends with its queues removed, so the next starts with none.
  // With init 0 the queues exist, and the type alone makes the calls fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    if (c.init >= 0) {
      ASSERT_EQ(IPCMessageInit(1, "RoadCtl"), 1);
    }
    if (c.init == 1) {
      ASSERT_EQ(IPCMessageRemove(), 1);
    }
    CaptureStdout out;
    IPC_MESSAGE m;
    EXPECT_LE(IPCMessageSend(Make(c.type, 1001, 1)), 0);
    EXPECT_LE(IPCMessageReceive(&m, c.type, 1), 0);
    EXPECT_LE(IPCMessageReceiveBlocked(&m, c.type), 0);
    if (c.init == 0) {
      EXPECT_LE(IPCMessageReceive(nullptr, 1000, 1), 0);
      EXPECT_EQ(IPCMessageRemove(), 1);
    }
    // Nothing is left to remove in any of the cases, so removal reports 0.
    EXPECT_EQ(IPCMessageRemove(), 0);
  }
}

TEST_F(IpcQueueTest, FailedSendsAreLoggedAtARate) {
  CaptureStdout out;
  // No queue was created in this root, so all 100 sends fail, and they may leave one or two lines
  // between them.
  for (int i = 0; i < 100; ++i) IPCMessageSend(Make(1000, 1001, i));
  std::string log = out.Take();
  EXPECT_GE(CountLines(log, "IPCMessageSend"), 1);
  EXPECT_LE(CountLines(log, "IPCMessageSend"), 2);
}

TEST(IpcQueueKeys, FollowTheBoardRoot) {
  TempRoot a;
  TempRoot b;
  std::string link = a.path() + "-link";
  ASSERT_EQ(symlink(a.path().c_str(), link.c_str()), 0);

  BoardSetRootForTest(a.path());
  std::set<int> keys_a = AllKeys();
  struct Spelling {
    const char* what;
    std::string root;
  } same[] = {{"trailing slash", a.path() + "/"}, {"link", link}, {"dot", a.path() + "/."}};
  for (const Spelling& s : same) {
    SCOPED_TRACE(s.what);
    BoardSetRootForTest(s.root);
    // Programs that are given different spellings of one folder must get the same keys, or they
    // would not meet in the same queues.
    EXPECT_EQ(AllKeys(), keys_a);
  }
  BoardSetRootForTest(b.path());
  std::set<int> keys_b = AllKeys();
  BoardSetRootForTest("");
  std::set<int> fixed = AllKeys();
  unlink(link.c_str());

  for (const std::set<int>* keys : {&keys_a, &keys_b, &fixed}) {
    EXPECT_EQ(keys->size(), static_cast<size_t>(kIpcQueueTypeCount));
    // With IPC_PRIVATE as key, msgget makes a new queue on every call, so two processes could not
    // share one. The -1 below is what IPCMessageKey gives for a type that has no queue.
    EXPECT_EQ(keys->count(IPC_PRIVATE), 0u);
    EXPECT_EQ(keys->count(-1), 0u);
  }
  for (int key : keys_a) {
    EXPECT_EQ(keys_b.count(key), 0u);
    EXPECT_EQ(fixed.count(key), 0u);
  }
  for (int key : keys_b) EXPECT_EQ(fixed.count(key), 0u);
}

TEST(IpcQueueKeys, FixedWithoutARoot) {
  BoardSetRootForTest("");
  for (int type : kIpcQueueTypes) EXPECT_EQ(IPCMessageKey(type), kIpcFixedKeyBase + type);
  // 1000 is 0x3E8 and 9000 is 0x2328, so both constants are 0x42420000 plus the type.
  EXPECT_EQ(IPCMessageKey(1000), 0x424203E8);
  EXPECT_EQ(IPCMessageKey(9000), 0x42422328);
  for (int type : {0, -1, 1001, 6000}) EXPECT_EQ(IPCMessageKey(type), -1);
}

// Many roots, as parallel tests make them, never share a key. (Paths that do
// not exist keep the result the same on every run.)
TEST(IpcQueueKeys, ManyRootsDoNotCollide) {
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    BoardSetRootForTest("/nonexistent-bbcomp/tmp/bbtest-" + std::to_string(i));
    // insert reports false for a key seen before, so this catches a clash between two roots as
    // well as between two types of one root.
    for (int key : AllKeys()) EXPECT_TRUE(seen.insert(key).second) << "root " << i;
  }
  // The root is a setting of the whole process; it is cleared so that later tests do not inherit
  // the last path.
  BoardSetRootForTest("");
}

}  // namespace
