#pragma once
// How long a level's race scene takes from Play to a ready starting grid, measured headless.
//
// The load runs the way the menu's Play starts a race: the menu's start-up on the current save
// (platform::Prefs()), the race set-up keys, the level's registered race scene loaded by name, then
// frames until every racer stands on the grid. Rendering is not part of it (no window).
#include <functional>
#include <string>

struct SceneLoadTime {
  std::string error;  // set when the level could not be loaded
  int level = 0;
  std::string sceneName;
  double buildSeconds = 0.0;  // Play until the scene's objects exist (scene builder, this track)
  double readySeconds = 0.0;  // Play until the racers are spawned: the whole load
  int racers = 0;
};

// `physicsBikes` false spawns the scripted riders instead of the bikes (and no physics world).
// `coldTrack` drops the cached track geometry first, so the layout is generated as on a first run.
// `prepare` runs on the measuring engine before the load (a windowed run's looks, say).
SceneLoadTime MeasureSceneLoad(int level, bool physicsBikes = true, bool coldTrack = true,
                               const std::function<void()>& prepare = {});
