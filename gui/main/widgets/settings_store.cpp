/*
 * Loads and saves StoredSettings as an INI file through QSettings, with most keys under "Main/"
 * and the web addresses under "Web/". Load starts from a default StoredSettings and replaces only
 * the values that are present and parse, so a missing or unreadable file yields the defaults. Save
 * clears the file and writes every value again, apart from an absent position and empty web
 * addresses. It reports failure only when there is no path or the file cannot be written.
 */
#include "korvex/window/settings_store.h"

#include <QSettings>
#include <QString>
#include <system_error>

namespace korvex::window {
namespace {

// Key("Left") gives "Main/Left".
QString Key(const char* name) { return QStringLiteral("Main/") + QLatin1String(name); }

// A missing key comes back as an empty string, which the Parse functions may reject.
std::string Text(const QSettings& ini, const char* name)
{
    return ini.value(Key(name)).toString().toStdString();
}

void ReadFlag(const QSettings& ini, const char* name, bool& flag)
{
    // A missing or unparsable value leaves the flag at its default.
    if (const auto value = ParseIniBool(Text(ini, name))) flag = *value;
}

// Flags are stored as the text TRUE or FALSE.
const char* Flag(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace

StoredSettings SettingsStore::Load() const
{
    StoredSettings settings;
    if (file_.empty()) return settings;
    const QSettings ini(QString::fromStdString(file_.string()), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) return settings;
    // The section and key names (PriorityHIGH1Checked, Web/SivSite, ...) are kept
    // as they are so that existing settings files still load.
    const auto left = ParseIniInt(Text(ini, "Left"));
    const auto top = ParseIniInt(Text(ini, "Top"));
    // The position is taken only as a pair: a file with Left but no usable Top leaves both unset.
    if (left && top) {
        settings.left = left;
        settings.top = top;
    }
    if (const auto index = ParseIniInt(Text(ini, "PiSetsItemIndex"))) settings.size_index = *index;
    ReadFlag(ini, "PriorityHIGH1Checked", settings.priority_high);
    ReadFlag(ini, "PriorityLOW1Checked", settings.priority_low);
    ReadFlag(ini, "PriorityNORMAL1Checked", settings.priority_normal);
    // A missing Host or SivSite key reads as an empty string.
    settings.web_host = ini.value(QStringLiteral("Web/Host")).toString().toStdString();
    settings.siv_site = ini.value(QStringLiteral("Web/SivSite")).toString().toStdString();
    return settings;
}

bool SettingsStore::Save(const StoredSettings& settings) const
{
    if (file_.empty()) return false;
    std::error_code ignored;
    // Any error creating the directory is ignored here.
    std::filesystem::create_directories(file_.parent_path(), ignored);
    QSettings ini(QString::fromStdString(file_.string()), QSettings::IniFormat);
    // clear() drops every key not written below, such as an old Left and Top once the position is
    // unset.
    ini.clear();
    if (settings.left && settings.top) {
        ini.setValue(Key("Left"), *settings.left);
        ini.setValue(Key("Top"), *settings.top);
    }
    ini.setValue(Key("PiSetsItemIndex"), settings.size_index);
    ini.setValue(Key("PriorityHIGH1Checked"), Flag(settings.priority_high));
    ini.setValue(Key("PriorityLOW1Checked"), Flag(settings.priority_low));
    ini.setValue(Key("PriorityNORMAL1Checked"), Flag(settings.priority_normal));
    // An empty host is not written, so a later Load reads it back as empty all the same.
    if (!settings.web_host.empty()) ini.setValue(QStringLiteral("Web/Host"), QString::fromStdString(settings.web_host));
    if (!settings.siv_site.empty())
        ini.setValue(QStringLiteral("Web/SivSite"), QString::fromStdString(settings.siv_site));
    // sync() writes the file now and sets the status tested below.
    ini.sync();
    // A file that could not be parsed leaves FormatError standing; it is replaced all the same.
    return ini.status() != QSettings::AccessError;
}

}  // namespace korvex::window
