// The names that tie the extension, its host and the browsers together. The build reads the
// values from this file for the manifests it installs, so they are written once.
#pragma once

// The native messaging host's name (what the extension connects to).
inline constexpr const char* kBrowserHostName = "zembrix.browser_host";
// The extension's id in Chromium-family browsers: fixed by the public key in its manifest.json
// (the first 16 bytes of the SHA-256 of the key, each hex digit written as a letter a–p).
inline constexpr const char* kChromiumExtensionId = "dfakoffbjbkigjjkdccokicphllplkkl";
// The extension's id in Firefox: browser_specific_settings.gecko.id in its manifest.json.
inline constexpr const char* kFirefoxExtensionId = "browser-link@zembrix";
