/*
 * Keeps typed preferences in one INI file through QSettings. A write turns its value into a
 * QVariant and syncs the file before it returns. A read takes byte arrays as they are and sends
 * everything else through its text, which is parsed as the kind the caller asks for, so a value of
 * the wrong kind comes back as absent. One mutex is held for each read, write and removal, because
 * a single QSettings object may not be used from several threads at once.
 */
#include "platform/qt/IniDefaults.h"

#include <QByteArray>
#include <QStandardPaths>
#include <cmath>
#include <filesystem>

#include "platform/Console.h"
#include "platform/PrivateFiles.h"

namespace morlane {

namespace {

QString qtKey(const std::string& key) {
    return QString::fromStdString(key);
}

// Accepts "true" and "false" in any case, and 1 and 0, with blanks around them: " TRUE " gives
// true, while "yes" or "2" gives nullopt rather than a guess.
std::optional<bool> flagFromText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
        trimmed == QStringLiteral("1"))
        return true;
    if (trimmed.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0 ||
        trimmed == QStringLiteral("0"))
        return false;
    return std::nullopt;
}

std::optional<Defaults::Value> fromText(const QString& text, Defaults::Kind kind) {
    bool ok = false;
    switch (kind) {
        case Defaults::Kind::text:
            return Defaults::Value(text.toStdString());
        case Defaults::Kind::boolean:
            if (auto flag = flagFromText(text)) return Defaults::Value(*flag);
            return std::nullopt;
        case Defaults::Kind::integer: {
            // The whole text must be a decimal number that fits 64 bits: " 13 " gives 13, while
            // "1.5", "0x10" or an empty text clears ok.
            const qlonglong number = text.trimmed().toLongLong(&ok, 10);
            if (ok) return Defaults::Value(static_cast<std::int64_t>(number));
            return std::nullopt;
        }
        case Defaults::Kind::real: {
            const double number = text.trimmed().toDouble(&ok);
            if (ok && std::isfinite(number)) return Defaults::Value(number);
            return std::nullopt;
        }
        case Defaults::Kind::data:
            // Data never comes from text: read() hands out byte arrays before it gets here.
            return std::nullopt;
    }
    return std::nullopt;
}

QVariant toVariant(const Defaults::Value& value) {
    // std::visit needs an overload for each type a Value can hold, so a new type must get its own
    // here.
    struct Visitor {
        QVariant operator()(bool flag) const { return QVariant(flag); }
        QVariant operator()(std::int64_t number) const {
            // std::int64_t may be long, for which QVariant has no constructor of its own; the cast
            // picks the qlonglong one.
            return QVariant(static_cast<qlonglong>(number));
        }
        QVariant operator()(double number) const { return QVariant(number); }
        QVariant operator()(const std::string& text) const {
            return QVariant(QString::fromStdString(text));
        }
        QVariant operator()(const Bytes& bytes) const {
            return QVariant(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<qsizetype>(bytes.size())));
        }
    };
    return std::visit(Visitor{}, value);
}

// The settings hold the user's choices and service addresses: the file is
// the user's alone, and the writes that replace it keep its mode.
const QString& privateFile(const QString& filePath) {
    // Returns its argument so that the constructor can run it inside the initializer, before
    // QSettings opens the file. A filesystem error is only reported, and the settings then open
    // anyway.
    const std::filesystem::path file = filePath.toStdString();
    try {
        makePrivateFolder(file.parent_path());
        makePrivateFile(file);
    } catch (const std::filesystem::filesystem_error& error) {
        consoleLine(std::string("The settings file could not be made private: ") + error.what());
    }
    return filePath;
}

}  // namespace

IniDefaults::IniDefaults(const QString& filePath)
    : settings_(privateFile(filePath), QSettings::IniFormat) {}

QString IniDefaults::standardFilePath() {
    // GenericConfigLocation carries no application name, so the folder is added here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/morlane/settings.ini");
}

QString IniDefaults::filePath() const {
    return settings_.fileName();
}

std::optional<Defaults::Value> IniDefaults::read(const std::string& key, Kind kind) const {
    std::lock_guard lock(mutex_);
    const QVariant stored = settings_.value(qtKey(key));
    if (!stored.isValid()) return std::nullopt;
    if (stored.typeId() == QMetaType::QByteArray) {
        // Stored bytes answer a request for data only; asked for as text or a number they read as
        // absent.
        if (kind != Kind::data) return std::nullopt;
        const QByteArray bytes = stored.toByteArray();
        return Value(Bytes(bytes.begin(), bytes.end()));
    }
    // Unquoted commas make the file hand back a list; that is no value we
    // wrote, so it reads as absent like any other unreadable text.
    if (stored.typeId() == QMetaType::QStringList) return std::nullopt;
    // A value this process wrote is still in QSettings' cache with its own
    // type; through its text it reads exactly as it will after a restart.
    return fromText(stored.toString(), kind);
}

void IniDefaults::write(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    settings_.setValue(qtKey(key), toVariant(value));
    syncLocked();
}

void IniDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    settings_.remove(qtKey(key));
    syncLocked();
}

// The caller must hold mutex_, which is not recursive: locking it here again would deadlock.
// Without the sync, QSettings would keep the change in memory and write it out later.
void IniDefaults::syncLocked() {
    settings_.sync();
    if (settings_.status() != QSettings::NoError)
        consoleLine("Settings could not be saved to " + settings_.fileName().toStdString());
}

}  // namespace morlane
