// ActivationInfo: the gift card's conditions, filled from JSON by field name. Owned by
// UserManager; the gift-card info replaces it whole, a wheel spin counts one more spin.
#pragma once

#include <cstdint>

#include "framework/JsonManager.h"

namespace pq {

struct ActivationInfo {
  std::int32_t requireBigTurntable = 0;  // wheel spins required
  bool requireLogin = false;
  std::int32_t currentBigTurntable = 0;  // wheel spins done
  bool currentIsLogin = false;

  // Logged in, or login not required.
  bool GetLoginState() const { return currentIsLogin || !requireLogin; }
  bool GetLuckyState() const { return currentBigTurntable >= requireBigTurntable; }
};

void to_json(Json& j, const ActivationInfo& info);
void from_json(const Json& j, ActivationInfo& info);

}  // namespace pq
