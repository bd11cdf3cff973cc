#include "app/windowed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "app/cli.h"
#include "camera/child_camera_position.h"
#include "camera/player_camera.h"
#include "camera/race_cameras.h"
#include "camera/reflection.h"
#include "platform/speed_units.h"
#include "platform/audio.h"
#include "platform/bullet/physics_world.h"
#include "platform/engine.h"
#include "platform/gl/egl_context.h"
#include "platform/gl/gl_memory.h"
#include "platform/gl/gl_renderer.h"
#include "platform/native_desktop.h"
#include "platform/quality.h"
#include "platform/adverts.h"
#include "shell/ad.h"
#include "shell/start_scene.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/maths.h"
#include "platform/openal/openal_audio.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/window.h"
#include "hud/hud_install.h"
#include "hud/hud_layout.h"
#include "hud/race_ui.h"
#include "menu/garage_scene.h"
#include "menu/menu_manager.h"
#include "race/headless_race.h"
#include "race/kinematic_racer.h"
#include "race/level_manager.h"
#include "race/race_container.h"
#include "race/race_manager.h"
#include "race/race_scenes.h"
#include "race/sound_manager.h"
#include "track/statistics.h"
#include "track/track_builder.h"
#include "track/track_look.h"
#include "vehicle/bike_look.h"
#include "vehicle/car_look.h"
#include "vehicle/skid_surfaces.h"

using namespace platform;

namespace app {

namespace {

// A spectator's view of the player's racer for demos and screenshots: chase, first person, wide
// or a view back at the grid. It stands in for the race's own player camera (which it switches
// off) and works on unscaled time, so that it keeps following while the race is paused or the
// help page holds it.
class ViewCamera : public Component {
 public:
  WindowedView mode = WindowedView::Chase;

  void LateUpdate() override {
    if (!target_) {
      GameObject* p = FindWithTag("Player");
      if (!p) return;
      target_ = Handle<GameObject>(p);
      snap_ = true;
    }
    const Transform& t = target_.Get()->transform();
    glm::vec3 pos = t.Position();
    glm::vec3 fwd = t.Forward();
    fwd.y = 0;
    fwd = glm::length(fwd) > 1e-3f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
    const glm::vec3 up(0, 1, 0), right = glm::cross(up, fwd);
    Camera* cam = gameObject()->GetComponent<Camera>();
    glm::vec3 eye, look;
    float fov = 60.0f;
    switch (mode) {
      case WindowedView::Chase:
        eye = pos - fwd * 5.2f + up * 2.1f;
        look = pos + fwd * 4.0f + up * 0.9f;
        break;
      case WindowedView::FirstPerson: {
        // At the front of the rider's helmet, leaning with the chassis.
        const Transform* c = Chassis();
        eye = c ? c->TransformPoint({0.0f, 1.08f, 0.43f}) : t.TransformPoint({0.0f, 1.58f, 0.4f});
        const Transform& frame = c ? *c : t;
        look = eye + frame.Forward() * 10.0f - frame.Up() * 1.2f;
        fov = 70.0f;
        break;
      }
      case WindowedView::Wide:
        eye = pos - fwd * 38.0f + right * 30.0f + up * 26.0f;
        look = pos + fwd * 10.0f;
        fov = 55.0f;
        break;
      case WindowedView::Grid: {
        // Ahead of the whole field, looking back at it.
        glm::vec3 centre(0.0f);
        int n = 0;
        for (Statistics* s : FindObjectsOfType<Statistics>()) {
          centre += s->transform().Position();
          ++n;
        }
        centre = n ? centre / static_cast<float>(n) : pos;
        eye = centre + fwd * 16.0f + right * 7.0f + up * 4.5f;
        look = centre - fwd * 2.0f;
        break;
      }
      case WindowedView::Rider: {
        // Ahead and to the left of the nearest other racer, looking back at its rider.
        const Transform* near = &t;
        float best = 1e9f;
        for (Statistics* s : FindObjectsOfType<Statistics>()) {
          const float d = glm::distance(s->transform().Position(), pos);
          if (&s->transform() != &t && d < best) {
            best = d;
            near = &s->transform();
          }
        }
        const glm::vec3 at = near->Position();
        glm::vec3 f = near->Forward();
        f.y = 0;
        f = glm::length(f) > 1e-3f ? glm::normalize(f) : fwd;
        const glm::vec3 r = glm::cross(up, f);
        eye = at + f * 1.4f - r * 3.2f + up * 1.3f;
        look = at + up * 0.9f;
        fov = 50.0f;
        break;
      }
    }
    const float dt = Time::UnscaledDeltaTime();
    const float k = (snap_ || mode == WindowedView::FirstPerson || mode == WindowedView::Rider) ? 1.0f : 1.0f - std::exp(-7.0f * dt);
    eye_ = snap_ ? eye : eye_ + (eye - eye_) * k;
    look_ = snap_ ? look : look_ + (look - look_) * k;
    snap_ = false;
    transform().SetPositionAndRotation(eye_, Maths::LookRotation(look_ - eye_, up));
    if (cam) cam->fieldOfView = fov;
  }

