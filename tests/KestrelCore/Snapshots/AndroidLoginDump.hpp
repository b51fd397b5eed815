/*
 * Supplies one fixed uiautomator dump for the layout tests. Those tests parse it into nine nodes
 * and score them against a circle drawn around the sign-in button. Besides the views, it carries
 * the noise a real dump has and that the parser must pass over. That noise is the XML declaration,
 * the hierarchy element, many attributes the nodes do not keep, a hint attribute and the status
 * line after the closing tag. The expected nodes, depths and bounds in the tests are all read off
 * this text, so editing it means editing them too.
 */
#pragma once
// A layout dump as uiautomator writes it for a login screen at 420 dpi: the
// XML header, a frame of views with a title, an e-mail field, a password
// field with a hint and a sign-in button, a ComposeView holding a clickable
// text, and the status line the tool prints after the dump.

#include <string_view>

namespace Kestrel::AndroidLoginDump {

// Four node tags stay open down to the compose text, which puts it at depth 4, and the four
// closing tags at the end close them in reverse. The button's [490,800][590,900] makes a 100-pixel
// square that a 200-pixel circle holds whole. Fields with empty text, resource-id or content-desc
// show how empty attributes read.
inline constexpr std::string_view dump =
    R"(<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation="0">)"
    R"(<node index="0" text="" resource-id="" class="android.widget.FrameLayout" package="com.example.shop" content-desc="" checkable="false" checked="false" clickable="false" enabled="true" focusable="false" focused="false" scrollable="false" long-clickable="false" password="false" selected="false" visible-to-user="true" bounds="[0,0][1080,2400]">)"
    R"(<node index="0" text="" resource-id="com.example.shop:id/login_root" class="android.widget.LinearLayout" package="com.example.shop" content-desc="" checkable="false" checked="false" clickable="false" enabled="true" focusable="false" focused="false" scrollable="false" long-clickable="false" password="false" selected="false" visible-to-user="true" bounds="[0,63][1080,2337]">)"
    R"(<node index="0" text="Welcome back" resource-id="com.example.shop:id/title" class="android.widget.TextView" package="com.example.shop" content-desc="" checkable="false" checked="false" clickable="false" enabled="true" focusable="false" focused="false" scrollable="false" long-clickable="false" password="false" selected="false" visible-to-user="true" bounds="[84,200][996,290]" />)"
    R"(<node index="1" text="ada@example.com" resource-id="com.example.shop:id/email" class="android.widget.EditText" package="com.example.shop" content-desc="" checkable="false" checked="false" clickable="true" enabled="true" focusable="true" focused="true" scrollable="false" long-clickable="true" password="false" selected="false" visible-to-user="true" bounds="[84,400][996,547]" />)"
    R"(<node index="2" text="hunter2" resource-id="com.example.shop:id/password" class="android.widget.EditText" package="com.example.shop" content-desc="" checkable="false" checked="false" clickable="true" enabled="true" focusable="true" focused="false" scrollable="false" long-clickable="true" password="true" selected="false" visible-to-user="true" hint="Password" bounds="[84,600][996,747]" />)"
    R"(<node index="3" text="Sign in" resource-id="com.example.shop:id/sign_in" class="android.widget.Button" package="com.example.shop" content-desc="" checkable="false" checked="false" clickable="true" enabled="true" focusable="true" focused="false" scrollable="false" long-clickable="false" password="false" selected="false" visible-to-user="true" bounds="[490,800][590,900]" />)"
    R"(<node index="4" text="" resource-id="" class="androidx.compose.ui.platform.ComposeView" package="com.example.shop" content-desc="" checkable="false" checked="false" clickable="false" enabled="true" focusable="false" focused="false" scrollable="false" long-clickable="false" password="false" selected="false" visible-to-user="true" bounds="[0,1000][1080,1400]">)"
    R"(<node index="0" text="" resource-id="" class="android.view.View" package="com.example.shop" content-desc="" checkable="false" checked="false" clickable="false" enabled="true" focusable="false" focused="false" scrollable="false" long-clickable="false" password="false" selected="false" visible-to-user="true" bounds="[0,1000][1080,1400]">)"
    R"(<node index="0" text="Forgot password?" resource-id="" class="android.widget.TextView" package="com.example.shop" content-desc="" checkable="false" checked="false" clickable="true" enabled="true" focusable="true" focused="false" scrollable="false" long-clickable="false" password="false" selected="false" visible-to-user="true" bounds="[84,1100][600,1180]" />)"
    R"(</node></node></node></node></hierarchy>)"
    "\nUI hierchary dumped to: /dev/tty\n";

// 420 dpi over Android's baseline of 160 dpi gives 2.625, the scale the login test divides pixel
// bounds by to get frames.
inline constexpr double density = 420;  // a scale of 2.625

}  // namespace Kestrel::AndroidLoginDump
