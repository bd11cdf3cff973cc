#pragma once
// Added to the player's vehicle in a time trial: the bike rolls up to the lap line (driven by the
// AI with auto drive, else by the player) and the clock starts when it crosses the line. Removes
// itself one second after the start.
#include "platform/object.h"
#include "platform/sequence.h"

class TimeTrialConfig : public platform::Component {
 public:
  bool runningRoutine = false;  // the start sequence has begun

  void Start() override;
  void OnTriggerEnter(platform::Collider& other) override;
  void StartTimeTrial();

 private:
  platform::Sequence StartSequence_();
};
