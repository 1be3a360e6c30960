#pragma once
// The update check of the start-up: offers a newer version, and when the user
// agrees downloads and hands it over, after which the program ends.
#include "tools/update_settings.h"

#include <QString>

namespace tally::tools {

enum class UpdateOutcome {
    StartUpGoesOn, // no newer version, nothing usable, or the user said no
    ProgramEnds,   // the user agreed: handed over or failed, the program ends with 0
};

// Fetches the version information from settings.info_url and asks the user
// when it names a newer version than version with a usable link. An empty
// address, and version information that is missing, unreachable or malformed,
// offer nothing and make no noise.
UpdateOutcome check_update(const QString& version, const UpdateSettings& settings);
UpdateOutcome check_update(const QString& version);

} // namespace tally::tools
