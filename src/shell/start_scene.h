#pragma once
// The start scene (build position 0): the title, the start button, the once-per-run notice and
// the exit confirmation; and the publisher's pages and buttons on the garage menu's main screen.
//
//   shell::RegisterStartScene();   before the menu registers, so "Start" is position 0
//   shell::Install();              the menu scene gets the publisher's pages and buttons
#include "platform/handle.h"
#include "platform/object.h"
#include "platform/ui/ui.h"

class MenuManager;

namespace shell {

class StrtGameBtn : public platform::Component {
 public:
  platform::Handle<platform::ui::Button> btn;
  platform::Handle<platform::GameObject> p;  // the notice
  static inline bool advice = false;         // the notice has been shown in this run

  void Start() override;
  void StartGame();  // the start advert moment, then the scene at build position 1
};

// Keeps "EnableFullScreen" with the player's full-screen setting ("FullScreen"; a fresh save is left
// untouched). The window opens as that setting says and F11 toggles it; this never switches the
// screen by itself.
class FullScreenController : public platform::Component {
 public:
  void OnCreate() override;
};

void RegisterStartScene();
void BuildStartScene();
void Install();
// The publisher's pages and buttons of the menu scene (what Install adds to each one).
void AddMenuPages(MenuManager& menu);

}  // namespace shell
