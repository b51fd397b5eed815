#pragma once
// A synthetic Xcode project of any number of objects, laid out as Xcode
// writes them (one commented section per isa), for the installer
// benchmarks: 50 app targets of 4 configurations each (Debug, Staging,
// Profile, Release; Staging is a debug one by its Swift conditions, Profile
// sets its own OTHER_LDFLAGS with $(inherited)), the rest file references
// and build files. Even targets generate their Info.plist, odd ones name one
// of 10 Info.plist files kept beside the project. 100,000 objects make about
// 15 MB of text.

#include <map>
#include <string>

namespace Kestrel::SyntheticXcodeProject {

inline constexpr int targetCount = 50;
inline constexpr int plistCount = 10;
inline constexpr const char* configurationNames[] = {"Debug", "Staging", "Profile", "Release"};

inline std::string objectID(char kind, int n) {
  std::string digits = std::to_string(n);
  return std::string(1, kind) + std::string(23 - digits.size(), '0') + digits;
}

inline std::string section(const std::string& isa, const std::string& body) {
  return "\n/* Begin " + isa + " section */\n" + body + "/* End " + isa + " section */\n";
}

inline std::string projectText(int objectCount) {
  std::string targets, configurations, lists, targetIDs;
  int made = 0;
  for (int t = 0; t < targetCount; ++t) {
    std::string configurationIDs;
    for (int c = 0; c < 4; ++c) {
      const std::string id = objectID('C', t * 4 + c);
      configurationIDs += "\t\t\t\t" + id + " /* " + configurationNames[c] + " */,\n";
      std::string settings = "\t\t\t\tPRODUCT_NAME = \"$(TARGET_NAME)\";\n\t\t\t\tSDKROOT = iphoneos;\n";
      if (t % 2 == 0) {
        settings = "\t\t\t\tGENERATE_INFOPLIST_FILE = YES;\n" + settings;
      } else {
        settings = "\t\t\t\tINFOPLIST_FILE = \"Info" + std::to_string(t % plistCount) + ".plist\";\n" + settings;
      }
      if (c == 1) settings += "\t\t\t\tSWIFT_ACTIVE_COMPILATION_CONDITIONS = \"$(inherited) DEBUG\";\n";
      if (c == 2) settings = "\t\t\t\tOTHER_LDFLAGS = \"$(inherited) -lz\";\n" + settings;
      configurations += "\t\t" + id + " /* " + configurationNames[c] + " */ = {\n\t\t\tisa = XCBuildConfiguration;\n" +
                        "\t\t\tbuildSettings = {\n" + settings + "\t\t\t};\n\t\t\tname = " + configurationNames[c] +
                        ";\n\t\t};\n";
      ++made;
    }
    const std::string list = objectID('L', t);
    lists += "\t\t" + list + " = {\n\t\t\tisa = XCConfigurationList;\n\t\t\tbuildConfigurations = (\n" + configurationIDs +
             "\t\t\t);\n\t\t\tdefaultConfigurationName = Release;\n\t\t};\n";
    const std::string id = objectID('T', t);
    targets += "\t\t" + id + " /* App" + std::to_string(t) + " */ = {\n\t\t\tisa = PBXNativeTarget;\n" +
               "\t\t\tbuildConfigurationList = " + list + ";\n\t\t\tname = App" + std::to_string(t) +
               ";\n\t\t\tpackageProductDependencies = (\n\t\t\t);\n" +
               "\t\t\tproductType = \"com.apple.product-type.application\";\n\t\t};\n";
    targetIDs += "\t\t\t\t" + id + " /* App" + std::to_string(t) + " */,\n";
    made += 2;
  }
  const std::string project = "\t\t" + objectID('P', 0) + " /* Project object */ = {\n\t\t\tisa = PBXProject;\n" +
                              "\t\t\tbuildConfigurationList = " + objectID('L', targetCount) + ";\n" +
                              "\t\t\ttargets = (\n" + targetIDs + "\t\t\t);\n\t\t};\n";
  lists += "\t\t" + objectID('L', targetCount) +
           " = {\n\t\t\tisa = XCConfigurationList;\n\t\t\tbuildConfigurations = (\n\t\t\t);\n\t\t};\n";
  made += 2;
  std::string buildFiles, fileReferences;
  for (int i = 0; made < objectCount; ++i) {
    const std::string name = "Source" + std::to_string(i) + ".swift";
    if (i % 2 == 0) {
      fileReferences += "\t\t" + objectID('F', i) + " /* " + name + " */ = {isa = PBXFileReference; " +
                        "lastKnownFileType = sourcecode.swift; path = " + name + "; sourceTree = \"<group>\"; };\n";
    } else {
      buildFiles += "\t\t" + objectID('B', i) + " /* " + name + " in Sources */ = {isa = PBXBuildFile; fileRef = " +
                    objectID('F', i - 1) + " /* " + name + " */; };\n";
    }
    ++made;
  }
  return "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tclasses = {\n\t};\n\tobjectVersion = 77;\n\tobjects = {\n" +
         section("PBXBuildFile", buildFiles) + section("PBXFileReference", fileReferences) +
         section("PBXNativeTarget", targets) + section("PBXProject", project) +
         section("XCBuildConfiguration", configurations) + section("XCConfigurationList", lists) +
         "\t};\n\trootObject = " + objectID('P', 0) + " /* Project object */;\n}\n";
}

using Files = std::map<std::string, std::string>;

// The Info.plist files the odd targets name, under `folder` (the project
// folder, "" for the root).
inline Files plistFiles(const std::string& folder = "") {
  Files files;
  for (int i = 0; i < plistCount; ++i) {
    files[folder + "Info" + std::to_string(i) + ".plist"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleName</key>\n"
        "\t<string>App</string>\n</dict>\n</plist>\n";
  }
  return files;
}

}  // namespace Kestrel::SyntheticXcodeProject
