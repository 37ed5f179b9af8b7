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
#include <fstream>
#include <string>
#include <thread>

#include "bench.h"
#include "ftp/ftp.h"
#include "net/net.h"
#include "tests/ftp/real_server.h"
#include "tests/ftp/scripted_server.h"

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
    {
      std::ofstream out(file, std::ios::binary);
      std::string block(1 << 20, '\0');
      for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<char>(i * 7 + (i >> 9));
      for (int64_t written = 0; written < kFileSize; written += block.size())
        out.write(block.data(), block.size());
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

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The best seconds per upload of each side, for the closing lines.
double bestOurs = 0, bestCurl = 0;

void keepBest(double* best, double value) {
  if (*best == 0 || value < *best) *best = value;
}

// Ftp_Abort's time in one state: the best and the worst repetition.
struct AbortTimes {
  const char* state;
  double bestMs = 0, worstMs = 0;
  void add(double ms) {
    keepBest(&bestMs, ms);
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

void BM_FtpSendFile(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ready) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  std::u16string path = wide(s.file);
  for (auto _ : state) {
    auto start = Clock::now();
    if (!Ftp_SendFile(kSession, path.c_str(), u"ours.bxm", 1)) {
      state.SkipWithError("upload did not start");
      return;
    }
    int64_t progress;
    // The uploader reads the progress on every pass of its loop.
    while ((progress = Ftp_Progress(kSession)) != FTP_PROGRESS_FINISHED && progress != FTP_PROGRESS_FAILED)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (progress != FTP_PROGRESS_FINISHED ||
        std::filesystem::file_size(s.server.root + "/ours.bxm") != kFileSize) {
      state.SkipWithError("upload failed");
      return;
    }
    state.SetIterationTime(seconds);
    keepBest(&bestOurs, seconds);
    s.RemoveUploads();
  }
  state.counters["MiB/s"] = kFileSize / 1048576.0 / bestOurs;
}
BENCHMARK(BM_FtpSendFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CurlUpload(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ready) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  std::string command = "curl -s -S -T '" + s.file +
                        "' ftp://brixmaps:wol347@127.0.0.1:" + std::to_string(s.server.port) + "/curl.bxm";
  for (auto _ : state) {
    auto start = Clock::now();
    int status = std::system(command.c_str());
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0 || std::filesystem::file_size(s.server.root + "/curl.bxm") != kFileSize) {
      state.SkipWithError("curl failed (is curl installed?)");
      return;
    }
    state.SetIterationTime(seconds);
    keepBest(&bestCurl, seconds);
    s.RemoveUploads();
  }
  state.counters["MiB/s"] = kFileSize / 1048576.0 / bestCurl;
}
BENCHMARK(BM_CurlUpload)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// How long the cancel button holds the GUI thread: Ftp_Abort during an upload
// that is past 64 MiB, at full speed.
void BM_FtpAbort(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ready) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  std::u16string path = wide(s.file);
  for (auto _ : state) {
    if (!uploadUntil(kSession, path, int64_t{64} << 20)) {
      state.SkipWithError("upload did not get going");
      return;
    }
    double ms = timedAbort(kSession);
    state.SetIterationTime(ms / 1000);
    fullSpeed.add(ms);
    Ftp_DeleteFile(kSession, u"aborted.bxm");
    s.RemoveUploads();
  }
}
BENCHMARK(BM_FtpAbort)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same against a server that reads 1 MiB/s: the sockets hold megabytes
// it has not read, which an abort must not wait for.
void BM_FtpAbortRateLimited(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ready) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  std::u16string path = wide(s.file);
  for (auto _ : state) {
    if (!uploadUntil(kLimitedSession, path, int64_t{2} << 20)) {
      state.SkipWithError("upload did not get going");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the buffers fill
    double ms = timedAbort(kLimitedSession);
    state.SetIterationTime(ms / 1000);
    rateLimited.add(ms);
    Ftp_DeleteFile(kLimitedSession, u"aborted.bxm");
    s.RemoveUploads();
  }
}
BENCHMARK(BM_FtpAbortRateLimited)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same while the server holds its reply to PASV (a scripted server: a
// real one answers at once).
void BM_FtpAbortPasvHeld(benchmark::State& state) {
  Stage& s = stage();
  if (!s.ready) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  std::u16string path = wide(s.file);
  for (auto _ : state) {
    std::atomic<bool> asked{false};
    ScriptedServer server([&](ScriptedPeer& p) {
      p.Send("220 ready\r\n");
      p.Command();
      p.Send("331 password please\r\n");
      p.Command();
      p.Send("230 logged in\r\n");
      p.Command();
      p.Send("200 binary\r\n");
      p.Command();  // PASV, never answered
      asked = true;
      p.WaitForClose();
    });
    if (!Ftp_Open(kHeldSession, u"127.0.0.1", u"brixmaps", u"wol347", 1, server.port()) ||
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
    Ftp_Close(kHeldSession);
    server.Finish();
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
