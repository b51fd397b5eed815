#pragma once

#include <optional>
#include <string>

#include "KestrelProtocol/Model/Size.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// The phone, tablet, simulator, emulator or Mac a ticket was captured on.
// Texts are stored as captured; only model, osName and name are interpreted
// (by DeviceNames).
struct DeviceInfo {
  std::string model;
  std::string osName;
  std::string osVersion;
  Size screen;
  double scale = 0;
  std::optional<std::string> textSize;
  std::optional<bool> darkMode;
  std::optional<std::string> orientation;
  std::optional<std::string> foldPosture;
  std::optional<std::string> locale;
  std::optional<std::string> network;
  std::optional<double> batteryLevel;
  std::optional<bool> lowPower;
  std::optional<std::string> thermalState;
  std::optional<std::string> name;

  // DeviceNames.display of model, osName and name.
  std::string displayName() const;
  // The display name, with the model identifier in brackets where that adds
  // something.
  std::string modelLine() const;

  KESTREL_RECORD(DeviceInfo)
};

}  // namespace Kestrel
