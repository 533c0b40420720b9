// jack_delay_probe: measures what a JACK client adds to a signal's way
// through the graph, from outside it.
//
//   jack_delay_probe measure --in PORT --out PORT [--impulses K] [--spacing SAMPLES]
//   jack_delay_probe play FILE --in PORT --out PORT
//
// It opens two clients, "probe" and "wire" (which copies its input to its
// output). measure sends K impulses (default 5, 48000 samples apart) at
// the same frame into two loops: probe -> wire -> probe, which takes the
// graph's own cycle delay B, and probe -> PORT given by --in, the client
// under test, its port --out -> probe, which takes T. Frames are counted in
// the probe's process callback, so a late cycle does not change a figure.
// It prints one line per impulse and then
//   B <b> | T <t> | T-B <d> | through <n> of <k> | xruns <x>
// where T is the delay (within one sample) that most impulses came back
// with and n how many did (T and T-B "none" when none came through). A
// client that misses a cycle's deadline under load hands its output to the
// next cycle, so a single impulse can come back a period late; the delay the
// client itself adds is what most impulses show. play sends a mono
// WAV at the server's rate into --in and records --out for the file's length
// plus one second, then prints
//   played <n> | finite yes|no | peak <p> | rms <r> | xruns <x>
// Exit codes: 0 done, 1 usage, 2 a JACK or file failure, 3 no impulse came
// back through the wire (the graph did not run).

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/common/WavFile.h"

