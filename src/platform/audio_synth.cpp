// Synthesis runs once per clip at start-up over millions of samples; debug builds would take
// seconds without optimisation, so this file is always optimised.
#pragma GCC optimize("O2")
#include "platform/audio_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace platform::AudioSynth {

namespace {

constexpr double kTau = 6.283185307179586;
constexpr int kRate = kSynthRate;

// Fixed-seed noise, independent of the game's generator.
struct Noise {
  std::uint64_t s;
  explicit Noise(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  float White() { return static_cast<float>((Next() >> 40) / double(1ull << 24)) * 2.0f - 1.0f; }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
};

// One period of a sine, read with linear interpolation: much cheaper than std::sin per sample.
struct SineTable {
  static constexpr int kSize = 4096;
  std::array<float, kSize + 1> t{};
  SineTable() {
    for (int i = 0; i <= kSize; ++i) t[i] = static_cast<float>(std::sin(kTau * i / kSize));
  }
  float operator()(double cycles) const {  // sin(2 pi cycles)
    return At(cycles - std::floor(cycles));
  }
  float At(double phase) const {  // phase in [0, 1)
    const double x = phase * kSize;
    const int i = static_cast<int>(x);
    const float a = static_cast<float>(x - i);
    return t[i] + (t[i + 1] - t[i]) * a;
  }
};
const SineTable& Sin() {
  static const SineTable table;
  return table;
}

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

using Buffer = std::vector<float>;

size_t Frames(double seconds) { return static_cast<size_t>(seconds * kRate + 0.5); }
Buffer Seconds(double s) { return Buffer(Frames(s), 0.0f); }

void Normalise(Buffer& b, float peak) {
  float m = 0.0f;
  for (float v : b) m = std::max(m, std::fabs(v));
  if (m <= 0.0f) return;
  for (float& v : b) v *= peak / m;
}

// Adds a sample at index i; with wrap the index folds round the buffer (seamless loops).
inline void Put(Buffer& b, long i, float v, bool wrap) {
  const long n = static_cast<long>(b.size());
  if (wrap) {
    i %= n;
    if (i < 0) i += n;
  } else if (i < 0 || i >= n) {
    return;
  }
  b[static_cast<size_t>(i)] += v;
}

// A struck tone: partials (ratio, gain, decay seconds) with a short attack.
struct Partial {
  double ratio, gain, decay;
};
void Strike(Buffer& b, double start, double hz, double gain, const std::vector<Partial>& partials, double length,
            bool wrap = false, double attack = 0.004) {
  const long s0 = static_cast<long>(start * kRate);
  const long n = static_cast<long>(length * kRate);
  const auto& sn = Sin();
  // Per partial: phase (cycles), phase step, envelope and its per-sample decay factor.
  struct Osc {
    double phase, step, env, fall, gain;
  };
  std::vector<Osc> osc;
  for (const Partial& p : partials) {
    const double f = hz * p.ratio;
    if (f >= kRate / 2) continue;  // above what the clip can hold
    osc.push_back({0.0, f / kRate, 1.0, std::exp(-1.0 / (p.decay * kRate)), p.gain});
  }
  const long attackSamples = std::max(1L, static_cast<long>(attack * kRate));
  for (long k = 0; k < n; ++k) {
    double v = 0.0;
    for (Osc& o : osc) {
      v += o.gain * o.env * sn.At(o.phase);
      o.env *= o.fall;
      o.phase += o.step;
      if (o.phase >= 1.0) o.phase -= 1.0;
    }
    const double env = k < attackSamples ? double(k) / attackSamples : 1.0;
    Put(b, s0 + k, static_cast<float>(gain * env * v), wrap);
    if ((k & 255) == 255) {  // stop once every partial has died away
      double loudest = 0.0;
      for (const Osc& o : osc) loudest = std::max(loudest, o.env * o.gain);
      if (loudest * gain < 1e-5) break;
    }
  }
}

// A held tone with attack, sustain and release; `harmonics` gains of the 1st, 2nd, ... harmonic,
// two voices a few cents apart for warmth. The timbre is baked into one cycle of a table first, so
// each voice costs one lookup per sample whatever the number of harmonics.
void Hold(Buffer& b, double start, double hz, double gain, double duration, double attack, double release,
          const std::vector<double>& harmonics, bool wrap, double detuneCents = 6.0) {
  constexpr int kTable = 2048;
  std::vector<float> cycle(kTable + 1, 0.0f);
  const auto& sn = Sin();
  for (size_t h = 0; h < harmonics.size(); ++h) {
    if (hz * double(h + 2) >= kRate / 2) break;  // keep the top harmonic below the clip's limit
    for (int i = 0; i <= kTable; ++i) cycle[i] += static_cast<float>(harmonics[h] * 0.5 * sn(double(h + 1) * i / kTable));
  }
  auto read = [&](double phase) {
    const double x = phase * kTable;
    const int i = static_cast<int>(x);
    const float a = static_cast<float>(x - i);
    return cycle[i] + (cycle[i + 1] - cycle[i]) * a;
  };
  const long s0 = static_cast<long>(start * kRate);
  const long n = static_cast<long>((duration + release) * kRate);
  const double stepA = hz / kRate, stepB = hz * std::pow(2.0, detuneCents / 1200.0) / kRate;
  double pa = 0.0, pb = 0.25;
  for (long k = 0; k < n; ++k) {
    const double t = double(k) / kRate;
    double env = std::min(1.0, t / attack);
    if (t > duration) env *= std::max(0.0, 1.0 - (t - duration) / release);
    Put(b, s0 + k, static_cast<float>(gain * env * (read(pa) + read(pb))), wrap);
    pa += stepA;
    pb += stepB;
    if (pa >= 1.0) pa -= 1.0;
    if (pb >= 1.0) pb -= 1.0;
  }
}

// One-pole low-pass (a: 0..1, larger is brighter), run round the buffer twice when cyclic so that
// the loop point carries the filter state it would have had.
void LowPass(Buffer& b, float a, bool cyclic) {
  float y = 0.0f;
  for (int pass = 0; pass < (cyclic ? 2 : 1); ++pass)
    for (float& v : b) {
      y += a * (v - y);
      if (pass == (cyclic ? 1 : 0)) v = y;
    }
}
void HighPass(Buffer& b, float a, bool cyclic) {
  Buffer low = b;
  LowPass(low, a, cyclic);
  for (size_t i = 0; i < b.size(); ++i) b[i] -= low[i];
}

Buffer NoiseBuffer(double seconds, std::uint64_t seed) {
  Buffer b = Seconds(seconds);
  Noise n(seed);
  for (float& v : b) v = n.White();
  return b;
}

// ---------------------------------------------------------------- loops

// Pitch 1 is idle-ish: a 50 Hz firing note with a rich, slightly uneven set of harmonics, a
// 25 Hz lope and a little intake rasp. One second, so every part has whole cycles.
Buffer Engine() {
  Buffer b = Seconds(1.0);
  Noise rng(11);
  const auto& sn = Sin();
  std::vector<double> gain, phase;
  for (int k = 1; k <= 36; ++k) {
    const double formant = 1.0 + 1.5 * std::exp(-std::pow((k - 6) / 3.0, 2.0));
    gain.push_back(formant / std::pow(k, 0.9));
    phase.push_back((rng.Next() % 1000) / 1000.0);
  }
  Buffer rasp = NoiseBuffer(1.0, 12);
  LowPass(rasp, 0.25f, true);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    double v = 0.0;
    for (size_t k = 0; k < gain.size(); ++k) v += gain[k] * sn(50.0 * double(k + 1) * t + phase[k]);
    const double lope = 0.8 + 0.2 * sn(25.0 * t);
    b[i] = static_cast<float>(v * lope + 1.2 * rasp[i] * (0.6 + 0.4 * sn(50.0 * t)));
  }
  Normalise(b, 0.8f);
  return b;
}

// A jet of gas: band-limited hiss with a slow swirl.
Buffer Nitro() {
  Buffer b = NoiseBuffer(1.0, 21);
  HighPass(b, 0.08f, true);
  LowPass(b, 0.5f, true);
  const auto& sn = Sin();
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    b[i] *= static_cast<float>(0.75 + 0.25 * sn(2.0 * t));
  }
  Normalise(b, 0.7f);
  return b;
}

