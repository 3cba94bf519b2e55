/*
 * Uploads a picture as a shared icon and reads the list of shared icons back. An upload runs from
 * `uploadIcon` through `insertIcon` to `uploadIconFile`, which stores the object first; the row
 * follows once the public address is known. File reading and row decoding happen on the background
 * queue, and their results return to the main thread through `relay_`. Callbacks that need the
 * service hold it weakly and end silently, without calling their completion, once it is gone.
 */
#include <cctype>
#include <utility>

#include "engine/ChatError.h"
#include "hosted-backend/BackendService.h"
#include "hosted-backend/IconFile.h"
#include "hosted-backend/MorlaneIconCoding.h"
#include "hosted-backend/MorlaneIconError.h"
#include "platform/BackgroundQueue.h"
#include "platform/Console.h"
#include "store/Table.h"

// The shared tab icons: the upload of a picture with its row, and the list.

namespace morlane {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // The cast to unsigned char matters for bytes above 127, because `tolower` is undefined for
    // negative values other than EOF.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// An address the image loader may fetch: http or https with a host. Rows are
// written by every installation, so a "file:" (or any other) address is
// never taken from one.
bool isWebAddress(std::string_view url) {
    for (const std::string_view scheme : {"https://", "http://"}) {
        if (!startsWithNoCase(url, scheme)) continue;
        // What follows the scheme must begin with a host: nothing at all, "/x" or "?x" is refused.
        const std::string_view rest = url.substr(scheme.size());
        return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
    }
    return false;
}

// The usable rows of the list, in order, and how many were left out.
std::pair<std::vector<MorlaneIcon>, std::size_t> decodeIconRows(const Json& rows) {
    std::vector<MorlaneIcon> icons;
    icons.reserve(rows.size());
    std::size_t skipped = 0;
    for (const Json& row : rows) {
        // Only a `DecodingError` marks a row as bad; any other exception leaves the function and
        // ends the whole list.
        try {
            MorlaneIcon icon = fromJson<MorlaneIcon>(row);
            if (isWebAddress(icon.url)) {
                icons.push_back(std::move(icon));
                continue;
            }
        } catch (const DecodingError&) {
        }
        // Reached by both kinds of unusable row, as a good one has already continued the loop.
        ++skipped;
    }
    return {std::move(icons), skipped};
}

}  // namespace

// Names both the bucket and the table, so uploads, inserts and the list must all take it from
// here.
std::string BackendService::iconTable() {
    std::string name(tableName(Table::morlaneIcon));
    name.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(name.front())));
    return name;
}

// Created without a lock, so it must be called on the main thread only.
BackgroundQueue& BackendService::workers() {
    if (!workers_) workers_ = std::make_unique<BackgroundQueue>(1);
    return *workers_;
}

void BackendService::uploadIconFile(std::filesystem::path file, std::string id,
                                    Completion<std::string> done) {
    using Checked = Result<IconFile>;
    // The relay is made here on the main thread and called from the worker; its body, which
    // touches the service, runs back on the main thread.
    auto checked = relay_.relay([weak = weak_from_this(), id, done](std::shared_ptr<Checked> read) {
        auto self = weak.lock();
        if (!self) return;
        if (!read->isSuccess()) return done(Result<std::string>::failure(read->error()));
        IconFile icon = std::move(*read).value();
        // The extension follows the format found in the picture's header, so a misnamed file is
        // still stored under its real type.
        const std::string path = id + "." + std::string(fileExtension(icon.header.format));
        StorageUpload object{.bucket = iconTable(),
                             .path = path,
                             .partName = id,
                             .fileName = path,
                             .contentType = std::string(mimeType(icon.header.format)),
                             .cacheControl = std::string(iconCacheSeconds),
                             .data = std::move(icon.data)};
        // Captures the weak pointer, not `self`, so a slow upload does not keep the service alive.
        self->upload(std::move(object), [weak, path, done](std::exception_ptr error) {
            auto self = weak.lock();
            if (!self) return;
            if (error) return done(Result<std::string>::failure(error));
            // `publicAddress` throws if the settings became unusable during the upload; the caller
            // then gets a failure although the object is stored.
            try {
                done(Result<std::string>::success(self->publicAddress(iconTable(), path)));
            } catch (...) {
                done(Result<std::string>::failure(std::current_exception()));
            }
        });
    });
    // An exception is turned into a failed result on the worker, so the main thread hears of a bad
    // file just as it does of a good one.
    workers().run([file = std::move(file), checked]() mutable {
        try {
            checked(std::make_shared<Checked>(Checked::success(readIconFile(file))));
        } catch (...) {
            checked(std::make_shared<Checked>(Checked::failure(std::current_exception())));
        }
    });
}

