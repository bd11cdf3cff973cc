// What a race end leaves in the save when the game is killed at any moment.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "menu/menu_manager.h"
#include "menu/player_data.h"
#include "race_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReward = 1000;

float LapTime(int i) { return 100.0f - 0.01f * static_cast<float>(i); }

// In a child: one race whose player finishes its last lap again and again, each time on the
// highest unlocked level with a faster lap: every finish writes a best time, a reward and an
// unlock. Each finish is acknowledged through `ack` once the call has returned.
[[noreturn]] void FinishRacesForEver(const std::string& dir, int ack) {
  struct F : RaceFixture {
    void TestBody() override {}
  } f;
  RaceSetup s;
  s.racers = 2;
  s.laps = 1;
  s.withHud = false;  // the race pays the reward itself
  f.Build(s);
  f.RunToGo();
  platform::PrefOpenResult opened = platform::OpenPrefStore(dir);
  if (!opened.persistent) _exit(3);
  platform::SetPrefs(std::move(opened.store));
  PlayerData::LoadCurrency();
  MenuManager::CurrentLevelReward = kReward;
  Statistics* p = f.Player();
  for (int i = 0;; ++i) {
    MenuManager::CurrentLevel = platform::Prefs().GetInt("UnlockedLevels", 1);
    p->finishedRace = false;
    p->lap = f.rm->totalLaps;
    p->lapTimeCounter = LapTime(i);
    p->NewLap();  // the last lap: best time, then the race end
    if (!p->finishedRace || !platform::Prefs().LastWriteDurable()) _exit(4);
    if (write(ack, &i, sizeof i) != sizeof i) _exit(5);
  }
}

}  // namespace

// Killed anywhere in a race end, the save holds all of that race end or none of it: the reward
// paid always comes with its unlock and its best time.
TEST(RaceEndSave, AKillNeverSplitsARaceEnd) {
  char tmpl[] = "/tmp/slip-race-end-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string scene = [] {
    struct F : RaceFixture {
      void TestBody() override {}
    } f;
    f.Build(RaceSetup{});
    return platform::SceneManager::ActiveScene().name();
  }();
  std::mt19937 rng(11);
  int total = 0;
  for (int round = 0; round < 10; ++round) {
    {
      auto store = platform::OpenPrefStore(dir).store;
      store->DeleteAll();
      store->SetInt("UnlockedLevels", 1);
      store->SetInt("Currency", 0);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      FinishRacesForEver(dir, fds[1]);
    }
    close(fds[1]);
    const int waitFor = std::uniform_int_distribution<int>(1, 12)(rng);
    int got = 0, last = -1;
    while (got < waitFor && read(fds[0], &last, sizeof last) == sizeof last) ++got;
    usleep(std::uniform_int_distribution<int>(0, 4000)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: status " << status;
    while (read(fds[0], &last, sizeof last) == sizeof last) ++got;
    close(fds[0]);
    ASSERT_GT(got, 0);

    auto store = platform::OpenPrefStore(dir).store;
    const int unlocked = store->GetInt("UnlockedLevels"), finishes = unlocked - 1;
    EXPECT_GE(finishes, got) << "round " << round << ": an acknowledged race end is missing";
    EXPECT_EQ(store->GetInt("Currency"), kReward * finishes) << "round " << round << ", unlocked " << unlocked;
    EXPECT_EQ(store->GetFloat("BestTimeFloat" + scene), LapTime(finishes - 1)) << "round " << round;
    EXPECT_EQ(store->GetString("BestTime" + scene), RaceManager::FormatTime(LapTime(finishes - 1)));
    total += finishes;
  }
  EXPECT_GT(total, 10);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