// Tyre squeal: a wavering 1 kHz whine over rubbery noise.
Buffer Skid() {
  Buffer b = NoiseBuffer(1.0, 31);
  HighPass(b, 0.1f, true);
  LowPass(b, 0.3f, true);
  const auto& sn = Sin();
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    // Frequency 1000 Hz +- 40 Hz at 6 Hz: the phase term is periodic in the second.
    const double cycles = 1000.0 * t - (40.0 / (kTau * 6.0)) * sn(6.0 * t + 0.25);
    const double whine = sn(cycles) + 0.35 * sn(2.0 * cycles) + 0.15 * sn(3.0 * cycles);
    b[i] = static_cast<float>(0.5 * b[i] + 0.5 * whine * (0.8 + 0.2 * sn(3.0 * t)));
  }
  Normalise(b, 0.7f);
  return b;
}

// Tyres rolling over grass or sand: a low, lumpy rumble with no whine in it.
Buffer Rumble() {
  Buffer b = NoiseBuffer(1.0, 37);
  LowPass(b, 0.02f, true);
  LowPass(b, 0.05f, true);
  HighPass(b, 0.002f, true);
  const auto& sn = Sin();
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    // Clods and tufts: an uneven 9 Hz and 14 Hz beat (whole cycles in the second loop).
    b[i] *= static_cast<float>(0.65 + 0.2 * sn(9.0 * t) + 0.15 * sn(14.0 * t + 0.3));
  }
  Normalise(b, 0.7f);
  return b;
}

