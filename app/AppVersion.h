#pragma once

namespace morvanta {

// The program's version, as the application object and the update check report it.
inline constexpr const char* applicationVersion = "1.0.1";

// The platform name the update check sends.
inline constexpr const char* updatePlatform = "linux-x86_64";

}  // namespace morvanta
