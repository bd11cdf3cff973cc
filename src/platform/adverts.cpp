#include "platform/adverts.h"

#include "platform/engine.h"

namespace platform::Adverts {

namespace {
struct ProviderState {
  std::function<AdvertSink*()> provider;
};
// The current engine's: a test's fresh engine has none.
std::function<AdvertSink*()>& Provider() {
  static ProviderState none;
  return (Engine::HasCurrent() ? Engine::Current().State<ProviderState>() : none).provider;
}
}  // namespace

void SetProvider(std::function<AdvertSink*()> provider) { Provider() = std::move(provider); }

AdvertSink* Sink() { return Provider() ? Provider()() : nullptr; }

void Report(AdvertMoment moment) {
  if (AdvertSink* s = Sink()) s->Report(moment);
}

void RequestVideo(Object* owner, std::function<void()> onReward) {
  if (AdvertSink* s = Sink()) s->RequestVideo(Handle<Object>(owner), std::move(onReward));
}

void SetPlaying(bool playing) {
  if (AdvertSink* s = Sink()) s->SetPlaying(playing);
}

}  // namespace platform::Adverts
