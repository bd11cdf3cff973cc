#pragma once
// The level set-up of a race scene: which level's track is switched on, what the race manager is
// handed, the minimap camera, speed traps or checkpoints, and the help page that holds the race on
// levels 1 to 5.
//
// Scene start-up order: the scene opens with the level manager active and the main container (the
// race manager and its companions) inactive. The level manager's first start step configures the
// level and then switches the main container on, so the race manager is created and starts only
// after it has its containers.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/render.h"
#include "race/race_manager.h"

// One level's track objects (on the track's own object, which stays inactive until chosen).
class TrackManager : public platform::Component {
 public:
  platform::Handle<platform::GameObject> SpeedTrapObj;
  platform::Handle<platform::GameObject> CheckPointObj;
  platform::Handle<platform::GameObject> mPathContainer;
  platform::Handle<platform::GameObject> SpawnPointObj;
  platform::Handle<platform::GameObject> MainChecpointkParent;
  platform::Handle<platform::GameObject> CinematicCamParent;
  int MiniMapCameraSize = 1000;
  glm::vec3 MiniCamPos{241.0f, 115.0f, -372.0f};
  // Where the player starts a time trial, before the line. The race manager needs it and it is
  // per level, so the level set-up hands it over with the containers.
  platform::Handle<platform::GameObject> TimeTrialStartPoint;

  // The layout this level races on; the track objects are built from it on first use.
  std::string layout;
  int levelNumber = 0;
  bool IsBuilt() const { return static_cast<bool>(mPathContainer); }
  // Builds the track objects under this object when that has not happened yet. False when the
  // layout cannot be loaded (the message is logged).
  bool EnsureBuilt();
};

// A help page's content; the HUD draws it and its close button calls Levelmanager::ClosePop.
class HelpPageView : public platform::Component {
 public:
  std::string title;
  std::string text;
};

class Levelmanager : public platform::Component {
 public:
  // The level manager of the running race scene (missing once that scene is gone).
  static Levelmanager* mee() { return mee_.Get(); }

  platform::Handle<platform::GameObject> MainContainer;
  platform::Handle<RaceManager> RaceMObj;
  platform::Handle<platform::Camera> MiniCamera;
  std::vector<platform::Handle<TrackManager>> AllMyTracks;  // index = level number - 1
  std::vector<platform::Handle<platform::GameObject>> HelpPages;  // index = level number - 1; levels 1..5
  // The level this scene was built for: used when the menu's level number has no track here.
  int sceneLevel = 1;

  void Start() override;  // the level set-up, once
  void Enablelevelengine();
  // The help page's close button: time scale 1 and the current level's help page parent hidden.
  // The argument is not used.
  void ClosePop(platform::GameObject* page = nullptr);

  // The level number the set-up used (0 before it ran).
  int currentLevel() const { return level_; }
  TrackManager* currentTrack() const;

 private:
  static inline platform::Handle<Levelmanager> mee_;
  int level_ = 0;
};