 private:
  const Transform* Chassis() {
    if (!chassis_ && target_) {
      target_.Get()->VisitTree(false, [&](GameObject& g) {
        if (!chassis_ && g.name == "Chassis") chassis_ = Handle<GameObject>(&g);
        return !chassis_;
      });
    }
    return chassis_ ? &chassis_.Get()->transform() : nullptr;
  }
  Handle<GameObject> target_, chassis_;
  glm::vec3 eye_{0.0f}, look_{0.0f, 0.0f, 1.0f};
  bool snap_ = true;
};

// Scripted riders with bike models on them.
race::RacerTemplateSet DressedKinematic(int bike) {
  race::RacerTemplateSet set = race::MakeKinematicRacerTemplates(bike);
  auto dress = [](const TemplateRef& t, int skin) -> TemplateRef {
    if (!t) return t;
    return MakeTemplate(t->name, [t, skin](GameObject& root) {
      t->build(root);
      vehicle::AttachBikeModel(root, skin);
    }, t->active);
  };
  set.player = dress(set.player, bike);
  for (size_t k = 0; k < set.opponents.size(); ++k) {
    int skin = static_cast<int>(k) >= bike ? static_cast<int>(k) + 1 : static_cast<int>(k);
    set.opponents[k] = dress(set.opponents[k], skin);
  }
  return set;
}

// What --trace prints: the player camera's view when it changes, and the ride at the end.
class RideTrace {
 public:
  void Frame(double t) {
    Statistics* player = nullptr;
    for (Statistics* s : RaceManager::Racers())
      if (s->IsPlayer()) player = s;
    if (!player) return;
    const glm::vec3 p = player->transform().Position();
    if (had_) distance_ += glm::distance(p, last_);
    const float dt = Time::DeltaTime();
    if (had_ && dt > 0) topSpeed_ = std::max(topSpeed_, platform::ToSpeedUnit(glm::distance(p, last_) / dt, platform::SpeedUnit::KPH));
    last_ = p;
    had_ = true;
    std::string view = "spectator";
    if (Camera* c = Camera::main())
      if (auto* pc = c->gameObject()->GetComponent<PlayerCamera>(); pc && pc->enabled())
        view = pc->cameraMode == PlayerCamera::CameraMode::Chase   ? "chase"
               : pc->cameraMode == PlayerCamera::CameraMode::Fixed ? "fixed"
                                                                    : "first person";
    if (view != view_) std::printf("%.2f s: view %s\n", t, view.c_str());
    view_ = view;
  }
  void Summary() const {
    std::printf("player rode %.0f m, top speed %.0f km/h\n", distance_, topSpeed_);
    int playing = 0;
    for (AudioSource* s : AudioSource::All()) playing += s->isPlaying() ? 1 : 0;
    const SoundManager* sm = SoundManager::instance();
    const AudioSource* music = sm ? sm->bgmAudio.Get() : nullptr;
    std::printf("sound: %d sources playing, music %s, listener volume %.2f\n", playing,
                music && music->isPlaying() ? fmt::format("track {}", sm->lastIndex).c_str() : "off",
                AudioListener::volume());
  }