namespace {

constexpr float kImpulse = 0.5f;
constexpr float kThreshold = 0.25f;
constexpr int kMaxImpulses = 64;
constexpr long kNotFound = -1;

struct Loop {
  jack_port_t* send = nullptr;
  jack_port_t* receive = nullptr;
  std::atomic<long> delay[kMaxImpulses];
  Loop() {
    for (auto& d : delay) d.store(kNotFound);
  }
};

struct Probe {
  jack_client_t* client = nullptr;
  jack_client_t* wire = nullptr;
  jack_port_t* wireIn = nullptr;
  jack_port_t* wireOut = nullptr;
  Loop throughWire, throughTarget;
  // measure: the frame of impulse k is start + k * spacing.
  int impulses = 5;
  long spacing = 48000;
  std::atomic<long> start{std::numeric_limits<long>::max() / 2};  // set once the connections settled
  // play: the file goes out from frame `start`, everything coming back is kept.
  std::vector<float> playback;
  std::vector<float> recorded;
  std::atomic<long> frames{0};
  std::atomic<int> xruns{0};
  bool playing = false;
};

void scan(Loop& loop, const float* in, jack_nframes_t n, long at, long start, const Probe& p) {
  for (jack_nframes_t i = 0; i < n; ++i) {
    if (std::fabs(in[i]) <= kThreshold) continue;
    const long frame = at + static_cast<long>(i);
    if (frame < start) continue;
    const long k = (frame - start) / p.spacing;
    if (k >= p.impulses) continue;
    long expected = kNotFound;
    // The first crossing after impulse k's frame belongs to it.
    loop.delay[k].compare_exchange_strong(expected, frame - (start + k * p.spacing));
  }
}

void emit(Loop& loop, jack_nframes_t n, long at, long start, const Probe& p) {
  auto* out = static_cast<float*>(jack_port_get_buffer(loop.send, n));
  std::fill(out, out + n, 0.0f);
  for (jack_nframes_t i = 0; i < n; ++i) {
    const long offset = at + static_cast<long>(i) - start;
    if (offset >= 0 && offset % p.spacing == 0 && offset / p.spacing < p.impulses) out[i] = kImpulse;
  }
}

int probeProcess(jack_nframes_t n, void* arg) {
  auto& p = *static_cast<Probe*>(arg);
  const long at = p.frames.load(std::memory_order_relaxed);
  const long start = p.start.load(std::memory_order_acquire);
  const auto* fromWire = static_cast<const float*>(jack_port_get_buffer(p.throughWire.receive, n));
  const auto* fromTarget = static_cast<const float*>(jack_port_get_buffer(p.throughTarget.receive, n));
  if (p.playing) {
    auto* out = static_cast<float*>(jack_port_get_buffer(p.throughTarget.send, n));
    auto* wireOut = static_cast<float*>(jack_port_get_buffer(p.throughWire.send, n));
    std::fill(wireOut, wireOut + n, 0.0f);
    for (jack_nframes_t i = 0; i < n; ++i) {
      const long offset = at + static_cast<long>(i) - start;
      out[i] = offset >= 0 && offset < static_cast<long>(p.playback.size()) ? p.playback[offset] : 0.0f;
      if (offset >= 0 && offset < static_cast<long>(p.recorded.size())) p.recorded[offset] = fromTarget[i];
    }
  } else {
    scan(p.throughWire, fromWire, n, at, start, p);
    scan(p.throughTarget, fromTarget, n, at, start, p);
    emit(p.throughWire, n, at, start, p);
    emit(p.throughTarget, n, at, start, p);
  }
  p.frames.store(at + static_cast<long>(n), std::memory_order_release);
  return 0;
}

int wireProcess(jack_nframes_t n, void* arg) {
  auto& p = *static_cast<Probe*>(arg);
  const auto* in = static_cast<const float*>(jack_port_get_buffer(p.wireIn, n));
  auto* out = static_cast<float*>(jack_port_get_buffer(p.wireOut, n));
  std::copy(in, in + n, out);
  return 0;
}

int countXrun(void* arg) {
  static_cast<Probe*>(arg)->xruns.fetch_add(1);
  return 0;
}

int usage(const char* problem) {
  std::fprintf(stderr,
               "jack_delay_probe: %s\nusage: jack_delay_probe measure --in PORT --out PORT [--impulses K] "
               "[--spacing SAMPLES]\n       jack_delay_probe play FILE --in PORT --out PORT\n",
               problem);
  return 1;
}

int failure(const std::string& what) {
  std::fprintf(stderr, "jack_delay_probe: %s\n", what.c_str());
  return 2;
}

bool connect(jack_client_t* client, const char* from, const char* to) {
  const int error = jack_connect(client, from, to);
  if (error == 0 || error == EEXIST) return true;
  std::fprintf(stderr, "jack_delay_probe: cannot connect %s to %s\n", from, to);
  return false;
}

// Waits (on the wall clock, as a guard against a stopped graph only) until
// the probe has counted `frame` frames.
bool awaitFrame(const Probe& p, long frame, double rate) {
  const auto limit = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(10000 + 4000.0 * frame / rate));
  while (p.frames.load(std::memory_order_acquire) < frame) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct Arguments {
  std::string mode, file, in, out;
  int impulses = 5;
  long spacing = 48000;
};

int parse(int argc, char** argv, Arguments& a) {
  if (argc < 2) return usage("give measure or play");
  a.mode = argv[1];
  if (a.mode != "measure" && a.mode != "play") return usage("give measure or play");
  int i = 2;
  if (a.mode == "play") {
    if (argc < 3) return usage("play needs a file");
    a.file = argv[i++];
  }
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage("an option without its value");
    const std::string value = argv[++i];
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    const bool isNumber = !value.empty() && *end == '\0';
    if (arg == "--in") {
      a.in = value;
    } else if (arg == "--out") {
      a.out = value;
    } else if (arg == "--impulses" && isNumber && number >= 1 && number <= kMaxImpulses) {
      a.impulses = static_cast<int>(number);
    } else if (arg == "--spacing" && isNumber && number >= 64 && number <= 10 * 48000) {
      a.spacing = number;
    } else {
      return usage(("bad option " + arg).c_str());
    }
  }
  if (a.in.empty() || a.out.empty()) return usage("--in and --out are needed");
  return 0;
}

std::string delayText(long d) { return d == kNotFound ? "none" : std::to_string(d); }

// The delay (within one sample) that most of `delays` share, and how many
// share it; kNotFound when none was measured.
std::pair<long, int> mostCommon(const std::vector<long>& delays) {
  long best = kNotFound;
  int bestCount = 0;
  for (long d : delays) {
    const auto count = static_cast<int>(
        std::count_if(delays.begin(), delays.end(), [d](long other) { return std::labs(other - d) <= 1; }));
    if (count > bestCount || (count == bestCount && d < best)) best = d, bestCount = count;
  }
  return {best, bestCount};
}

