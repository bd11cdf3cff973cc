// The settings screen: volume, graphics quality, the player's name, steering and acceleration
// toggles, and the desktop's window settings and controls page.
#include <algorithm>

#include "menu/menu_manager.h"
#include "menu/menu_ui.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/quality.h"

using menuui::SetText;
using menuui::Show;
using platform::Prefs;

// Trims, cuts to the limit, then trims again. With a limit of 4, "  Red Rider" becomes "Red
// Rider", then "Red " and finally "Red". Text of nothing but blanks gives an empty name.
std::string MenuManager::CleanPlayerName(const std::string& text) {
  std::string s = platform::ui::InputField::Clean(text, 0);
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  // The last non-blank must exist because a first one was found, so the length cannot go wrong:
  // for "  ab " the positions are 2 and 3, giving two characters.
  s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
  // Trimmed first, then cut, so that the limit counts what is shown.
  s = platform::ui::InputField::Clean(s, kPlayerNameLimit);
  // The cut may have landed just after a space inside the name, which would leave a blank at the
  // end.
  const auto last = s.find_last_not_of(" \t");
  return last == std::string::npos ? "" : s.substr(0, last + 1);
}

// Brings the controls into line with the save. They are set without notifying, so that their
// handlers do not take the loaded values for the player's input and write them back.
void MenuManager::LoadSettings() {
  // Touch steering is written at every start (data.StartUp); a tilt choice lasts one visit.
  const float volume = Prefs().HasKey("MasterVolume") ? std::clamp(Prefs().GetFloat("MasterVolume", 1.0f), 0.0f, 1.0f) : 1.0f;
  if (auto* s = masterVolume.Get()) s->SetValueWithoutNotify(volume);
  // Setting the slider silently does not run its handler, so the volume has to be applied here as
  // well, also when there is no slider.
  platform::AudioListener::SetVolume(volume);
  // The quality the player chose is kept; otherwise the one for the graphics memory.
  SetGraphicsQuality(platform::Quality::StartLevel());
  if (auto* f = playerName.Get(); f && Prefs().HasKey("PlayerName")) f->SetTextWithoutNotify(Prefs().GetString("PlayerName"));
  const std::string control = Prefs().GetString("MobileControlType");
  if (auto* t = mobileAutoAcceleration.Get()) t->SetIsOnWithoutNotify(Prefs().GetString("AutoAcceleration") == "True");
  if (auto* t = mobileTouchSteer.Get()) t->SetIsOnWithoutNotify(control == "Touch");
  if (auto* t = mobileTiltSteer.Get()) t->SetIsOnWithoutNotify(control == "Tilt");
  if (auto* t = fullScreen.Get()) t->SetIsOnWithoutNotify(Prefs().GetInt("FullScreen") == 1);
  if (auto* t = vsyncToggle.Get()) t->SetIsOnWithoutNotify(Prefs().GetInt("VSync", 1) == 1);
}

// Connects each control that exists to its handler; a screen lacking one is simply skipped. The
// handlers keep a pointer to this manager, so it must outlive any change event they can receive.
void MenuManager::BindSettings() {
  if (auto* s = masterVolume.Get()) s->onValueChanged.Add([this](float) { SetMasterVolFromSlider(); });
  if (auto* f = playerName.Get()) {
    f->characterLimit = kPlayerNameLimit;
    f->onEndEdit.Add([this](const std::string&) { SetPlayerNameFromInputField(); });
  }
  if (auto* d = graphicLevel.Get()) {
    d->onValueChanged.Add([this](int) { GetGrahicLevelFromDropdown(); });
    // Silent on purpose: the handler added just above passes the value to ChooseLevel, which would
    // record the current level as the player's own choice.
    d->SetValueWithoutNotify(platform::Quality::Level());
  }
  if (auto* t = mobileAutoAcceleration.Get()) t->onValueChanged.Add([this](bool) { ToggleAutoAccel(); });
  if (auto* t = mobileTouchSteer.Get()) t->onValueChanged.Add([this](bool b) { ToggleTouchControl(b); });
  if (auto* t = mobileTiltSteer.Get()) t->onValueChanged.Add([this](bool b) { ToggleTiltControl(b); });
  if (auto* t = fullScreen.Get())
    t->onValueChanged.Add([this](bool on) {
      Prefs().SetInt("FullScreen", on ? 1 : 0);
      platform::Quality::SetFullScreen(on);
    });
  if (auto* t = vsyncToggle.Get())
    t->onValueChanged.Add([this](bool on) {
      Prefs().SetInt("VSync", on ? 1 : 0);  // the window takes it at the next start
    });
}

// The slider is read again rather than taking the event's argument. The value is saved and applied
// together, so what is heard matches what the next start loads.
void MenuManager::SetMasterVolFromSlider() {
  auto* s = masterVolume.Get();
  if (!s) return;
  Prefs().SetFloat("MasterVolume", s->value());
  platform::AudioListener::SetVolume(s->value());
}

void MenuManager::GetGrahicLevelFromDropdown() {
  auto* d = graphicLevel.Get();
  if (!d) return;
  // The player's choice: applied, written as "GraphicLevel" and kept over the memory's pick.
  platform::Quality::ChooseLevel(d->value());
}

// The level is clamped first, so the engine, the saved key and the dropdown all get the same valid
// index; -1 becomes 0. The dropdown is updated silently, otherwise this would pass for a choice by
// the player.
void MenuManager::SetGraphicsQuality(int level) {
  level = std::clamp(level, 0, platform::Quality::kLevelCount - 1);
  platform::Quality::SetLevel(level, applyExpensiveGraphicChanges);
  Prefs().SetInt("GraphicLevel", level);
  if (auto* d = graphicLevel.Get()) d->SetValueWithoutNotify(level);
}

// The cleaned name goes back into the field, so the player sees exactly what was saved. A blank
// entry is stored as an empty name.
void MenuManager::SetPlayerNameFromInputField() {
  auto* f = playerName.Get();
  if (!f) return;
  const std::string name = CleanPlayerName(f->text());
  Prefs().SetString("PlayerName", name);
  f->SetTextWithoutNotify(name);
}

// The two steering toggles act as one choice. The new state is ignored, so pressing the toggle
// that is already on turns it back on instead of leaving neither selected. Silent setting keeps
// the two handlers from calling each other.
void MenuManager::ToggleTouchControl(bool) {
  if (auto* t = mobileTouchSteer.Get()) t->SetIsOnWithoutNotify(true);
  if (auto* t = mobileTiltSteer.Get()) t->SetIsOnWithoutNotify(false);
  Prefs().SetString("MobileControlType", "Touch");
}

void MenuManager::ToggleTiltControl(bool) {
  if (auto* t = mobileTouchSteer.Get()) t->SetIsOnWithoutNotify(false);
  if (auto* t = mobileTiltSteer.Get()) t->SetIsOnWithoutNotify(true);
  Prefs().SetString("MobileControlType", "Tilt");
}

// Stored as the words LoadSettings compares with; a missing toggle is saved as "False".
void MenuManager::ToggleAutoAccel() {
  const auto* t = mobileAutoAcceleration.Get();
  Prefs().SetString("AutoAcceleration", t && t->isOn() ? "True" : "False");
}

void MenuManager::ShowControls(bool show) {
  if (platform::GameObject* p = controlsPanel.Get()) p->SetActive(show);
}
