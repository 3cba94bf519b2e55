#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/ChatError.h"
#include "foundation/Task.h"
#include "hosted-backend/BackendService.h"
#include "tests/hosted-backend/BackendFixture.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TempDir.h"

namespace morlane::test {

// What a completion received, and how often it was called.
template <class T>
struct Completions {
    std::vector<Result<T>> calls;
    std::function<void(Result<T>)> completion() {
        return [this](Result<T> r) { calls.push_back(std::move(r)); };
    }
};

// The hosted backend's icon operations, run as their callers run them: a
// task whose error handler is the matching report function.
class IconFixture : public BackendFixture {
protected:
    void SetUp() override { start(); }

    // Uploads the file and waits until the task has ended and its handler,
    // if any, has run.
    Completions<MorlaneIcon> upload(const std::filesystem::path& file) {
        Completions<MorlaneIcon> out;
        auto completion = out.completion();
        bool ended = false;
        runTask(
            scheduler,
            [&, completion](const Task&, TaskCompletion done) {
                service->uploadIcon(file, completion, [&ended, done](std::exception_ptr e) {
                    ended = true;
                    done(e);
                });
            },
            [completion](std::exception_ptr error) {
                BackendService::reportIconUploadFailure(error, completion);
            });
        pumpUntil([&] { return ended && !out.calls.empty(); });
        scheduler.manual.runPending();
        return out;
    }

    Completions<std::vector<MorlaneIcon>> fetch() {
        Completions<std::vector<MorlaneIcon>> out;
        auto completion = out.completion();
        bool ended = false;
        runTask(
            scheduler,
            [&, completion](const Task&, TaskCompletion done) {
                service->fetchIcons(completion, [&ended, done](std::exception_ptr e) {
                    ended = true;
                    done(e);
                });
            },
            [completion](std::exception_ptr error) {
                BackendService::reportIconFetchFailure(error, completion);
            });
        pumpUntil([&] { return ended && !out.calls.empty(); });
        scheduler.manual.runPending();
        return out;
    }

    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        return temp.write(name, bytes);
    }

    // The object an icon was stored as, by its id.
    std::string objectPath(const MorlaneIcon& icon, const std::string& ext) const {
        return icon.id + "." + ext;
    }

    TempDir temp;
};

}  // namespace morlane::test
