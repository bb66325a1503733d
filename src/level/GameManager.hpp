#pragma once
#include <string>
#include <vector>

#include "core/Component.hpp"

namespace wr {

class AttachedDttached;

class LevelManager;

// The course of a level in the gameplay scene: briefing panels, pause, completion with its
// unlock and final-level screen, game over, and leaving for a retry, the next level or the menu.
class GameManager : public Component {
  WR_COMPONENT(GameManager)
public:
  Handle<GameObject> infoPanel;  // the level's mission information
  Handle<GameObject> pnStory;    // the level's story
  // The controller of the loaded gameplay scene. A handle, so that it tests false once the
  // scene that held it is gone, even when a load destroyed it without callbacks.
  static Handle<GameManager> instance;
  Handle<GameObject> lvlchk;              // carries the vehicle's AttachedDttached
  Handle<GameObject> GameCompleteImage;   // shown after the last level
  Handle<GameObject> MoreGamesButton;     // shown after the last level
  Handle<GameObject> LevelCompleteImage;  // shown after any other level
  Handle<LevelManager> levelManager;      // its Levels' length is the level count
  Handle<GameObject> pnLevelComplete;
  Handle<GameObject> pnGameOver;
  Handle<GameObject> pnPaused;
  Handle<GameObject> nextButton;    // next-level button of the level-complete panel
  Handle<GameObject> pnPleaseWait;  // shown while a scene loads

  void awake() override;
  void start() override;
  void update() override;

  void LevelComplete();
  void GameOver();
  void Paused();
  void Resume();
  void Retry();
  void NextLevel();
  void MainMenu();
  void MoreFun();
  void CloseStory();
  void CloseInfoPanel();
  void OpenInfoPanel();

  const std::vector<std::string>& getStories() const { return stories; }  // for the registry
  int levelCount() const;

private:
  Routine pleaseWait();
  // lvlchk's AttachedDttached, looked up again only when lvlchk changes or it goes.
  GameObject* couplingOf_ = nullptr;
  Handle<AttachedDttached> coupling_;

  std::vector<std::string> stories = {
      "It's Farming Season,lets try farming with bulls, joint Plowing machine and go in the field.",
      "Now it's Time to do some Seeding, joint Seeder machine and seed the wheat",
      "Attach Riffle Machine and pour into The Field in given Time",
      "Wheats Crops need water,Attatch the Water Tank and pour it to wheat farm",
      "Wow now its time to harvest the field, because the wheat is ready now",
      "Drive the Horse Cart towards wheat warehouse and take some wheat to sell in city",
      "Push the Cart towards packed bundles and load it onto Horse Cart",
      "Drive the Horse Cart towards city,Follow the Direction",
  };
};

}  // namespace wr