void BackendService::insertIcon(std::filesystem::path file, Completion<MorlaneIcon> done) {
    // One id serves both the object's path and the row, which ties the two together.
    std::string id = makeUuidString();
    // Taken before `file` is moved away below. Only the last extension goes: "cat.v2.png" becomes
    // "cat.v2".
    const std::string name = file.stem().string();
    uploadIconFile(std::move(file), id,
                   [weak = weak_from_this(), id, name, done](Result<std::string> url) {
                       auto self = weak.lock();
                       if (!self) return;
                       if (!url.isSuccess()) return done(Result<MorlaneIcon>::failure(url.error()));
                       const MorlaneIcon icon{.id = id,
                                              .name = name,
                                              .url = url.value(),
                                              .created = self->now(),
                                              .isInCloud = true};
                       self->insert(iconTable(), icon, done);
                   });
}

void BackendService::uploadIcon(std::filesystem::path file, IconCompletion completion,
                                TaskCompletion done) {
    insertIcon(std::move(file), [completion, done](Result<MorlaneIcon> stored) {
        // A failure skips `completion` here; calling it as well would report twice, since the
        // error handler for the task does so.
        if (!stored.isSuccess()) return done(stored.error());
        if (completion) completion(std::move(stored));
        done(nullptr);
    });
}

void BackendService::fetchIcons(IconsCompletion completion, TaskCompletion done) {
    using Icons = std::vector<MorlaneIcon>;
    auto decoded = relay_.relay([completion, done](std::shared_ptr<Icons> icons) {
        if (completion) completion(Result<Icons>::success(std::move(*icons)));
        done(nullptr);
    });
    selectRows(iconTable(), [weak = weak_from_this(), decoded, done](Result<Json> rows) mutable {
        auto self = weak.lock();
        if (!self) return;
        // As in `uploadIcon`, the error goes only to `done`, and `completion` is left to the
        // report function.
        if (!rows.isSuccess()) return done(rows.error());
        // The answer moves into shared ownership, so the job can be copied without copying the
        // rows.
        self->workers().run(
            [rows = std::make_shared<Json>(std::move(rows).value()), decoded]() mutable {
                auto [icons, skipped] = decodeIconRows(*rows);
                if (skipped > 0)
                    consoleLine("Icon rows left out (not readable, or not a web address): " +
                                std::to_string(skipped));
                rows.reset();  // freed here, not on the main thread
                decoded(std::make_shared<Icons>(std::move(icons)));
            });
    });
}

// Callers get one error type whatever failed: only the message of the original error is kept, not
// its kind.
void BackendService::reportIconUploadFailure(std::exception_ptr error,
                                             const IconCompletion& completion) {
    if (completion)
        completion(
            Result<MorlaneIcon>::failure(MorlaneIconError::fail(localizedDescription(error))));
}

void BackendService::reportIconFetchFailure(std::exception_ptr error,
                                            const IconsCompletion& completion) {
    if (completion)
        completion(Result<std::vector<MorlaneIcon>>::failure(
            MorlaneIconError::fail(localizedDescription(error))));
}

}  // namespace morlane
