// Speed of the queues: a round trip between two processes, the private queue's
// post and receive rate, and the shared queue against bare msgsnd/msgrcv on
// the same queue with the same record. Runs in a board root of its own and
// removes its queues at the end.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "board/board.h"
#include "libcomponent/libcomponent.h"

namespace {

// A record with this id ends Echo, so measured records must carry another one.
constexpr int kStopId = 0;

IPC_MESSAGE Record(int type, int id) {
  IPC_MESSAGE m;
  memset(&m, 0, sizeof(m));
  m.type = type;
  m.id = id;
  m.size = IPC_MESSAGE_DATA_SIZE;
  for (int i = 0; i < IPC_MESSAGE_DATA_SIZE; ++i) m.data[i] = static_cast<uint8_t>(i);
  return m;
}

// The other process: answers every 4000 record with a 1000 record.
[[noreturn]] void Echo() {
  IPC_MESSAGE m;
  // A result of 0 or less, as after a signal or when the queue is removed, ends the child as well,
  // so it cannot spin on a dead queue.
  while (IPCMessageReceiveBlocked(&m, IPC_MSG_TYPE_ROADREC) > 0 && m.id != kStopId) {
    // Only the type changes, which sends the answer to a different queue; the parent can never
    // receive its own request back.
    m.type = IPC_MSG_TYPE_ROADCTL;
    while (IPCMessageSend(m) <= 0) usleep(100);
  }
  // Leaves without running the exit handlers or flushing the stdio buffers inherited from the
  // parent, which would otherwise act twice.
  _exit(0);
}

void BM_SharedQueueRoundTrip(benchmark::State& state) {
  // The child inherits the queue ids that main attached before the benchmarks started, so it needs
  // no init of its own.
  pid_t echo = fork();
  if (echo == 0) Echo();
  IPC_MESSAGE out = Record(IPC_MSG_TYPE_ROADREC, 4042);
  IPC_MESSAGE in;
  // Only one record is under way at a time, so neither queue fills up during the measurement.
  for (auto _ : state) {
    IPCMessageSend(out);
    if (IPCMessageReceiveBlocked(&in, IPC_MSG_TYPE_ROADCTL) <= 0) state.SkipWithError("receive failed");
  }
  // The stop record has to go out before waitpid, or the child would keep waiting for requests and
  // the parent for the child.
  IPCMessageSend(Record(IPC_MSG_TYPE_ROADREC, kStopId));
  waitpid(echo, nullptr, 0);
  state.SetItemsProcessed(state.iterations());
}
// Much of a round trip is spent waiting for the other process, which this process's CPU time would
// not show.
BENCHMARK(BM_SharedQueueRoundTrip)->UseRealTime();

void BM_SharedQueueSendReceive(benchmark::State& state) {
  IPC_MESSAGE m = Record(IPC_MSG_TYPE_ROADCTL, 1001);
  IPC_MESSAGE got;
  for (auto _ : state) {
    IPCMessageSend(m);
    // The record was queued just before by the same thread, so a receive that does not wait is
    // enough.
    benchmark::DoNotOptimize(IPCMessageReceive(&got, IPC_MSG_TYPE_ROADCTL, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharedQueueSendReceive);

// System V calls expect the long type first; the size passed to them counts only what follows it.
struct BareWire {
  long mtype;
  IPC_MESSAGE message;
};

void BM_BareMsgsndMsgrcv(benchmark::State& state) {
  // Flags of 0 look up an existing queue and never create one, so this depends on the init in
  // main.
  int msqid = msgget(IPCMessageKey(IPC_MSG_TYPE_ROADCTL), 0);
  if (msqid < 0) {
    state.SkipWithError("no queue");
    return;
  }
  BareWire out{IPC_MSG_TYPE_ROADCTL, Record(IPC_MSG_TYPE_ROADCTL, 1001)};
  BareWire in;
  for (auto _ : state) {
    msgsnd(msqid, &out, sizeof(IPC_MESSAGE), IPC_NOWAIT);
    benchmark::DoNotOptimize(msgrcv(msqid, &in, sizeof(IPC_MESSAGE), IPC_MSG_TYPE_ROADCTL, IPC_NOWAIT));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareMsgsndMsgrcv);

void BM_PrivatePostReceive(benchmark::State& state) {
  SYSTEM_MESSAGE m;
  for (auto _ : state) {
    // A null payload keeps allocation and freeing out of the measured time.
    SystemMessageSend(100, 223, 1, 0, nullptr);
    benchmark::DoNotOptimize(SystemMessageReceive(&m, 100, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrivatePostReceive);

// Posts from another thread, as driver threads and timer callbacks do.
void BM_PrivateAcrossThreads(benchmark::State& state) {
  // Stays well below kSystemMessageLimit (10000). A post refused for a full queue would leave the
  // receiving loop waiting for a message that never comes.
  constexpr int kBatch = 1000;
  SYSTEM_MESSAGE m;
  for (auto _ : state) {
    std::thread poster([] {
      for (int i = 0; i < kBatch; ++i) SystemMessageSend(200, 1, i, 0, nullptr);
    });
    for (int i = 0; i < kBatch; ++i) SystemMessageReceiveBlocked(&m, 200);
    poster.join();
  }
  // One iteration moves a whole batch, so the rate is counted in messages; creating and joining
  // the thread is part of the measured time.
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PrivateAcrossThreads)->UseRealTime();

// Prints the shared queue's cost against the bare calls after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the time of each run by benchmark name for the ratio; a repeated name overwrites the
  // earlier value.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.iterations > 0) ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Both benchmarks must have run, so a filter that leaves one out also drops the line. With 1500
  // ns against 1000 ns it prints 1.50x.
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto ours = ns_.find("BM_SharedQueueSendReceive");
    auto bare = ns_.find("BM_BareMsgsndMsgrcv");
    if (ours != ns_.end() && bare != ns_.end() && bare->second > 0)
      printf("shared queue send+receive: %.2fx the bare msgsnd+msgrcv\n", ours->second / bare->second);
  }

 private:
  std::map<std::string, double> ns_;
};

// A non-zero result from remove stops the nftw walk at that entry.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  // mkdtemp replaces the six X in place, which is why it gets the string's own buffer.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bbcomp-bench-XXXXXX";
  char* root = mkdtemp(&pattern[0]);
  if (!root) return 1;
  // Must come before the init calls, because the queue keys are derived from the root; without it
  // the benchmark would use the fixed keys and empty those queues.
  BoardSetRootForTest(root);
  int status = 1;
  if (IPCMessageInit(1, "Bench") > 0 && SystemMessageInit(1, "Bench") > 0) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    status = 0;
  }
  // The cleanup also runs when an init failed, since the shared queues may already exist by then.
  SystemMessageRemove();
  IPCMessageRemove();
  // FTW_DEPTH visits the contents before their folder, as remove needs empty folders, and FTW_PHYS
  // keeps the walk from following links out of the root.
  nftw(root, RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
  return status;
}