 private:
  glm::vec3 last_{0.0f};
  bool had_ = false;
  double distance_ = 0.0;
  float topSpeed_ = 0.0f;
  std::string view_;
};

bool ParseSize(const std::string& s, int& w, int& h) {
  auto x = s.find('x');
  long long a = 0, b = 0;
  if (x == std::string::npos || !ParseInt(s.substr(0, x), a) || !ParseInt(s.substr(x + 1), b)) return false;
  if (a < 16 || b < 16 || a > 8192 || b > 8192) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

}  // namespace

std::optional<std::string> ParseWindowedOptions(const std::vector<std::string>& args, WindowedRaceOptions& o,
                                                bool ignoreUnknown) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (a == "--level" || a == "--bike" || a == "--seed") {
      if (!value(v) || !ParseInt(v, n) || n < 0) return a + " needs a whole number";
      if (a == "--level") o.level = static_cast<int>(n);
      else if (a == "--bike") o.bike = static_cast<int>(n);
      else o.seed = static_cast<std::uint64_t>(n);
    } else if (a == "--offscreen") {
      o.offscreen = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--controls") {
      if (!value(v)) return std::string("--controls needs keys|touch|tilt");
      if (v == "keys") o.controls = hud::ControlType::Keys;
      else if (v == "touch") o.controls = hud::ControlType::Touch;
      else if (v == "tilt") o.controls = hud::ControlType::Tilt;
      else return "unknown control type '" + v + "' (keys|touch|tilt)";
    } else if (a == "--autopilot") {
      o.autopilot = true;
    } else if (a == "--replay") {
      o.replay = true;
    } else if (a == "--kinematic") {
      o.kinematic = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--no-vsync") {
      o.vsync = false;
    } else if (std::string err; ParseSessionOption(args, i, o.session, err)) {
      if (!err.empty()) return err;
    } else if (a == "--size") {
      if (!value(v) || !ParseSize(v, o.width, o.height)) return std::string("--size needs WIDTHxHEIGHT");
    } else if (a == "--view") {
      if (!value(v)) return std::string("--view needs chase|first|wide|grid|rider");
      if (v == "chase") o.view = WindowedView::Chase;
      else if (v == "first") o.view = WindowedView::FirstPerson;
      else if (v == "wide") o.view = WindowedView::Wide;
      else if (v == "grid") o.view = WindowedView::Grid;
      else if (v == "rider") o.view = WindowedView::Rider;
      else return "unknown view '" + v + "' (chase|first|wide|grid|rider)";
    } else if (!ignoreUnknown) {
      return "unknown option '" + a + "'";
    }
  }
  return std::nullopt;
}

void PrepareRaceLook(bool kinematic) {
  vehicle::InstallBikeLook();
  vehicle::InstallCarLook();
  SetTrackDresser([](platform::GameObject& root, const TrackGeometry& geometry) {
    tracklook::DressTrack(root, geometry);
    vehicle::AddSkidSurfaces(root, geometry);
    // Skid marks are scenery to the overview cameras: left out of the minimap, which would
    // otherwise draw itself afresh every time a mark is laid.
    if (Transform* marks = root.transform().Find("Skidmarks")) marks->gameObject()->layer = tracklook::kSceneryLayer;
    // Still water mirrors the sky, the riders and the landmarks; the ground, the small scenery
    // and the water's plain twin on the minimap's layer stay out of the mirror, which would
    // otherwise draw most of the scene a second time.
    if (Transform* water = root.transform().Find("Water")) {
      auto* mirror = water->gameObject()->AddComponent<Reflection>();
      mirror->m_ReflectLayers = Layers::kAll & ~((1u << Layers::kMinimap) | (1u << Layers::kGround) | (1u << tracklook::kSceneryLayer));
      mirror->followQuality = true;
    }
  });
  if (kinematic) race::RacerTemplates() = &DressedKinematic;
  else race::RacerTemplates() = &race::MakeBikeRacerTemplates;
}

