// The per-user install root "%LOCALAPPDATA%\KaveloRemote" and the names of the files the
// installer keeps in it.
#pragma once

#include <filesystem>

#include "core/platform.h"

namespace kv {

namespace layout {
inline constexpr const char* kRootFolder = "KaveloRemote";
inline constexpr const char* kSetupCopy = "KAVELOREMOTE_Setup.exe";
inline constexpr const char* kUpdateLog = "auto-update.log";
inline constexpr const char* kInstalledVersion = "installed-version.txt";
inline constexpr const char* kAutoConnectRecord = "autoconnect-install.json";
inline constexpr const char* kPosRegistration = "pos-agent.json";
inline constexpr const char* kAutoConnectInstallId = "autoconnect-install-id.dat";
inline constexpr const char* kCustomerFolder = "Customer";
inline constexpr const char* kCustomerExe = "KAVELO-Remote.exe";
inline constexpr const char* kLegacyCustomerExe = "KaveloRemote-Customer.exe";
inline constexpr const char* kStaffFolder = "Staff";
inline constexpr const char* kStaffExe = "KAVELOREMOTE-Staff.exe";
inline constexpr const char* kAutoConnectFolder = "AutoConnect";
inline constexpr const char* kAutoConnectExe = "KAVELO-Remote-AutoConnect.exe";
inline constexpr const char* kLegacyPosAgentExe = "KaveloRemote-POS-Agent.exe";
inline constexpr const char* kServerUrlFile = "server-url.txt";
inline constexpr const char* kIconFile = "KAVELO-Remote.ico";
inline constexpr const char* kRegisterTaskScript = "KaveloRemote-RegisterTask.ps1";
inline constexpr const char* kConfigSuffix = ".config";
inline constexpr const char* kPreviousSuffix = ".previous";
inline constexpr const char* kNewSuffix = ".new";
// Folder below the user's temporary folder for locks, downloads and staging.
inline constexpr const char* kTempFolder = "KAVELOREMOTE";
}  // namespace layout

// The install root, created with its parents on every call.
PathResult installRoot(Environment& env);

// Copies the running installer into the root as KAVELOREMOTE_Setup.exe (unless it runs from
// there) and registers the update tasks; returns the copy's full path.
PathResult installSelf(Platform& platform, const std::filesystem::path& root);

// The name with a suffix appended ("a.exe" + ".previous").
std::filesystem::path withSuffix(const std::filesystem::path& path, const char* suffix);

}  // namespace kv
