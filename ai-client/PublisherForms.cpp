// The publisher forms of OpenAIProtocol: thin adapters over the callback
// forms, so every client has them and they add nothing on the wire.
#include "ai-client/OpenAIProtocol.h"
#include "platform/OneShotPublisher.h"
#include "platform/PassthroughSubject.h"

namespace morlane {

namespace {

// Starts a single-answer callback form with a completion that settles a kept
// publisher.
template <class T, class Call>
AnyPublisher<T> oneShot(Call call) {
    // The completion holds a copy while the caller gets a publisher made from this one, so the
    // answer arrives only if copies of a OneShotPublisher share one outcome.
    OneShotPublisher<T> publisher;
    // The callback form is called here, before the publisher is returned, not on subscription;
    // calling a publisher form twice makes two calls.
    call([publisher](Result<T> result) mutable {
        if (result.isSuccess()) {
            // The check above keeps value() from rethrowing, and the moved result picks the
            // overload that moves the value out instead of copying it.
            publisher.succeed(std::move(result).value());
        } else {
            publisher.fail(result.error());
        }
    });
    return publisher.eraseToAnyPublisher();
}

// Starts a streaming callback form whose chunk results go to a subject; the
// callbacks keep the subject until the stream has ended.
template <class T, class Call>
AnyPublisher<Result<T>> passthrough(Call call) {
    // The element type is Result<T>, so a chunk that failed is sent as an ordinary element; only
    // the second callback ends the stream.
    PassthroughSubject<Result<T>> subject;
    call([subject](Result<T> result) mutable { subject.send(result); },
         [subject](std::exception_ptr error) mutable { subject.sendCompletion(std::move(error)); });
    return subject.eraseToAnyPublisher();
}

}  // namespace

AnyPublisher<CompletionsResult> OpenAIProtocol::completionsPublisher(
    const CompletionsQuery& query) {
    // Capturing by reference works because this lambda runs before oneShot returns. Nothing here
    // keeps `query` alive after that, so completions() must copy whatever it needs later.
    return oneShot<CompletionsResult>([&](auto done) { completions(query, std::move(done)); });
}

AnyPublisher<Result<CompletionsResult>> OpenAIProtocol::completionsStreamPublisher(
    const CompletionsQuery& query) {
    return passthrough<CompletionsResult>([&](auto onResult, auto onComplete) {
        completionsStream(query, std::move(onResult), std::move(onComplete));
    });
}

AnyPublisher<ImagesResult> OpenAIProtocol::imagesPublisher(const ImagesQuery& query) {
    // The result type has to be named: it cannot be deduced from a lambda whose parameter is
    // `auto`.
    return oneShot<ImagesResult>([&](auto done) { images(query, std::move(done)); });
}

AnyPublisher<EmbeddingsResult> OpenAIProtocol::embeddingsPublisher(const EmbeddingsQuery& query) {
    return oneShot<EmbeddingsResult>([&](auto done) { embeddings(query, std::move(done)); });
}

AnyPublisher<ChatResult> OpenAIProtocol::chatsPublisher(const ChatQuery& query) {
    return oneShot<ChatResult>([&](auto done) { chats(query, std::move(done)); });
}

AnyPublisher<Result<ChatStreamResult>> OpenAIProtocol::chatsStreamPublisher(
    const ChatQuery& query) {
    // Subscribers get the reply in pieces, each a success or a failure, and have to join them
    // themselves.
    return passthrough<ChatStreamResult>([&](auto onResult, auto onComplete) {
        chatsStream(query, std::move(onResult), std::move(onComplete));
    });
}

AnyPublisher<EditsResult> OpenAIProtocol::editsPublisher(const EditsQuery& query) {
    return oneShot<EditsResult>([&](auto done) { edits(query, std::move(done)); });
}

AnyPublisher<ModelResult> OpenAIProtocol::modelPublisher(const ModelQuery& query) {
    return oneShot<ModelResult>([&](auto done) { model(query, std::move(done)); });
}

AnyPublisher<ModelsResult> OpenAIProtocol::modelsPublisher() {
    // With no query to pass, the capture holds only `this`.
    return oneShot<ModelsResult>([&](auto done) { models(std::move(done)); });
}

AnyPublisher<ModerationsResult> OpenAIProtocol::moderationsPublisher(
    const ModerationsQuery& query) {
    return oneShot<ModerationsResult>([&](auto done) { moderations(query, std::move(done)); });
}

AnyPublisher<AudioTranscriptionResult> OpenAIProtocol::audioTranscriptionsPublisher(
    const AudioTranscriptionQuery& query) {
    return oneShot<AudioTranscriptionResult>(
        [&](auto done) { audioTranscriptions(query, std::move(done)); });
}

AnyPublisher<AudioTranslationResult> OpenAIProtocol::audioTranslationsPublisher(
    const AudioTranslationQuery& query) {
    // An exception thrown by audioTranslations() itself, not handed to `done`, leaves this method
    // directly and no publisher is returned.
    return oneShot<AudioTranslationResult>(
        [&](auto done) { audioTranslations(query, std::move(done)); });
}

}  // namespace morlane
