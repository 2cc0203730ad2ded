// The native messaging manifests that let browsers start zembrix-browser-host for our extension,
// installed and removed for the current user (the options page's button). For all users the build
// installs them (cmake --install) into the system folders the browsers read.
//
// Each browser family reads its own folder and its own manifest form: Chromium-family browsers
// name the extension by origin ("allowed_origins"), Firefox by id ("allowed_extensions").
#pragma once

#include <string>
#include <vector>

enum class TBrowserFamily { bfChromium, bfFirefox };

struct THostManifestPlace {
    TBrowserFamily Family;
    std::string Folder; // where that browser looks for the user's manifests
};

// The user's manifest folders: Chromium and Google Chrome under $XDG_CONFIG_HOME (as they keep
// their profiles), Firefox under ~/.mozilla. Never raises but memory exhaustion.
std::vector<THostManifestPlace> UserHostManifestPlaces();

// The file name of our manifest in any of those folders: "<host name>.json".
std::string HostManifestFileName();

// The manifest's JSON for Family, naming the host program at HostPath. Raises Exception
// ("The browser host must be named by an absolute path: …") when HostPath is not absolute:
// browsers on this system refuse a relative path.
std::string HostManifestText(TBrowserFamily Family, const std::string& HostPath);

// Where the host program is for the running program: beside it (a build or an unpacked copy),
// else where the build installs it (<prefix>/libexec/zembrix/). Never raises but memory exhaustion.
std::string DefaultBrowserHostPath();

// Writes our manifest, naming HostPath, into every folder of UserHostManifestPlaces(), making the
// folders as needed; each file is replaced in one step. Raises Exception for a relative HostPath,
// EFileError naming the folder or file that could not be made (earlier files stay written).
void InstallUserHostManifests(const std::string& HostPath);

// Removes our manifest from every folder of UserHostManifestPlaces(); a missing one is fine.
// Raises EFileError naming a file that exists and could not be removed.
void RemoveUserHostManifests();

// Whether every user manifest exists and names HostPath. Never raises.
bool UserHostManifestsInstalled(const std::string& HostPath);
