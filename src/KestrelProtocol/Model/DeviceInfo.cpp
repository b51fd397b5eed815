/*
 * Declares the coding of the app, device and screen records, listing each data member by name and
 * marking none of them defaulted or lenient.
 */
#include "KestrelProtocol/Model/DeviceInfo.hpp"

#include "KestrelProtocol/Model/AppInfo.hpp"
#include "KestrelProtocol/Model/ScreenInfo.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// DeviceInfo's displayName and modelLine are not listed: they are computed from model, osName and
// name and are defined alongside DeviceNames.
KESTREL_DEFINE_RECORD(AppInfo, KESTREL_FIELD(name), KESTREL_FIELD(bundleId), KESTREL_FIELD(version),
                      KESTREL_FIELD(build), KESTREL_FIELD(configuration), KESTREL_FIELD(framework))

KESTREL_DEFINE_RECORD(DeviceInfo, KESTREL_FIELD(model), KESTREL_FIELD(osName), KESTREL_FIELD(osVersion),
                      KESTREL_FIELD(screen), KESTREL_FIELD(scale), KESTREL_FIELD(textSize), KESTREL_FIELD(darkMode),
                      KESTREL_FIELD(orientation), KESTREL_FIELD(foldPosture), KESTREL_FIELD(locale),
                      KESTREL_FIELD(network), KESTREL_FIELD(batteryLevel), KESTREL_FIELD(lowPower),
                      KESTREL_FIELD(thermalState), KESTREL_FIELD(name))

KESTREL_DEFINE_RECORD(ScreenInfo, KESTREL_FIELD(name), KESTREL_FIELD(route), KESTREL_FIELD(viewController),
                      KESTREL_FIELD(storyboard), KESTREL_FIELD(nibName))

}  // namespace Kestrel