// ---------------------------------------------------------------- one-shots

double CrashSeconds(int variant) { return 0.7 + 0.15 * variant; }

Buffer Crash(int variant) {
  const double len = CrashSeconds(variant);
  Buffer b = Seconds(len);
  Noise rng(40 + variant);
  // Body thump: a falling sine.
  const auto& sn = Sin();
  double cycles = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    const double hz = 40.0 + (110.0 + 20.0 * variant) * std::exp(-t / 0.08);
    cycles += hz / kRate;
    b[i] += static_cast<float>(0.9 * std::exp(-t / 0.18) * sn(cycles));
  }
  // Crunch: decaying noise.
  Buffer crunch = NoiseBuffer(len, 50 + variant);
  LowPass(crunch, 0.35f + 0.1f * variant, false);
  for (size_t i = 0; i < b.size(); ++i) b[i] += crunch[i] * static_cast<float>(std::exp(-double(i) / kRate / 0.12));
  // Metal: a few inharmonic partials.
  std::vector<Partial> metal;
  for (int k = 0; k < 4; ++k)
    metal.push_back({1.0 + k * 1.37 + (rng.Below(100) / 400.0), 0.25 / (k + 1), 0.08 + 0.1 * (rng.Below(100) / 100.0)});
  Strike(b, 0.005 * variant, 420.0 + 90.0 * variant, 1.0, metal, len - 0.02);
  Normalise(b, 0.9f);
  return b;
}

Buffer Beep(double hz, double len) {
  Buffer b = Seconds(len);
  Strike(b, 0.0, hz, 1.0, {{1, 1.0, len * 0.6}, {2, 0.25, len * 0.3}, {3, 0.08, len * 0.2}}, len, false, 0.005);
  Normalise(b, 0.7f);
  return b;
}

const std::vector<Partial> kBell = {{1, 1.0, 0.5}, {2.0, 0.4, 0.3}, {2.76, 0.25, 0.2}, {5.4, 0.1, 0.08}};

Buffer Chime(const std::vector<int>& notes, double spacing, double len) {
  Buffer b = Seconds(len);
  for (size_t i = 0; i < notes.size(); ++i)
    Strike(b, spacing * double(i), NoteHz(notes[i]), 1.0, kBell, len - spacing * double(i));
  Normalise(b, 0.7f);
  return b;
}

