// AdScreen: a full-screen advert (interstitial or rewarded) over every scene, on a canvas of
// its own above all others, kept across scene loads. It shows the creative, the network's name
// on a small "Ad" label, a countdown and a close button: an interstitial can be closed once
// its closableAfter has run, a rewarded advert at any time, but it pays only when closed after
// it has run to its end. A click on the creative reports its address (the caller opens it).
// Game time stops and sound pauses while it is up; its countdown runs on real time.
//
// Lifetime: Show makes it; it destroys itself when closed, after onClosed has run. At most one
// is up: showing another closes the first as not watched.
#pragma once

#include <functional>
#include <string>

#include "ads/desktop/AdCreative.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Routine.h"

namespace engine::ui {
class Text;
}

namespace pq {

class AdScreen : public engine::Component {
 public:
  struct Callbacks {
    std::function<void()> onShown;
    std::function<void(const std::string& clickThrough)> onClicked;
    std::function<void(bool watchedToEnd)> onClosed;
    std::function<void()> onWatched;  // a rewarded advert has just run to its end (still up)
  };

  static AdScreen* Show(const AdCreative& creative, Callbacks callbacks);
  // The advert up now, if any.
  static AdScreen* Current();

  const AdCreative& creative() const { return creative_; }
  bool watchedToEnd() const { return watched_; }
  bool closable() const;
  // The close button's action; an interstitial not yet closable ignores it.
  void Close();
  void Click();

 protected:
  void OnDestroy() override;

 private:
  void Build();
  engine::Routine Countdown();
  void Finish(bool watched);
  // Game time and sound back as they were; this is no longer the advert up.
  void Resume();

  AdCreative creative_;
  Callbacks callbacks_;
  double shownFor_ = 0;
  bool watched_ = false;
  bool finished_ = false;
  double timeScaleBefore_ = 1;
  engine::Handle<engine::ui::Text> countdown_;
  engine::Handle<engine::GameObject> closeButton_;
};

}  // namespace pq
