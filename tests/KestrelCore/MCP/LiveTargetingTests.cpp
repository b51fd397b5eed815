#include "KestrelCore/MCP/LiveTargeting.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/MCPHarness.hpp"

namespace Kestrel::LiveTargetingTests {
namespace {

using namespace Kestrel::LiveTargeting;
using nlohmann::json;

LiveDevice device(std::string id, std::string name, std::string app, std::optional<std::string> appID = std::nullopt,
                  std::string route = "wifi", bool vm = false, bool pinned = false) {
  return LiveDevice{id, "conn-" + id, std::move(name), std::move(app), std::move(appID), "ios", "iOS 18.2",
                    std::move(route), vm, pinned};
}

const LiveDevice shopPhone = device("1a2b3c4d", "Test iPhone", "Shop", "com.example.shop");
const LiveDevice shopPad = device("1a2f0000", "Work iPad", "Shop", "com.example.shop");
const LiveDevice notesPixel = [] {
  LiveDevice d = device("9f8e7d6c", "Pixel 8", "Notes", "com.example.notes", "usb");
  d.kind = "android";
  d.os = "Android 15";
  return d;
}();
const LiveDevice flutterVM = device("77aa0011", "Flutter Phone", "Shop", "com.example.shop", "wifi", true);

Outcome chosen(const LiveDevice& d, How how) { return {Outcome::Device{d, how}}; }

TEST(LiveTargetingTest, HowRawValues) {
  for (How how : {How::named, How::pinned, How::ticket, How::only}) EXPECT_EQ(howFromRaw(rawValue(how)), how);
  EXPECT_EQ(rawValue(How::ticket), "ticket");
  EXPECT_EQ(howFromRaw("Named"), std::nullopt);
  EXPECT_EQ(howFromRaw(""), std::nullopt);
}

TEST(LiveTargetingTest, ResolvesNamedTargets) {
  const std::vector<LiveDevice> three = {shopPhone, shopPad, notesPixel};
  struct Case {
    std::string target;
    Outcome expected;
  };
  const Case cases[] = {
      // Id prefix, case and hash marks ignored.
      {"#1A2B", chosen(shopPhone, How::named)},
      {"  9f8e7d6c\n", chosen(notesPixel, How::named)},
      {"1a2", {Outcome::Several{"1a2", {shopPhone, shopPad}}}},
      // Two characters never match an id prefix.
      {"1a", {Outcome::Unknown{"1a", three}}},
      // Exact keys: name, app identifier, label.
      {"pixel 8", chosen(notesPixel, How::named)},
      {"COM.EXAMPLE.NOTES", chosen(notesPixel, How::named)},
      {"shop on work ipad", chosen(shopPad, How::named)},
      {"Shop", {Outcome::Several{"Shop", {shopPhone, shopPad}}}},
      // Substrings of any non-empty key, including kind, OS and route.
      {"ipad", chosen(shopPad, How::named)},
      {"usb", chosen(notesPixel, How::named)},
      {"ios", {Outcome::Several{"ios", {shopPhone, shopPad}}}},
      {"android", chosen(notesPixel, How::named)},
      {"nothing here", {Outcome::Unknown{"nothing here", three}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(c.target, three, std::nullopt), c.expected) << c.target;
  }

  // An exact app name wins over another device's name containing it.
  const LiveDevice pay = device("aaaa0000", "Phone", "Pay");
  const LiveDevice payPhone = device("bbbb0000", "Payphone", "Notes");
  EXPECT_EQ(resolve("pay", {payPhone, pay}, std::nullopt), chosen(pay, How::named));
  // A two-character name matches exactly.
  const LiveDevice x1 = device("cccc0000", "X1", "Notes");
  EXPECT_EQ(resolve("x1", {shopPhone, x1}, std::nullopt), chosen(x1, How::named));
  // A named target may pick a VM-service device.
  EXPECT_EQ(resolve("77aa", {shopPhone, flutterVM}, std::nullopt), chosen(flutterVM, How::named));
}

TEST(LiveTargetingTest, ResolvesWithoutTarget) {
  const TicketHint shopOnPad{"com.example.shop", "Work iPad"};
  const TicketHint shopElsewhere{"com.example.shop", "Other Phone"};
  const TicketHint nameOnly{std::nullopt, "Work iPad"};
  LiveDevice pinnedVM = flutterVM;
  pinnedVM.pinned = true;
  LiveDevice pinnedPad = shopPad;
  pinnedPad.pinned = true;
  LiveDevice secondVM = flutterVM;
  secondVM.id = "77aa0022";

  struct Case {
    std::string what;
    std::optional<std::string> target;
    std::vector<LiveDevice> devices;
    std::optional<TicketHint> hint;
    Outcome expected;
  };
  const Case cases[] = {
      {"no devices", "1a2b", {}, shopOnPad, {Outcome::None{}}},
      {"no devices, no target", std::nullopt, {}, std::nullopt, {Outcome::None{}}},
      {"blank target", " \n\t", {shopPhone}, std::nullopt, chosen(shopPhone, How::only)},
      {"pinned VM device", std::nullopt, {shopPhone, pinnedVM}, shopOnPad, chosen(pinnedVM, How::pinned)},
      {"pinned beats ticket", std::nullopt, {shopPhone, pinnedPad, notesPixel}, std::nullopt,
       chosen(pinnedPad, How::pinned)},
      {"only usable", std::nullopt, {flutterVM, notesPixel}, std::nullopt, chosen(notesPixel, How::only)},
      {"only VM devices", std::nullopt, {flutterVM}, std::nullopt, chosen(flutterVM, How::only)},
      {"two VM devices", std::nullopt, {flutterVM, secondVM}, std::nullopt,
       {Outcome::Ambiguous{{flutterVM, secondVM}}}},
      {"no hint", std::nullopt, {shopPhone, flutterVM, notesPixel}, std::nullopt,
       {Outcome::Ambiguous{{shopPhone, notesPixel}}}},
      {"ticket by name", std::nullopt, {shopPhone, shopPad, notesPixel}, shopOnPad, chosen(shopPad, How::ticket)},
      {"ticket app on two phones", std::nullopt, {shopPhone, shopPad, notesPixel}, shopElsewhere,
       {Outcome::Ambiguous{{shopPhone, shopPad, notesPixel}}}},
      {"ticket app on one phone", std::nullopt, {shopPhone, notesPixel}, shopElsewhere,
       chosen(shopPhone, How::ticket)},
      {"hint name without app", std::nullopt, {shopPhone, shopPad}, nameOnly,
       {Outcome::Ambiguous{{shopPhone, shopPad}}}},
      {"ticket app only on a VM device", std::nullopt, {flutterVM, notesPixel, device("dddd0000", "Other", "X")},
       shopOnPad, {Outcome::Ambiguous{{notesPixel, device("dddd0000", "Other", "X")}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(c.target, c.devices, c.hint), c.expected) << c.what;
  }
}

TEST(LiveTargetingTest, RefusalSentences) {
  const std::string tool = "quibo_live_tap";
  const std::string shopPhoneLine = "  - 1a2b3c4d  Shop on Test iPhone  (iOS 18.2, Wi-Fi)";
  const std::string shopPadLine = "  - 1a2f0000  Shop on Work iPad  (iOS 18.2, Wi-Fi)";
  const std::string pixelLine = "  - 9f8e7d6c  Notes on Pixel 8  (Android 15, USB)";

  EXPECT_EQ(refusal(chosen(shopPhone, How::named), tool), std::nullopt);
  EXPECT_EQ(refusal(resolve(std::nullopt, {shopPhone, notesPixel}, std::nullopt), tool),
            "Several phones are connected and nothing says which one you are working on (the latest ticket is not "
            "from one of them). Call quibo_live_tap again with `target` set to one of these ids (quibo_get_device "
            "lists them):\n" +
                shopPhoneLine + "\n" + pixelLine);
  EXPECT_EQ(refusal(resolve("#Nope", {shopPhone, notesPixel}, std::nullopt), tool),
            "No connected phone matches \"#Nope\". Connected now (use an id):\n" + shopPhoneLine + "\n" + pixelLine);
  EXPECT_EQ(refusal(resolve("1a2", {shopPhone, notesPixel, shopPad}, std::nullopt), tool),
            "\"1a2\" fits 2 connected phones. Call quibo_live_tap again with `target` set to one of these ids:\n" +
                shopPhoneLine + "\n" + shopPadLine);
  EXPECT_EQ(refusal(resolve(std::nullopt, {}, std::nullopt), tool),
            "No phone with the app is connected to QUIBO. Open the Debug app on the device (it must be running "
            "QUIBO's helper) and call this tool again.");

  // A long target is echoed cut to 60 characters, in both sentences that echo it.
  const std::string longTarget = std::string(60, 'z') + std::string(20, 'q');
  EXPECT_EQ(refusal(resolve(longTarget, {shopPhone}, std::nullopt), tool),
            "No connected phone matches \"" + std::string(60, 'z') + "\". Connected now (use an id):\n" +
                shopPhoneLine);
  const std::string longHint = std::string(58, 'e') + "ééé";
  EXPECT_EQ(refusal({Outcome::Several{longHint, {shopPhone, shopPad}}}, tool),
            "\"" + std::string(58, 'e') + "éé\" fits 2 connected phones. Call quibo_live_tap again with `target` "
            "set to one of these ids:\n" +
                shopPhoneLine + "\n" + shopPadLine);
}

TEST(LiveTargetingTest, DescribeNamesThePhoneLiveControlWouldDrive) {
  const std::string header = "Connected phones (the id is what the live tools take as `target`):";
  EXPECT_EQ(describe({}, std::nullopt),
            "Connected phones: none. Live control needs the Debug app running on a phone that QUIBO can see.");
  EXPECT_EQ(describe({shopPhone, flutterVM}, std::nullopt),
            header +
                "\n  1a2b3c4d  Shop on Test iPhone  (iOS 18.2, Wi-Fi)\n  77aa0011  Shop on Flutter Phone  (Flutter VM "
                "service)\nLive control drives 1a2b3c4d (Shop on Test iPhone) unless you pass `target`: the only "
                "connected phone.");
  LiveDevice pinnedPixel = notesPixel;
  pinnedPixel.pinned = true;
  EXPECT_EQ(describe({shopPhone, pinnedPixel}, std::nullopt),
            header +
                "\n  1a2b3c4d  Shop on Test iPhone  (iOS 18.2, Wi-Fi)\n  9f8e7d6c  Notes on Pixel 8  (Android 15, "
                "USB)\nLive control drives 9f8e7d6c (Notes on Pixel 8) unless you pass `target`: pinned on the Mac.");
  EXPECT_EQ(describe({shopPhone, notesPixel}, TicketHint{"com.example.notes", std::nullopt}),
            header +
                "\n  1a2b3c4d  Shop on Test iPhone  (iOS 18.2, Wi-Fi)\n  9f8e7d6c  Notes on Pixel 8  (Android 15, "
                "USB)\nLive control drives 9f8e7d6c (Notes on Pixel 8) unless you pass `target`: the phone of the "
                "latest ticket.");
  EXPECT_EQ(describe({shopPhone, notesPixel}, std::nullopt),
            header +
                "\n  1a2b3c4d  Shop on Test iPhone  (iOS 18.2, Wi-Fi)\n  9f8e7d6c  Notes on Pixel 8  (Android 15, "
                "USB)\nLive control needs a `target` (an id above): several phones are connected and the latest "
                "ticket does not say which.");
}

class LiveTicketHintTest : public ::testing::Test {
 protected:
  TestSupport::MCPHarness mcp_{"LiveTicketHint"};
  TicketStore& store_ = mcp_.store();
};

TEST_F(LiveTicketHintTest, HintComesFromTheNewestTicket) {
  EXPECT_EQ(ticketHint(store_), std::nullopt);

  Ticket older = Kestrel::TestSupport::sampleTicket("20250304-050607-AAAA");
  older.app.bundleId = "com.example.old";
  mcp_.save(older);
  const Ticket newer = Kestrel::TestSupport::sampleTicket("20250305-050607-BBBB");
  mcp_.save(newer);
  const TicketHint expected{"com.example.shop", newer.device.displayName()};
  EXPECT_EQ(ticketHint(store_), expected);

  LiveDevice named = shopPad;
  named.name = newer.device.displayName();
  EXPECT_EQ(resolve(std::nullopt, {shopPhone, named, notesPixel}, ticketHint(store_)), chosen(named, How::ticket));

  // A newest ticket that cannot be read gives no hint, not an older one.
  Files::writeAtomically(mcp_.tickets() / newer.id / "ticket.json", "{ not json");
  EXPECT_EQ(ticketHint(store_), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::LiveTargetingTests