Buffer Win() {
  Buffer b = Seconds(2.2);
  const std::vector<double> brass = {1.0, 0.5, 0.33, 0.22, 0.12, 0.08};
  const int notes[] = {72, 76, 79};
  for (int i = 0; i < 3; ++i) Hold(b, 0.14 * i, NoteHz(notes[i]), 0.5, 0.12, 0.01, 0.06, brass, false);
  for (int n : {72, 76, 79, 84}) Hold(b, 0.45, NoteHz(n), 0.35, 1.1, 0.02, 0.6, brass, false);
  Strike(b, 0.45, NoteHz(96), 0.4, kBell, 1.5);
  Normalise(b, 0.75f);
  return b;
}

Buffer Fail() {
  Buffer b = Seconds(1.7);
  const std::vector<double> tone = {1.0, 0.0, 0.3, 0.0, 0.12};
  const int notes[] = {67, 66, 65};
  for (int i = 0; i < 3; ++i) Hold(b, 0.3 * i, NoteHz(notes[i]), 0.5, 0.22, 0.02, 0.08, tone, false);
  // The last, long note sags with a slow wobble.
  const auto& sn = Sin();
  double cycles = 0.0;
  for (long k = static_cast<long>(0.9 * kRate); k < static_cast<long>(b.size()); ++k) {
    const double t = double(k) / kRate - 0.9;
    const double hz = NoteHz(64) * (1.0 - 0.02 * t) * (1.0 + 0.012 * std::sin(kTau * 5.0 * t));
    cycles += hz / kRate;
    const double env = std::min(1.0, t / 0.03) * std::max(0.0, 1.0 - t / 0.8);
    b[static_cast<size_t>(k)] += static_cast<float>(0.5 * env * (sn(cycles) + 0.3 * sn(3 * cycles)));
  }
  Normalise(b, 0.7f);
  return b;
}

Buffer Selection() {
  Buffer b = Seconds(0.45);
  const int notes[] = {84, 91, 96};
  for (int i = 0; i < 3; ++i) Strike(b, 0.05 * i, NoteHz(notes[i]), 1.0, {{1, 1.0, 0.15}, {2.0, 0.3, 0.08}}, 0.45 - 0.05 * i);
  Normalise(b, 0.6f);
  return b;
}

Buffer Click() {
  Buffer b = Seconds(0.06);
  Strike(b, 0.0, 2200.0, 1.0, {{1, 1.0, 0.008}, {1.6, 0.4, 0.005}}, 0.06, false, 0.0005);
  Noise n(61);
  for (size_t i = 0; i < 60; ++i) b[i] += 0.3f * n.White() * (1.0f - i / 60.0f);
  Normalise(b, 0.6f);
  return b;
}

Buffer Pop() {
  Buffer b = Seconds(0.16);
  const auto& sn = Sin();
  double cycles = 0.0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    cycles += (300.0 + 400.0 * std::exp(-t / 0.03)) / kRate;
    b[i] = static_cast<float>(std::min(1.0, t / 0.002) * std::exp(-t / 0.04) * (sn(cycles) + 0.2 * sn(2 * cycles)));
  }
  Normalise(b, 0.65f);
  return b;
}

// ---------------------------------------------------------------- music

// A short looping piece: a four-chord progression under a pad, a plucked bass, a melody built from
// a seeded two-bar motif with variations, and light drums. Everything sits on a beat grid and the
// track is a whole number of bars, so the loop point falls on a downbeat.
struct Piece {
  std::uint64_t seed;
  double bpm;
  int bars;
  int root;                            // MIDI note of the key's tonic (octave 4)
  std::vector<std::array<int, 3>> chords;  // scale degrees of each chord, semitones from root
  std::vector<int> scale;              // melody notes, semitones from root
  double swing;                        // 0 straight
};

double PieceSeconds(const Piece& p) { return 4.0 * (60.0 / p.bpm) * p.bars; }

