#pragma once

#include <filesystem>
#include <string_view>

namespace brellion {

// The files the program keeps in its working folder, the history folder.
inline const std::filesystem::path DataFileName = "data.qtx";
inline const std::filesystem::path ArpCacheFile = "ArpCache.txt";
// The IPv6 neighbours a capture source may list beside it.
inline const std::filesystem::path NeighbourListing6File = "NeighCache6.txt";
inline const std::filesystem::path DeviceNamesFileName = "names.csv";
inline const std::filesystem::path InstanceLockFileName = ".brellion.lock";
inline constexpr std::string_view ArpScriptName = "arp.bat";

// What the program finds in its own folder: the listener and the shipped default capture script,
// run when no arp.bat of the user's is found.
inline constexpr const char* ListenerName = "brellion-listen";
inline constexpr std::string_view DefaultArpScript = "capture/arp-default";

// The folder of the running program.
std::filesystem::path ProgramFolder();

}  // namespace brellion