void EnsureViewCamera(WindowedView view) {
  // Overview cameras (the minimap) leave the scenery out: it is most of the triangles and
  // reads as noise at that scale.
  // They draw the water's plain twin in place of the mirroring sheet; views draw the reverse.
  for (Camera* c : Camera::allCameras()) {
    if (c->orthographic) c->cullingMask &= ~((1u << tracklook::kSceneryLayer) | (1u << Layers::kWater));
    else c->cullingMask &= ~(1u << Layers::kMinimap);
  }
  Camera* main = Camera::main();
  if (!main) {
    // Another view has the screen (the replay's trackside camera): leave it be.
    for (Camera* c : Camera::allCameras())
      if (c->enabled() && !c->orthographic && !c->targetTexture) return;
    GameObject* g = CreateObject("Main Camera");
    g->tag = "MainCamera";
    auto* cam = g->AddComponent<Camera>();
    cam->nearClipPlane = 0.2f;
    cam->farClipPlane = 650.0f;  // just past the fog's end
    g->AddComponent<ViewCamera>()->mode = view;
    return;
  }
  auto* race = main->gameObject()->GetComponent<PlayerCamera>();
  if (!race || main->gameObject()->GetComponent<ViewCamera>()) return;
  switch (view) {
    case WindowedView::Chase:
      break;
    case WindowedView::FirstPerson: {
      // Once, as soon as the camera has found the bike's positions: step the camera button's
      // way to the first-person one.
      static Handle<PlayerCamera> applied;
      if (applied.Get() == race || !race->target) break;
      applied = Handle<PlayerCamera>(race);
      for (size_t k = 0; k < race->fixedCamPosition.size(); ++k) {
        GameObject* p = race->fixedCamPosition[k].Get();
        auto* marker = p ? p->GetComponent<ChildCameraPosition>() : nullptr;
        if (marker && marker->mode == PlayerCamera::CameraMode::FirstPerson) {
          race->index = static_cast<int>(k);
          race->CycleCameraPositions();
          break;
        }
      }
      break;
    }
    case WindowedView::Wide:
    case WindowedView::Grid:
    case WindowedView::Rider:
      race->SetEnabled(false);
      main->gameObject()->AddComponent<ViewCamera>()->mode = view;
      break;
  }
}

std::string SetUpRace(const WindowedRaceOptions& o, std::string& error) {
  HeadlessRaceOptions choice;
  choice.level = o.level;
  choice.bike = o.bike;
  choice.laps = o.laps;
  choice.opponents = o.opponents;
  choice.raceType = o.raceType;
  choice.difficulty = o.difficulty;
  return PlayFromMenu(choice, error);
}

void RaceChores(bool autopilot, bool replay, bool scripted, AiDifficulty playerSkill) {
  RaceManager* rm = RaceManager::instance();
  if (!rm) return;
  if (replay) rm->autoStartReplay = true;
  // Nobody at the controls: close what waits for the player (the help page, the start pop-up).
  if (!autopilot) return;
  if (Time::TimeScale() == 0.0f && rm->_raceState != RaceState::Paused)
    if (Levelmanager* lm = Levelmanager::mee()) lm->ClosePop();
  // A script works the start pop-up itself (it also closes by itself after a few seconds).
  if (rm->_raceState == RaceState::StartingGrid && !scripted)
    if (hud::RaceUI* ui = hud::RaceUI::instance()) ui->CloseNitroPop();
  // The whole race, the time trial's start line included, stays with the AI.
  rm->autopilot = true;
  rm->playerSkill = playerSkill;
  static Handle<Statistics> handed;  // reads as missing again once that race's scene is gone
  if (handed) return;
  for (Statistics* s : RaceManager::Racers())
    if (s->IsPlayer()) {
      s->AIMode();
      handed = Handle<Statistics>(s);
    }
}

