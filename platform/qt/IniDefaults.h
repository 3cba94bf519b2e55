#pragma once

#include <QSettings>
#include <QString>
#include <mutex>

#include "platform/Defaults.h"

namespace morlane {

// The user's preferences in an INI file (the application's:
// "$XDG_CONFIG_HOME/morlane/settings.ini"). Every write goes to the file at
// once, so a crash loses nothing. The file keeps text only: numbers and flags
// come back as text and are read as the kind the caller asks for ("13" as an
// integer, "true" as a flag); text that is no such value reads as absent, so
// the key's default applies. Data is kept in QSettings' byte-array form.
// Keys must not hold "/" or "\" (the file reads them as groups).
// Safe from any thread.
class IniDefaults final : public Defaults {
public:
    explicit IniDefaults(const QString& filePath);

    // Where the application keeps its preferences.
    static QString standardFilePath();

    std::optional<Value> read(const std::string& key, Kind kind) const override;
    void write(const std::string& key, Value value) override;
    void remove(const std::string& key) override;

    QString filePath() const;

private:
    void syncLocked();

    mutable std::mutex mutex_;
    mutable QSettings settings_;
};

}  // namespace morlane
