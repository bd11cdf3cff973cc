#include "race/race_links.h"

#include "platform/handle.h"

namespace race {
namespace {
platform::Handle<platform::Component> hud, cameras, replay, sound;

template <typename L>
L* Resolve(const platform::Handle<platform::Component>& h) {
  platform::Component* c = h.Get();
  if (!c || c->IsDestroying()) return nullptr;
  return dynamic_cast<L*>(c);
}
}  // namespace

void RegisterHud(platform::Component* c) { hud = c; }
void RegisterCamera(platform::Component* c) { cameras = c; }
void RegisterReplay(platform::Component* c) { replay = c; }
void RegisterSound(platform::Component* c) { sound = c; }
HudLink* Hud() { return Resolve<HudLink>(hud); }
CameraLink* Cameras() { return Resolve<CameraLink>(cameras); }
ReplayLink* Replay() { return Resolve<ReplayLink>(replay); }
SoundLink* Sound() { return Resolve<SoundLink>(sound); }
platform::GameObject* ReplayObject() {
  platform::Component* c = replay.Get();
  return (c && Resolve<ReplayLink>(replay)) ? c->gameObject() : nullptr;
}

VehicleAddOns& AddOns() {
  static VehicleAddOns addOns;
  return addOns;
}

}  // namespace race
