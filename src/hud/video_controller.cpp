/*
 * Turns a button click into a request for a rewarded video. Start binds OnClick to the button,
 * OnClick picks the reward from `coin`, and the reward is granted inside the callback handed to
 * Adverts::RequestVideo.
 */
#include "hud/video_controller.h"

#include "hud/race_ui.h"
#include "platform/adverts.h"
#include "menu/player_data.h"
#include "platform/scene.h"
#include "platform/ui/ui.h"
#include "vehicle/car_controller.h"
#include "vehicle/motorbike_controller.h"

using namespace platform;

namespace hud {

void VideoController::Start() {
  if (auto* b = gameObject()->GetComponent<ui::Button>()) {
    Handle<VideoController> self(this);
    b->onClick.Add([self] {
      if (VideoController* v = self.Get()) v->OnClick();
    });
  }
}

void VideoController::OnClick() {
  if (coin) {
    Adverts::RequestVideo(this, [] {
      if (GameObject* p = FindWithTag("Player")) {
        if (auto* bike = p->GetComponent<Motorbike_Controller>()) bike->nitroCapacity = 1.0f;
        if (auto* car = p->GetComponent<Car_Controller>()) car->nitroCapacity = 1.0f;
      }
      if (RaceUI* ui = RaceUI::instance()) ui->CloseNitroPop();
    });
    return;
  }
  // Copied to a local so that the callback holds the amount itself and the sum is fixed at the
  // click, whatever happens to MCoins meanwhile.
  const int coins = MCoins;
  Adverts::RequestVideo(this, [coins] {
    PlayerData::AddCurrency(coins);
    if (GameObject* g = Find("Currency"))
      if (auto* t = g->GetComponent<ui::Text>()) t->text = std::to_string(PlayerData::GetCurrency());
  });
}

}  // namespace hud
