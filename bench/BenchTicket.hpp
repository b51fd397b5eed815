#pragma once
// The ticket every benchmark starts from: the same header fields, before
// each benchmark adds the bulk it measures.

#include "KestrelProtocol/Model/Ticket.hpp"

namespace Kestrel::bench {

inline Ticket baseTicket() {
  Ticket t;
  t.id = "20250304-050607-K7QZ";
  t.createdAt = *Date::parseISO8601("2025-03-04T05:06:07.089Z");
  t.mode = CaptureMode::exact;
  t.platform = Platform::ios;
  t.note = Note{"The pay button does nothing", Note::Source::voice, "en"};
  t.app = AppInfo{"Shop", "com.example.shop", "2.4.1", "812", "Debug", "swiftui"};
  t.device.model = "iPhone15,2";
  t.device.osName = "iOS";
  t.device.osVersion = "17.4.1";
  t.device.screen = Size{393, 852};
  t.device.scale = 3;
  return t;
}

}  // namespace Kestrel::bench
