/*
 * Both hooks fetch the DeeplinkManager singleton each time they are called, not when bound.
 */
#include "app/GameLinks.h"

#include "links/DeeplinkManager.h"

namespace pq {

GameRoot::Links GameLinks() {
  GameRoot::Links links;
  links.init = [] { DeeplinkManager::Instance().Init(); };
  links.setActive = [] { DeeplinkManager::Instance().SetActive(); };
  return links;
}

}  // namespace pq
