// `slipstream bench render`: a race drawn off-screen at 1280 x 720 while the AI rides every bike,
// with the frame's wall time, the CPU time of the main thread and of all threads, and the
// renderer's counters. Without --level it draws level 1 (five racers) and level 20 (eight racers,
// the dearest to draw), one report each; without --quality at the level the game starts at with
// this renderer.
//
// The simulation advances 1/60 s per frame whatever the drawing costs, so that every run sees
// the same race; each frame ends with glFinish so that the software rasteriser's queued work is
// counted in the frame that made it.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "app/commands.h"
#include "app/windowed.h"
#include "hud/hud_install.h"
#include "platform/bullet/physics_world.h"
#include "platform/engine.h"
#include "platform/gl/egl_context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_memory.h"
#include "platform/gl/gl_renderer.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/quality.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "race/race_manager.h"
#include "race/race_scenes.h"

using namespace platform;

namespace app {

namespace {
double CpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
// Every thread of the process: the rasteriser's workers too. Unlike the wall time it hardly
// moves when other programs share the machine, so it is the figure to compare changes by.
double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

template <typename T>
T Percentile(std::vector<T> v, double p) {
  if (v.empty()) return T{};
  std::sort(v.begin(), v.end());
  size_t k = static_cast<size_t>(std::clamp(p, 0.0, 1.0) * static_cast<double>(v.size() - 1) + 0.5);
  return v[k];
}

struct BenchSettings {
  double seconds = 20.0, warmup = 9.0;
  bool withDemo = false;
  bool hud = true;   // the race HUD drawn over the race (--no-hud: the 3D views alone)
  int quality = -1;  // the quality level; -1: the one the game starts at
};

struct Report {
  int level = 0, quality = 0, width = 0, height = 0, frames = 0;
  double fps = 0, ms99 = 0, cpuMs = 0, cpuAllMs = 0, rssMb = 0, uiMs = 0;
  long long tris = 0, trisMax = 0, shadowTris = 0, mirrorTris = 0;
  int calls = 0, uiElements = 0, uiCalls = 0;
};

std::string Json(const Report& r, const std::string& renderer) {
  return fmt::format(
      "{{\"bench\":\"render\",\"level\":{},\"quality\":{},\"width\":{},\"height\":{},\"frames\":{},\"fps\":{:.1f},"
      "\"frameMs99\":{:.2f},\"cpuMsPerFrame\":{:.2f},\"cpuMsAllThreads\":{:.2f},\"triangles\":{},\"trianglesMax\":{},"
      "\"shadowTriangles\":{},\"mirrorTriangles\":{},\"drawCalls\":{},\"uiElements\":{},\"uiDrawCalls\":{},"
      "\"uiMsPerFrame\":{:.3f},\"peakRssMb\":{:.1f},\"renderer\":\"{}\"}}",
      r.level, r.quality, r.width, r.height, r.frames, r.fps, r.ms99, r.cpuMs, r.cpuAllMs, r.tris, r.trisMax, r.shadowTris,
      r.mirrorTris, r.calls, r.uiElements, r.uiCalls, r.uiMs, r.rssMb, renderer);
}

void PrintText(const Report& r, const std::string& renderer) {
  std::printf("render bench: level %d, quality %d, %dx%d, %d frames, %s\n", r.level, r.quality, r.width, r.height, r.frames,
              renderer.c_str());
  std::printf("  fps (median)     %8.1f\n  frameMs99        %8.2f\n  cpuMsPerFrame    %8.2f (all threads %.2f)\n", r.fps, r.ms99,
              r.cpuMs, r.cpuAllMs);
  std::printf("  triangles        %8lld (max %lld; shadow pass %lld; mirror views %lld)\n  draw calls       %8d\n  peakRssMb        %8.1f\n",
              r.tris, r.trisMax, r.shadowTris, r.mirrorTris, r.calls, r.rssMb);
  std::printf("  UI               %8.3f ms a frame on the main thread, %d draw calls, %d elements\n", r.uiMs, r.uiCalls,
              r.uiElements);
}

// "shot.png" for level 20 of several: "shot-level20.png".
std::string ShotFor(const std::string& path, int level, bool several) {
  if (!several || path.empty()) return path;
  const size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  return path.substr(0, dot) + fmt::format("-level{}", level) + path.substr(dot);
}

// One level drawn for `b.seconds`; 0, or the exit code.
int RunLevel(const WindowedRaceOptions& o, const BenchSettings& b, Report& r) {
  std::vector<double> frameMs;
  std::vector<long long> triangles, mirrorTriangles;
  std::vector<int> drawCalls;
  std::vector<long long> shadowTriangles;
  std::vector<double> uiMs;
  std::vector<int> uiCalls;
  double cpu = 0.0, cpuAll = 0.0;
  r = Report{};
  r.level = o.level;
  r.width = o.width;
  r.height = o.height;
  {
    Engine engine;
    Random::Seed(o.seed);
    auto owned = std::make_unique<gl::GlRenderer>(o.width, o.height);
    if (!owned->ok()) {
      std::fprintf(stderr, "slipstream bench render: %s\n", owned->error().c_str());
      return 1;
    }
    gl::GlRenderer* gr = owned.get();
    // Each frame is waited for when the next begins (as a window shows it): nothing to add.
    engine.SetRender(std::move(owned));
    if (!o.kinematic) engine.SetPhysics(std::make_unique<PhysicsWorld>());
    if (b.hud) hud::Install();
    Quality::Install(engine);
    Quality::SetGraphicsMemoryMB(gl::GraphicsMemoryMB());
    r.quality = b.quality >= 0 ? b.quality : Quality::StartLevel();
    Quality::SetLevel(r.quality);
    PrepareRaceLook(o.kinematic);
    std::string error;
    const std::string scene = SetUpRace(o, error);
    if (scene.empty()) {
      std::fprintf(stderr, "slipstream bench render: %s\n", error.c_str());
      return 1;
    }
    RegisterRaceScenes();
    SceneManager::LoadScene(scene);

    // Past the help page and the count-down, in coarse frames.
    auto chores = [&] {
      RaceChores(true);
      if (RaceManager::instance()) EnsureViewCamera(o.view);
      Quality::ApplyToCameras();
    };
    const double warmEnd = Time::UnscaledTime() + b.warmup;
    bool demoBuilt = false;
    while (Time::UnscaledTime() < warmEnd) {
      chores();
      engine.RunFrame(0.1);
      if (b.withDemo && !demoBuilt && RaceManager::instance()) {
        BuildUiDemo();  // a screen of every kind of element over the race
        demoBuilt = true;
      }
    }
    const int count = static_cast<int>(b.seconds * 60.0 + 0.5);
    for (int f = 0; f < count; ++f) {
      chores();
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = ThreadCpuSeconds(), a0 = ProcessCpuSeconds();
      engine.RunFrame(1.0 / 60.0);
      cpu += ThreadCpuSeconds() - c0;
      cpuAll += ProcessCpuSeconds() - a0;
      frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      triangles.push_back(gr->Stats().triangles);
      drawCalls.push_back(gr->Stats().drawCalls);
      shadowTriangles.push_back(gr->Stats().shadowTriangles);
      mirrorTriangles.push_back(gr->Stats().targetTriangles);
      // The UI's share: building and drawing it after the views, and laying it out and
      // delivering its events after the input sample.
      const auto* ui = ui::UiSystem::Current();
      uiMs.push_back(gr->Stats().uiMilliseconds + (ui ? ui->stats().layoutMs + ui->stats().eventsMs : 0.0));
      uiCalls.push_back(gr->Stats().uiDrawCalls);
      r.uiElements = ui ? ui->stats().elements : 0;
      ++r.frames;
    }
    if (!o.session.screenshot.empty() && !gr->SaveScreenshot(o.session.screenshot)) return 1;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double medianMs = Percentile(frameMs, 0.5);
  r.fps = medianMs > 0 ? 1000.0 / medianMs : 0.0;
  r.ms99 = Percentile(frameMs, 0.99);
  r.cpuMs = r.frames ? cpu * 1000.0 / r.frames : 0.0;
  r.cpuAllMs = r.frames ? cpuAll * 1000.0 / r.frames : 0.0;
  r.tris = Percentile(triangles, 0.5);
  r.trisMax = Percentile(triangles, 1.0);
  r.calls = Percentile(drawCalls, 0.5);
  r.shadowTris = Percentile(shadowTriangles, 0.5);
  r.mirrorTris = Percentile(mirrorTriangles, 0.5);
  r.rssMb = static_cast<double>(ru.ru_maxrss) / 1024.0;  // the process's peak so far
  r.uiMs = Percentile(uiMs, 0.5);
  r.uiCalls = Percentile(uiCalls, 0.5);
  return 0;
}
}  // namespace

int RunBenchRender(const Args& args, const GlobalOptions& global) {
  WindowedRaceOptions o;
  o.autopilot = true;
  o.seed = global.seed;
  BenchSettings b;
  bool json = false, levelGiven = false;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    double d = 0;
    if (a == "--json") {
      json = true;
    } else if (a == "--no-hud") {
      b.hud = false;
    } else if (a == "--ui-demo") {
      b.withDemo = true;
    } else if (a == "--quality") {
      if (i + 1 >= args.size() || !ParseFloat(args[i + 1], d) || d < 0 || d >= Quality::kLevelCount || d != static_cast<int>(d)) {
        std::fprintf(stderr, "slipstream bench render: --quality needs a level from 0 to %d\n", Quality::kLevelCount - 1);
        return 2;
      }
      b.quality = static_cast<int>(d);
      ++i;
    } else if (a == "--seconds" || a == "--warmup") {
      if (i + 1 >= args.size() || !ParseFloat(args[i + 1], d) || d < 0) {
        std::fprintf(stderr, "slipstream bench render: %s needs a number of seconds from 0\n", a.c_str());
        return 2;
      }
      (a == "--seconds" ? b.seconds : b.warmup) = d;
      ++i;
    } else {
      levelGiven = levelGiven || a == "--level";
      rest.push_back(a);
    }
  }
  if (auto err = ParseWindowedOptions(rest, o)) {
    std::fprintf(stderr, "slipstream bench render: %s\n", err->c_str());
    return 2;
  }
  b.seconds = std::max(b.seconds, 1.0 / 60.0);
  // Level 1 is the cheapest race to draw, level 20 the dearest (eight racers in the canyon).
  const std::vector<int> levels = levelGiven ? std::vector<int>{o.level} : std::vector<int>{1, 20};

  Log::SetStderrLevel(LogLevel::Warning);
  SetPrefs(MakeMemoryPrefStore());
  std::string why;
  auto context = gl::EglContext::Create(&why);
  if (!context) {
    std::fprintf(stderr, "slipstream bench render: no off-screen OpenGL: %s\n", why.c_str());
    return 1;
  }
  const std::string rendererName = context->RendererName();
  std::vector<std::string> reports;
  for (int level : levels) {
    WindowedRaceOptions one = o;
    one.level = level;
    one.session.screenshot = ShotFor(o.session.screenshot, level, levels.size() > 1);
    Report r;
    if (const int code = RunLevel(one, b, r)) return code;
    if (json) {
      reports.push_back(Json(r, rendererName));
    } else {
      PrintText(r, rendererName);
      std::fflush(stdout);
    }
  }
  // One level: its report; several: an array of them, in the order drawn.
  if (json && reports.size() == 1) {
    std::printf("%s\n", reports[0].c_str());
  } else if (json) {
    std::string all = "[";
    for (const std::string& r : reports) all += (all.size() > 1 ? "," : "") + r;
    std::printf("%s]\n", all.c_str());
  }
  return 0;
}

}  // namespace app