Buffer Compose(const Piece& p) {
  const double beat = 60.0 / p.bpm;
  const double bar = 4.0 * beat;
  Buffer b = Seconds(PieceSeconds(p));
  Noise rng(p.seed);
  const std::vector<double> padTone = {1.0, 0.35, 0.2, 0.1};
  const std::vector<Partial> pluck = {{1, 1.0, 0.35}, {2, 0.35, 0.15}, {3, 0.12, 0.08}};
  const std::vector<Partial> keys = {{1, 1.0, 0.6}, {2, 0.3, 0.25}, {3, 0.1, 0.15}, {4.0, 0.05, 0.05}};

  // The motif: 16 eighth-note steps over two bars; -1 is a rest. Indices into the scale.
  std::vector<int> motif(16);
  int degree = 2 + rng.Below(3);
  for (int i = 0; i < 16; ++i) {
    if (i % 4 != 0 && rng.Below(5) == 0) {
      motif[i] = -1;
      continue;
    }
    degree += rng.Below(5) - 2;
    degree = std::clamp(degree, 0, static_cast<int>(p.scale.size()) - 1);
    motif[i] = degree;
  }

  for (int barIdx = 0; barIdx < p.bars; ++barIdx) {
    const double t0 = bar * barIdx;
    const auto& chord = p.chords[static_cast<size_t>(barIdx) % p.chords.size()];
    // Pad: the chord, held over the bar, released into the next.
    for (int n : chord) Hold(b, t0, NoteHz(p.root + n), 0.08, bar * 0.92, 0.25, 0.6, padTone, true);
    // Bass: root on beats 1 and 3, fifth on the "and" of 4.
    const int bassRoot = p.root - 24 + chord[0];
    Strike(b, t0, NoteHz(bassRoot), 0.35, pluck, beat * 1.8, true);
    Strike(b, t0 + 2 * beat, NoteHz(bassRoot), 0.3, pluck, beat * 1.4, true);
    Strike(b, t0 + 3.5 * beat, NoteHz(bassRoot + 7), 0.22, pluck, beat * 0.5, true);
    // Melody: the motif, varied in the second half of the piece, resting in the last bar's end.
    const bool vary = barIdx >= p.bars / 2;
    for (int step = 0; step < 8; ++step) {
      int m = motif[static_cast<size_t>((barIdx % 2) * 8 + step)];
      if (m < 0) continue;
      if (vary && step % 3 == 1) m = std::clamp(m + (rng.Below(3) - 1) * 2, 0, static_cast<int>(p.scale.size()) - 1);
      if (barIdx == p.bars - 1 && step >= 6) continue;
      const double swingShift = (step % 2 == 1) ? p.swing * beat * 0.5 : 0.0;
      const double when = t0 + step * beat * 0.5 + swingShift;
      const double accent = step % 2 == 0 ? 1.0 : 0.8;
      Strike(b, when, NoteHz(p.root + 12 + p.scale[static_cast<size_t>(m)]), 0.16 * accent, keys, beat * 1.5, true);
    }
    // Drums: kick on 1 and 3, a soft snare on 2 and 4, closed hats on the eighths.
    for (int k = 0; k < 4; ++k) {
      const double when = t0 + k * beat;
      const long s0 = static_cast<long>(when * kRate);
      if (k % 2 == 0) {
        double cycles = 0.0;
        for (long i = 0; i < static_cast<long>(0.25 * kRate); ++i) {
          const double t = double(i) / kRate;
          cycles += (45.0 + 90.0 * std::exp(-t / 0.03)) / kRate;
          Put(b, s0 + i, static_cast<float>(0.45 * std::exp(-t / 0.09) * Sin()(cycles)), true);
        }
      } else {
        for (long i = 0; i < static_cast<long>(0.18 * kRate); ++i) {
          const double t = double(i) / kRate;
          const double v = std::exp(-t / 0.05) * (0.5 * rng.White() + 0.4 * Sin()(190.0 * t));
          Put(b, s0 + i, static_cast<float>(0.12 * v), true);
        }
      }
    }
    for (int h = 0; h < 8; ++h) {
      const double when = t0 + h * beat * 0.5 + ((h % 2 == 1) ? p.swing * beat * 0.5 : 0.0);
      const long s0 = static_cast<long>(when * kRate);
      float prev = 0.0f;
      for (long i = 0; i < static_cast<long>(0.04 * kRate); ++i) {
        const float w = rng.White();
        const float hp = w - prev;  // crude high-pass: a hat is all top end
        prev = w;
        Put(b, s0 + i, 0.035f * hp * static_cast<float>(std::exp(-double(i) / kRate / 0.012)), true);
      }
    }
  }
  Normalise(b, 0.7f);
  return b;
}

