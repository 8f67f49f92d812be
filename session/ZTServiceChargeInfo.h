// One service type of the agent's company, as the sign-in's service list gives it.
#pragma once

#include <string>

struct ZTServiceChargeInfo {
  std::wstring id;
  std::wstring name;
  std::wstring priceText;
  double price = 0;
};