int report(const Probe& p) {
  std::vector<long> wire, through;
  for (int k = 0; k < p.impulses; ++k) {
    const long b = p.throughWire.delay[k].load(), t = p.throughTarget.delay[k].load();
    std::printf("impulse %d: wire %s | through %s\n", k + 1, delayText(b).c_str(), delayText(t).c_str());
    if (b != kNotFound) wire.push_back(b);
    if (t != kNotFound) through.push_back(t);
  }
  const auto [b, wireCount] = mostCommon(wire);
  const auto [t, throughCount] = mostCommon(through);
  if (wireCount == 0) {
    std::printf("B none | T %s | through %d of %d\n", delayText(t).c_str(), throughCount, p.impulses);
    return 3;
  }
  std::printf("B %ld | T %s | T-B %s | through %d of %d | xruns %d\n", b, delayText(t).c_str(),
              t == kNotFound ? "none" : std::to_string(t - b).c_str(), throughCount, p.impulses, p.xruns.load());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  if (const int code = parse(argc, argv, a); code != 0) return code;
  Probe p;
  p.impulses = a.impulses;
  p.spacing = a.spacing;
  std::optional<morvanta::tools::WavAudio> wav;
  if (a.mode == "play") {
    std::string error;
    wav = morvanta::tools::readWavFile(a.file, error);
    if (!wav) return failure(a.file + ": " + error);
  }

  jack_status_t status{};
  p.client = jack_client_open("probe", JackNoStartServer, &status);
  p.wire = jack_client_open("wire", JackNoStartServer, &status);
  if (p.client == nullptr || p.wire == nullptr) return failure("no JACK server to connect to");
  const double rate = jack_get_sample_rate(p.client);
  if (wav) {
    if (wav->sampleRate != static_cast<int>(rate))
      return failure(a.file + " is at " + std::to_string(wav->sampleRate) + " Hz, the server at " +
                     std::to_string(static_cast<int>(rate)));
    p.playback = wav->channel(0);
    p.recorded.assign(p.playback.size() + static_cast<std::size_t>(rate), 0.0f);
    p.playing = true;
  }
  const auto port = [](jack_client_t* c, const char* name, unsigned long flags) {
    return jack_port_register(c, name, JACK_DEFAULT_AUDIO_TYPE, flags, 0);
  };
  p.throughWire.send = port(p.client, "to_wire", JackPortIsOutput);
  p.throughWire.receive = port(p.client, "from_wire", JackPortIsInput);
  p.throughTarget.send = port(p.client, "to_target", JackPortIsOutput);
  p.throughTarget.receive = port(p.client, "from_target", JackPortIsInput);
  p.wireIn = port(p.wire, "in", JackPortIsInput);
  p.wireOut = port(p.wire, "out", JackPortIsOutput);
  if (!p.throughWire.send || !p.throughWire.receive || !p.throughTarget.send || !p.throughTarget.receive ||
      !p.wireIn || !p.wireOut)
    return failure("cannot register the ports");
  jack_set_process_callback(p.client, probeProcess, &p);
  jack_set_process_callback(p.wire, wireProcess, &p);
  jack_set_xrun_callback(p.client, countXrun, &p);
  if (jack_activate(p.client) != 0 || jack_activate(p.wire) != 0) return failure("cannot activate the clients");
  const bool connected = connect(p.client, "probe:to_wire", "wire:in") &&
                         connect(p.client, "wire:out", "probe:from_wire") &&
                         connect(p.client, "probe:to_target", a.in.c_str()) &&
                         connect(p.client, a.out.c_str(), "probe:from_target");
  int code = 0;
  if (!connected) {
    code = failure("the ports cannot be connected");
  } else {
    // Half a second after the connections settle, the first impulse or sample goes out.
    awaitFrame(p, 1, rate);
    const long begin = p.frames.load(std::memory_order_acquire) + static_cast<long>(rate / 2);
    p.start.store(begin, std::memory_order_release);
    const long end = p.playing ? begin + static_cast<long>(p.recorded.size())
                               : begin + static_cast<long>(p.impulses) * p.spacing;
    if (!awaitFrame(p, end, rate)) {
      code = failure("the JACK graph stopped running");
    } else if (p.playing) {
      jack_deactivate(p.client);
      bool finite = true;
      double peak = 0.0, energy = 0.0;
      for (float x : p.recorded) {
        if (!std::isfinite(x)) {
          finite = false;
          continue;
        }
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
        energy += static_cast<double>(x) * x;
      }
      std::printf("played %zu | finite %s | peak %.4f | rms %.5f | xruns %d\n", p.playback.size(),
                  finite ? "yes" : "no", peak, std::sqrt(energy / static_cast<double>(p.recorded.size())),
                  p.xruns.load());
    } else {
      code = report(p);
    }
  }
  jack_client_close(p.wire);
  jack_client_close(p.client);
  return code;
}
