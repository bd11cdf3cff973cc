#pragma once
// Quality levels 0 (low), 1 (medium), 2 (high): what costs frame time on a software rasteriser.
// A level scales the scene's own look (what its builder set in RenderSettings) rather than
// replacing it, and applies at once: the sun's shadow map (smaller, or none at level 0), the draw
// distance (cameras' far planes) and the fog that hides it, particle counts, and the resolution
// the 3D views are drawn at (RenderSettings::renderScale; the UI stays at full size).
//
// The level to start with comes from the graphics memory (more than 600 MB: 2, more than 450 MB:
// 1, else 0), unless the player chose one: that choice is kept in the save ("GraphicLevel" with
// "GraphicLevelChosen" = 1) and wins at every start.
//
// Full screen: SetFullScreen(on) switches the window, when one has registered. The level, the
// listeners and the window's handlers belong to the current engine.
#include <functional>
#include <vector>

namespace platform {

class Engine;

struct QualitySettings {
  float shadowResolutionScale = 1.0f;  // of the scene's shadow map size; 0: no shadows
  float drawDistance = 650.0f;         // metres: cameras' far planes are cut to it
  float fogScale = 1.0f;               // the scene's fog distances times this
  float particleScale = 1.0f;          // emission rates and particle caps
  float resolutionScale = 1.0f;        // of the output's pixels, for the 3D views
};

namespace Quality {
inline constexpr int kLevelCount = 3;
QualitySettings For(int level);  // clamped to 0..2
int Level();
const QualitySettings& Current();
// Applies the level now; `applyExpensiveChanges` false keeps the resolution as it is.
void SetLevel(int level, bool applyExpensiveChanges = true);
// Re-applies the level to the scene just built (its RenderSettings and cameras); the engine calls
// it after every scene load once Install() has run, and a race's chores every frame for cameras
// made after the load.
void Apply();
void ApplyToCameras();
void Install(Engine& engine);
// True once Install() has run for the current engine: the game's levels are in force. Without it
// a scene keeps its own look (the bench's default), and followers of the level keep their own.
bool Installed();

// Graphics memory in MB (0 until the renderer says; software renderers count as 512).
void SetGraphicsMemoryMB(int mb);
int GraphicsMemoryMB();
int LevelForMemory(int mb);
// The player's kept choice, else the level for the graphics memory.
int StartLevel();
// The player picked `level` in the settings: applied and kept in the save.
void ChooseLevel(int level);

// Called after every change of level, with the new one.
std::vector<std::function<void(int)>>& onChanged();

// The window registers how to switch full screen; without one SetFullScreen does nothing.
void SetFullScreenHandlers(std::function<void(bool)> set, std::function<bool()> get);
void SetFullScreen(bool on);
bool FullScreen();
}  // namespace Quality

}  // namespace platform
