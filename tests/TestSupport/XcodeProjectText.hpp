/*
 * Builds a small project.pbxproj text: each target gets a native-target object with its own
 * configuration list, each synchronized path becomes a root group, and the project gets Debug and
 * Release configurations sharing projectSettings plus the list of target ids. The project is the
 * root object, and extraText ends up inside a trailing comment. All ids come from one counter, so
 * every object in one text has its own id, numbered in order of creation.
 */
#pragma once
// Small project.pbxproj texts made to order: targets with their
// configurations' settings, project-level settings, synchronized folders and
// any extra text the test wants the file to mention.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace Kestrel::TestSupport {

struct XcodeTargetSpec {
  std::string name = "App";
  std::string productType = "com.apple.product-type.application";
  // Configuration name and the text of its build settings ("SDKROOT = iphoneos;").
  std::vector<std::pair<std::string, std::string>> configurations = {{"Debug", ""}};
};

inline std::string xcodeProjectText(const std::vector<XcodeTargetSpec>& targets,
                                    const std::string& projectSettings = "",
                                    const std::vector<std::string>& synchronizedPaths = {},
                                    const std::string& extraText = "") {
  int next = 0;
  const auto newID = [&next] {
    char id[32];
    // "AB" and the counter zero-padded to 22 digits: the first id is AB0000000000000000000001, 24
    // characters in all.
    std::snprintf(id, sizeof id, "AB%022d", ++next);
    return std::string(id);
  };
  std::string objects;
  // Appends one configuration object per entry, then the list object itself, and returns the
  // list's id for the caller to refer to.
  const auto configurationList = [&](const std::vector<std::pair<std::string, std::string>>& configurations) {
    const std::string listID = newID();
    std::string list = "\t\t" + listID + " = {\n\t\t\tisa = XCConfigurationList;\n\t\t\tbuildConfigurations = (\n";
    for (const auto& [name, settings] : configurations) {
      const std::string id = newID();
      list += "\t\t\t\t" + id + ",\n";
      objects += "\t\t" + id + " = {\n\t\t\tisa = XCBuildConfiguration;\n\t\t\tbuildSettings = {\n\t\t\t\t" + settings +
                 "\n\t\t\t};\n\t\t\tname = " + name + ";\n\t\t};\n";
    }
    objects += list + "\t\t\t);\n\t\t};\n";
    return listID;
  };
  std::string targetIDs;
  for (const XcodeTargetSpec& target : targets) {
    const std::string id = newID();
    // For one target with the default configurations, the target gets id 1, its list id 2 and its
    // Debug configuration id 3.
    const std::string list = configurationList(target.configurations);
    targetIDs += "\t\t\t\t" + id + ",\n";
    objects += "\t\t" + id + " = {\n\t\t\tisa = PBXNativeTarget;\n\t\t\tbuildConfigurationList = " + list +
               ";\n\t\t\tname = " + target.name + ";\n\t\t\tproductType = \"" + target.productType + "\";\n\t\t};\n";
  }
  for (const std::string& path : synchronizedPaths) {
    objects += "\t\t" + newID() + " = {isa = PBXFileSystemSynchronizedRootGroup; path = \"" + path +
               "\"; sourceTree = \"<group>\"; };\n";
  }
  // Both project configurations carry the same projectSettings text.
  const std::string projectList = configurationList({{"Debug", projectSettings}, {"Release", projectSettings}});
  const std::string projectID = newID();
  objects += "\t\t" + projectID + " = {\n\t\t\tisa = PBXProject;\n\t\t\tbuildConfigurationList = " + projectList +
             ";\n\t\t\ttargets = (\n" + targetIDs + "\t\t\t);\n\t\t};\n";
  return "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tclasses = {\n\t};\n\tobjectVersion = 77;\n\tobjects = {\n" + objects +
         "\t};\n\trootObject = " + projectID + ";\n\t/* " + extraText + " */\n}\n";
}

}  // namespace Kestrel::TestSupport
