// Upload throughput against a real FTP server on loopback: a 1 GiB file from
// tmpfs sent with Ftp_SendFile in the background (the progress polled as the
// uploader polls it) and with `curl -T` to the same server in the same run; and
// the time Ftp_Abort takes to return in three states of an upload: at full
// speed, against a server limited to 1 MiB/s, and while a PASV reply is held.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "bench.h"
#include "ftp/ftp.h"
#include "net/net.h"
#include "tests/ftp/real_server.h"
#include "tests/ftp/scripted_server.h"
#include "upload.h"

namespace {

constexpr int64_t kFileSize = int64_t{1} << 30;
constexpr ObjectNumber kSession = 20;
constexpr ObjectNumber kLimitedSession = 21;
constexpr ObjectNumber kHeldSession = 22;

using Clock = std::chrono::steady_clock;

// The server, the session and the local file, made once for all benchmarks.
struct Stage {
  RealServer server;
  RealServer limited;  // vsftpd at 1 MiB/s per session
  std::string directory;
  std::string file;
  bool ready = false;
  std::string why;

  Stage() {
    // Both ends in memory, so that the client's own cost shows.
    setenv("TMPDIR", "/dev/shm", 1);
    bool missing = false;
    if (!server.Start(RealServerKind::Vsftpd, &why, &missing)) return;
    limited.rateLimit = 1 << 20;
    if (!limited.Start(RealServerKind::Vsftpd, &why, &missing)) return;
    directory = "/dev/shm/tilepost-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(directory);
    file = directory + "/map.bxm";
    if (!Bench_WriteFile(file, kFileSize)) {
      why = "cannot write the 1 GiB map";
      return;
    }
    Net_Init();
    Ftp_Init();
    if (!Ftp_Open(kSession, u"127.0.0.1", u"brixmaps", u"wol347", 1, server.port) ||
        !Ftp_Open(kLimitedSession, u"127.0.0.1", u"brixmaps", u"wol347", 1, limited.port)) {
      why = "login failed";
      return;
    }
    ready = true;
  }
  // Runs after the shared main has destroyed the heaps: the session is left to
  // the end of the process; the server is stopped and the files removed.
  ~Stage() {
    printSummary();
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  void printSummary();
  void RemoveUploads() {
    std::error_code ignored;
    for (const std::string& root : {server.root, limited.root})
      for (const auto& entry : std::filesystem::directory_iterator(root, ignored))
        std::filesystem::remove(entry.path(), ignored);
  }
};

Stage& stage() {
  static Stage s;
  return s;
}

// The stage when it is ready; otherwise null, with the benchmark skipped and why.
Stage* readyStage(benchmark::State& state) {
  Stage& s = stage();
  if (s.ready) return &s;
  state.SkipWithError(s.why.c_str());
  return nullptr;
}

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The best seconds per upload of each side, for the closing lines.
double bestOurs = 0, bestCurl = 0;

// Ftp_Abort's time in one state: the best and the worst repetition.
struct AbortTimes {
  const char* state;
  double bestMs = 0, worstMs = 0;
  void add(double ms) {
    Bench_KeepBest(&bestMs, ms);
    if (ms > worstMs) worstMs = ms;
  }
};
AbortTimes fullSpeed{"a full-speed upload"}, rateLimited{"an upload to a server limited to 1 MiB/s"},
    pasvHeld{"an upload whose PASV reply is held"};

// Times Ftp_Abort on a session whose upload is in the state to measure.
double timedAbort(ObjectNumber session) {
  auto start = Clock::now();
  Ftp_Abort(session);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts an upload of the stage's file and waits (bounded) until `sent`
// bytes are out; false when it did not get there.
bool uploadUntil(ObjectNumber session, const std::u16string& path, int64_t sent) {
  if (!Ftp_SendFile(session, path.c_str(), u"aborted.bxm", 1)) return false;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Ftp_Progress(session) < sent && Ftp_Progress(session) != FTP_PROGRESS_FAILED &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  return Ftp_Progress(session) >= sent;
}

// Times `upload` of the stage's file as `remote` (its seconds, or -1 when it
// failed); every repetition must leave the whole file on the server.
void uploadBench(benchmark::State& state, const std::string& remote, double* best, const char* failure,
                 const std::function<double(const Stage&)>& upload) {
  Stage* s = readyStage(state);
  if (!s) return;
  for (auto _ : state) {
    double seconds = upload(*s);
    std::error_code error;
    if (seconds < 0 || std::filesystem::file_size(s->server.root + "/" + remote, error) !=
                           static_cast<uintmax_t>(kFileSize)) {
      state.SkipWithError(failure);
      return;
    }
    state.SetIterationTime(seconds);
    Bench_KeepBest(best, seconds);
    s->RemoveUploads();
  }
  state.counters["MiB/s"] = kFileSize / 1048576.0 / *best;
}

void BM_FtpSendFile(benchmark::State& state) {
  uploadBench(state, "ours.bxm", &bestOurs, "upload failed",
              [](const Stage& s) { return Bench_UploadSeconds(kSession, wide(s.file), u"ours.bxm"); });
}
BENCHMARK(BM_FtpSendFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CurlUpload(benchmark::State& state) {
  uploadBench(state, "curl.bxm", &bestCurl, "curl failed (is curl installed?)", [](const Stage& s) {
    std::string command = "curl -s -S -T '" + s.file +
                          "' ftp://brixmaps:wol347@127.0.0.1:" + std::to_string(s.server.port) + "/curl.bxm";
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1.0;
    return std::chrono::duration<double>(Clock::now() - start).count();
  });
}
BENCHMARK(BM_CurlUpload)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Ftp_Abort on `session` once its upload of the stage's file is `sent` bytes
// in and `settleMs` later, each repetition into `times`.
void abortBench(benchmark::State& state, ObjectNumber session, int64_t sent, int settleMs,
                AbortTimes* times) {
  Stage* s = readyStage(state);
  if (!s) return;
  std::u16string path = wide(s->file);
  for (auto _ : state) {
    if (!uploadUntil(session, path, sent)) {
      state.SkipWithError("upload did not get going");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    double ms = timedAbort(session);
    state.SetIterationTime(ms / 1000);
    times->add(ms);
    Ftp_DeleteFile(session, u"aborted.bxm");
    s->RemoveUploads();
  }
}

// How long the cancel button holds the GUI thread: Ftp_Abort during an upload
// that is past 64 MiB, at full speed.
void BM_FtpAbort(benchmark::State& state) { abortBench(state, kSession, int64_t{64} << 20, 0, &fullSpeed); }
BENCHMARK(BM_FtpAbort)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same against a server that reads 1 MiB/s: the sockets hold megabytes
// it has not read, which an abort must not wait for (300 ms for the buffers
// to fill).
void BM_FtpAbortRateLimited(benchmark::State& state) {
  abortBench(state, kLimitedSession, int64_t{2} << 20, 300, &rateLimited);
}
BENCHMARK(BM_FtpAbortRateLimited)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same while the server holds its reply to PASV (a scripted server: a
// real one answers at once).
void BM_FtpAbortPasvHeld(benchmark::State& state) {
  Stage* s = readyStage(state);
  if (!s) return;
  std::u16string path = wide(s->file);
  for (auto _ : state) {
    std::atomic<bool> asked{false};
    ScriptedServer server([&](ScriptedPeer& p) {
      ScriptLogin(p);
      ScriptBinaryType(p);  // PASV, never answered
      asked = true;
      p.WaitForClose();
    });
    if (!OpenScriptedSession(server, kHeldSession) ||
        !Ftp_SendFile(kHeldSession, path.c_str(), u"aborted.bxm", 1)) {
      state.SkipWithError("no upload to the scripted server");
      return;
    }
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!asked && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into the wait
    double ms = timedAbort(kHeldSession);
    state.SetIterationTime(ms / 1000);
    pasvHeld.add(ms);
    // The abort leaves the control connection out of step, so it is closed
    // without a QUIT: a transcript that goes on measured something else.
    if (CloseScriptedSession(server, kHeldSession) != Join({kLoginCommands, {"TYPE I", "PASV"}})) {
      state.SkipWithError("the client's commands were not the upload's up to PASV");
      return;
    }
  }
}
BENCHMARK(BM_FtpAbortPasvHeld)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The closing lines, after the shared main's: wall-clock throughput (CPU time
// says nothing about a transfer that another process does).
void Stage::printSummary() {
  if (bestOurs > 0 && bestCurl > 0) {
    double ours = kFileSize / 1048576.0 / bestOurs, curl = kFileSize / 1048576.0 / bestCurl;
    std::printf("FTP upload of 1 GiB: Ftp_SendFile %.0f MiB/s, curl -T %.0f MiB/s: %.2fx curl\n", ours, curl,
                ours / curl);
  }
  for (const AbortTimes* t : {&fullSpeed, &rateLimited, &pasvHeld})
    if (t->worstMs > 0)
      std::printf("Ftp_Abort during %s returns in %.1f ms (best), %.1f ms (worst)\n", t->state, t->bestMs,
                  t->worstMs);
  std::fflush(stdout);
}

}  // namespace