const Piece& MusicPiece(int which) {
  static const std::vector<int> majorPenta = {0, 2, 4, 7, 9, 12, 14, 16, 19};
  static const std::vector<int> dorian = {0, 2, 3, 5, 7, 9, 10, 12, 14, 15};
  static const Piece pieces[3] = {
      // bright and driving: I - V - vi - IV in D, 16 bars at 124 bpm (~31 s)
      {101, 124.0, 16, 62, {{0, 4, 7}, {7, 11, 14}, {9, 12, 16}, {5, 9, 12}}, majorPenta, 0.0},
      // laid back, swung: vi - IV - I - V in F, 12 bars at 100 bpm (~29 s)
      {202, 100.0, 12, 65, {{-3, 0, 4}, {-7, -3, 0}, {0, 4, 7}, {-5, -1, 2}}, majorPenta, 0.25},
      // moody: i - VII - VI - VII in A dorian, 16 bars at 132 bpm (~29 s)
      {303, 132.0, 16, 57, {{0, 3, 7}, {-2, 2, 5}, {-4, 0, 3}, {-2, 2, 5}}, dorian, 0.0},
  };
  return pieces[which == 1 || which == 2 ? which - 1 : 2];
}

// A recipe's length in seconds is what its buffer is made with (Seconds, NoiseBuffer), so that
// the clip's length is known without making it.
struct Recipe {
  const char* name;
  double seconds;
  std::function<Buffer()> make;
};

const std::vector<Recipe>& Recipes() {
  static const std::vector<Recipe> r = {
      {"engine", 1.0, Engine},
      {"nitro", 1.0, Nitro},
      {"skid", 1.0, Skid},
      {"rumble", 1.0, Rumble},
      {"crash1", CrashSeconds(0), [] { return Crash(0); }},
      {"crash2", CrashSeconds(1), [] { return Crash(1); }},
      {"crash3", CrashSeconds(2), [] { return Crash(2); }},
      {"countdown", 0.35, [] { return Beep(NoteHz(81), 0.35); }},  // A5
      {"startRace", 0.9, [] { return Beep(NoteHz(93), 0.9); }},    // A6
      {"checkpoint", 0.8, [] { return Chime({88, 95}, 0.11, 0.8); }},
      {"speedTrap", 0.8, [] { return Chime({84, 88, 91}, 0.07, 0.8); }},
      {"winSound", 2.2, Win},
      {"failsound", 1.7, Fail},
      {"SelectionSound", 0.45, Selection},
      {"Button", 0.06, Click},
      {"mainButton", 0.16, Pop},
      {"music1", PieceSeconds(MusicPiece(1)), [] { return Compose(MusicPiece(1)); }},
      {"music2", PieceSeconds(MusicPiece(2)), [] { return Compose(MusicPiece(2)); }},
      {"music3", PieceSeconds(MusicPiece(3)), [] { return Compose(MusicPiece(3)); }},
  };
  return r;
}

}  // namespace

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Recipe& r : Recipes()) n.emplace_back(r.name);
    return n;
  }();
  return names;
}

AudioClipRef Make(std::string_view name) {
  for (const Recipe& r : Recipes())
    if (name == r.name) return AudioClip::Deferred(std::string(name), kRate, Frames(r.seconds), r.make);
  return nullptr;
}

}  // namespace platform::AudioSynth
