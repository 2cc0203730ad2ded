/*
 * Builds and places the native messaging manifests for the current user. UserHostManifestPlaces
 * gives each folder with its browser family, and install, removal and the installed check all walk
 * that same list, so a place added there reaches all three. The manifest text comes only from
 * HostManifestText, and the check compares against it, so an installed file matches when it parses
 * to what install would write now.
 */
#include "browser/host/HostManifests.h"

#include "browser/host/ExtensionIds.h"
#include "platform/Exception.h"
#include "services/AppFolders.h"
#include "services/PrivateFiles.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::vector<THostManifestPlace> UserHostManifestPlaces()
{
    const std::string config = ConfigHome();
    return {
        {TBrowserFamily::bfChromium, config + "/chromium/NativeMessagingHosts"},
        {TBrowserFamily::bfChromium, config + "/google-chrome/NativeMessagingHosts"},
        {TBrowserFamily::bfFirefox, HomeFolder() + "/.mozilla/native-messaging-hosts"},
    };
}

std::string HostManifestFileName()
{
    return std::string(kBrowserHostName) + ".json";
}

std::string HostManifestText(TBrowserFamily Family, const std::string& HostPath)
{
    if (HostPath.empty() || HostPath[0] != '/')
        throw Exception("The browser host must be named by an absolute path: " + HostPath);
    // ordered_json keeps insertion order, so the file lists name, description, path and type in
    // that order, then the family's allowed key.
    nlohmann::ordered_json manifest = {
        {"name", kBrowserHostName},
        {"description", "Zembrix browser link"},
        {"path", HostPath},
        {"type", "stdio"},
    };
    if (Family == TBrowserFamily::bfChromium)
        manifest["allowed_origins"] = {std::string("chrome-extension://") + kChromiumExtensionId + "/"};
    else
        manifest["allowed_extensions"] = {kFirefoxExtensionId};
    return manifest.dump(2) + "\n";
}

std::string DefaultBrowserHostPath()
{
    return HelperProgramPath("zembrix-browser-host");
}

void InstallUserHostManifests(const std::string& HostPath)
{
    for (const THostManifestPlace& place : UserHostManifestPlaces()) {
        // The text is built before the folder is made, so a relative HostPath raises at the first
        // place, before any folder is created.
        const std::string text = HostManifestText(place.Family, HostPath);
        std::error_code ec;
        fs::create_directories(place.Folder, ec);
        if (ec)
            throw EFileError("Cannot create the folder " + place.Folder + ": " + ec.message());
        WriteFileContent(place.Folder + "/" + HostManifestFileName(), text.data(), text.size(), false);
    }
}

void RemoveUserHostManifests()
{
    for (const THostManifestPlace& place : UserHostManifestPlaces()) {
        const std::string file = place.Folder + "/" + HostManifestFileName();
        // ENOENT means the manifest was not there, which removal counts as done.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            throw EFileError("Cannot remove " + file + ": " + std::strerror(errno));
    }
}

bool UserHostManifestsInstalled(const std::string& HostPath)
{
    try {
        for (const THostManifestPlace& place : UserHostManifestPlaces()) {
            std::ifstream in(place.Folder + "/" + HostManifestFileName(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The stream is false when the file could not be opened; parsed values are compared,
            // so the file's indentation and key order do not matter.
            if (!in || nlohmann::json::parse(text, nullptr, false) !=
                           nlohmann::json::parse(HostManifestText(place.Family, HostPath)))
                return false;
        }
        return true;
    } catch (...) {
        // HostManifestText raising for a relative HostPath ends here too, as false.
        return false;
    }
}
