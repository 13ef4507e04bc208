// The settings file: an INI file read and written through QSettings.
#pragma once

#include <filesystem>

#include "korvex/window/stored_settings.h"

namespace korvex::window {

class SettingsStore {
public:
    explicit SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

    // The stored values; every value that is missing or unreadable keeps its
    // default, and a file that cannot be parsed gives all defaults.
    StoredSettings Load() const;

    // Writes all values at once (QSettings replaces the file as a whole). Returns
    // false when the file could not be written.
    bool Save(const StoredSettings& settings) const;

    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace korvex::window
