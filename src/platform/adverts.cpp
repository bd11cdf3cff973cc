/*
 * Forwards each advert call to whatever sink the installed provider returns at that moment, and
 * drops the call when there is none.
 */
#include "platform/adverts.h"

namespace platform::Adverts {

namespace {
// A function-local static, so a provider can be installed even during another file's static
// initialisation.
std::function<AdvertSink*()>& Provider() {
  static std::function<AdvertSink*()> provider;
  return provider;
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
