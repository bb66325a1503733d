#include "farm/CropsDropPoint2_Level9.hpp"

#include "core/GameObject.hpp"
#include "level/Level6Script.hpp"
#include "level/Level9Field.hpp"
#include "physics/Physics.hpp"

namespace wr {

WR_REGISTER(CropsDropPoint2_Level9, t) {
  t.field("cartStraw", &CropsDropPoint2_Level9::cartStraw);
  t.field("horseStraw", &CropsDropPoint2_Level9::horseStraw);
  t.field("FinishPoint2", &CropsDropPoint2_Level9::FinishPoint2, "next finish point");
  t.field("TrailerStraw", &CropsDropPoint2_Level9::TrailerStraw);
}

void CropsDropPoint2_Level9::onTriggerEnter(Collider& other) {
  if (!other.gameObject().compareTag("Car Collider")) return;
  cartStraw->setActive(false);
  horseStraw->setActive(true);

  Level9Field& bullSide = *Level9Field::instance;
  bullSide.StoryBanner->setActive(false);
  bullSide.uiButtons->setActive(true);
  bullSide.uiButtons1->setActive(false);
  bullSide.cartBanda->setActive(false);
  bullSide.arrow->setActive(false);
  bullSide.bandaCamera->setActive(false);

  Level6Script& horseSide = *Level6Script::instance;
  horseSide.horse->setActive(true);
  horseSide.HorseCam->setActive(true);
  horseSide.minimap->setActive(true);
  horseSide.minimapFull->setActive(true);

  FinishPoint2->setActive(true);
  TrailerStraw->setActive(true);
  // The point goes with the station it stands in. One placed at the top of the scene has no
  // station: it goes alone, rather than leaving a hand-over that could run again.
  GameObject* station = gameObject().parent();
  (station ? *station : gameObject()).setActive(false);
}

}  // namespace wr