int RunWindowedRace(const WindowedRaceOptions& options) {
  WindowedRaceOptions o = options;
  if (const char* t = std::getenv("SLIP_TRACE"); t && *t && *t != '0') o.trace = true;
  Session session;
  {
    std::string error;
    if (int code = session.Open(o.session, error)) {
      std::fprintf(stderr, "slipstream: %s\n", error.c_str());
      return code;
    }
  }
  std::unique_ptr<Window> window;
  std::unique_ptr<gl::EglContext> egl;
  if (o.headless) {
    // Nothing to open.
  } else if (!o.offscreen) {
    WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.vsync = o.vsync;
    wo.fullscreen = o.fullscreen;
    Window::OpenError why = Window::OpenError::None;
    std::string message;
    window = Window::Open(wo, why, message);
    if (!window) {
      if (why == Window::OpenError::NoDisplay) {
        std::fprintf(stderr, "slipstream: %s; the race runs headless instead\n", message.c_str());
        return kExitNoDisplay;
      }
      std::fprintf(stderr, "slipstream: cannot open the window: %s\n", message.c_str());
      return 1;
    }
  } else {
    std::string why;
    egl = gl::EglContext::Create(&why);
    if (!egl) {
      std::fprintf(stderr, "slipstream: no off-screen OpenGL: %s\n", why.c_str());
      return 1;
    }
  }

  int exitCode = 0;
  {
    Engine engine;  // after the context, so that it (and the renderer) go first
    Random::Seed(o.seed);
    gl::GlRenderer* gr = nullptr;
    if (!o.headless) {
      glm::ivec2 size = window ? window->DrawableSize() : glm::ivec2(o.width, o.height);
      auto renderer = std::make_unique<gl::GlRenderer>(size.x, size.y);
      if (!renderer->ok()) {
        std::fprintf(stderr, "slipstream: renderer: %s\n", renderer->error().c_str());
        return 1;
      }
      gr = renderer.get();
      engine.SetRender(std::move(renderer));
    } else {
      Screen::SetSize(o.width, o.height);  // the UI lays out for this size
    }
    auto input = std::make_unique<InputSystem>();
    InputSystem* in = input.get();
    engine.SetInput(std::move(input));
    session.Attach(*in);
    // The desktop's native side answers the adverts and publisher buttons from native.json.
    if (!o.dataDir.empty()) engine.SetNative(std::make_unique<DesktopNative>(o.dataDir));
    shell::InstallAdverts();
    // The scheduler is there from the first scene on, whichever scene that is.
    if (!AD::exists()) CreateObject("AD")->AddComponent<AD>();
    Quality::Install(engine);
    if (gr) {
      std::string how;
      Quality::SetGraphicsMemoryMB(gl::GraphicsMemoryMB(&how));
      Log::Infof("Graphics memory {} MB ({})", Quality::GraphicsMemoryMB(), how);
    }
    // A window plays through the sound device (silently, said once in the log, when none
    // opens); off-screen and headless runs are demos and tests and stay quiet.
    InstallAudio(engine, window ? AudioMode::Device : AudioMode::Silent);
    // The game ("Menu") goes on to races: it needs what a race needs.
    const bool game = o.scene == "Start" || o.scene == "Menu";
    const bool race = o.scene.empty() || game;
    if (!o.kinematic && race) engine.SetPhysics(std::make_unique<PhysicsWorld>());
    // Who rides the player's bike: the script when there is one, else the player in a window;
    // the AI with --autopilot and in unattended runs.
    const bool autopilot = o.autopilot || (!window && !session.scripted());

    bool screenshotNow = false;
    int shotCounter = 0;
    if (window) {
      window->ConnectInput(in);
      gr->onFrameDrawn = [&] {
        glm::ivec2 d = window->DrawableSize();
        gr->BlitToDefaultFramebuffer(d.x, d.y);
        window->Swap();
      };
      // The frame is the window's size; the quality level's resolution scale draws the 3D views
      // smaller inside it (RenderSettings::renderScale), so the UI stays sharp.
      gr->Resize(window->DrawableSize().x, window->DrawableSize().y);
      Quality::SetFullScreenHandlers([&](bool on) { window->SetFullscreen(on); }, [&] { return window->fullscreen(); });
      window->onResized = [&](int w, int h) {
        gr->Resize(w, h);
        if (o.trace) std::printf("resized to %d x %d%s\n", w, h, window->fullscreen() ? " (fullscreen)" : "");
      };
      window->onScreenshotKey = [&] { screenshotNow = true; };
      window->onFocusLost = o.onFocusLost ? o.onFocusLost : [&o] {
        if (RaceManager* rm = RaceManager::instance(); rm && rm->_raceState == RaceState::Racing) {
          rm->PauseRace();
          if (o.trace) std::printf("focus lost: race paused\n");
        }
      };
    }

    if (race) {
      hud::Install();
      hud::Settings().controls = o.controls;
      PrepareRaceLook(o.kinematic);
    }
    if (race) shell::Install();  // the publisher's pages in every menu scene
    if (game) {
      shell::RegisterStartScene();  // build position 0, before the menu's 1
      RegisterMenuScene();
      RegisterRaceScenes();
      SceneManager::LoadScene(o.scene);
    } else if (o.scene.empty()) {
      std::string error;
      const std::string scene = SetUpRace(o, error);
      if (scene.empty()) {
        std::fprintf(stderr, "slipstream: %s\n", error.c_str());
        return 1;
      }
      shell::RegisterStartScene();
      RegisterMenuScene();  // every way out of the race lands in the garage
      RegisterRaceScenes();
      SceneManager::LoadScene(scene);
    } else {
      RegisterUiDemoScene();
      SceneManager::LoadScene(o.scene);
    }
    bool quitFromMenu = false;
    Handle<MenuManager> hooked;

    const double start = Time::UnscaledTime();
    RideTrace trace;
    // Headless and off-screen runs need an end: the session's, else (races) the race's.
    const bool unattended = !window;
    auto frame = [&]() -> bool {
      // Escape is the player's pause key; Ctrl+Q or closing the window quits.
      if (window && Input::GetKeyDown(KeyCode::Q) &&
          (Input::GetKey(KeyCode::LeftControl) || Input::GetKey(KeyCode::RightControl)))
        return false;
      if (quitFromMenu) return false;
      // The garage's quit button ends the run.
      if (MenuManager* menu = MenuManager::instance(); menu && hooked.Get() != menu) {
        hooked = Handle<MenuManager>(menu);
        menu->onQuit = [&quitFromMenu] { quitFromMenu = true; };
      }
      if (race) {
        RaceChores(autopilot, o.replay, session.scripted(), o.playerSkill);
        if (RaceManager::instance() && gr) EnsureViewCamera(o.view);
        Quality::ApplyToCameras();
      }
      const double t = Time::UnscaledTime() - start;
      if (o.trace) trace.Frame(t);
      if (!session.AfterFrame(t, gr, unattended)) return false;
      if (screenshotNow && gr) {
        screenshotNow = false;
        std::string name = fmt::format("slipstream-{}.png", ++shotCounter);
        if (gr->SaveScreenshot(name)) std::printf("screenshot %s\n", name.c_str());
      }
      if (unattended && !session.HasEnd()) {
        // Nothing says when to stop: a race ends with the race, a screen after a moment.
        RaceManager* rm = RaceManager::instance();
        if (!race && t >= 2.0) return false;
        if (game && !rm && t >= 2.0) return false;
        if (rm && (rm->_raceState == RaceState::Complete || rm->_raceState == RaceState::KnockedOut) && t > 5.0)
          return false;
        if (t >= 900.0) return false;
      }
      return !engine.QuitRequested();
    };
    if (o.headless) {
      while (true) {
        engine.RunFrame(TimeState::kTickMicros / 1e6);
        if (!frame()) break;
      }
    } else {
      RealtimeDriver driver(engine, [&] {
        if (window && !window->Pump()) return false;
        return frame();
      });
      driver.Run();
    }
    if (o.trace) trace.Summary();
    session.Detach();
    Quality::onChanged().clear();
    Quality::SetFullScreenHandlers(nullptr, nullptr);
    Adverts::SetProvider(nullptr);
    if (session.exitCode()) exitCode = session.exitCode();
  }
  return exitCode;
}

}  // namespace app
