#include "tokenizer/EncodingCatalog.h"

#include <array>
#include <utility>

#include "tokenizer/NewerLettersAndNumbers.h"

namespace morlane {

namespace {

// White space exactly as Unicode's White_Space property lists it, which is
// what the published encodings split on. Spelled out instead of \s: with
// Unicode properties on, PCRE2's \s also takes in its list of horizontal
// spaces, which still holds U+180E (a format character since Unicode 6.3),
// and that list may change with the library's version.
#define WHITE_SPACE_CHARS \
    R"(\t\n\x{0B}\f\r\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})"
#define SPACE "[" WHITE_SPACE_CHARS "]"
#define NOT_SPACE "[^" WHITE_SPACE_CHARS "]"

// clang-format off

// A range of the list in NewerLettersAndNumbers.h, as a class member.
#define CLASS_RANGE(first, last) R"(\x{)" #first R"(}-\x{)" #last "}"
#define ALL_LETTER_CHARS R"(\p{L})" MORLANE_NEWER_LETTERS(CLASS_RANGE)
#define ALL_NUMBER_CHARS R"(\p{N})" MORLANE_NEWER_NUMBERS(CLASS_RANGE)
#define ALL_LETTERS "[" ALL_LETTER_CHARS "]"
#define ALL_NUMBERS "[" ALL_NUMBER_CHARS "]"
#define PLAIN_LETTERS R"(\p{L})"
#define PLAIN_NUMBERS R"(\p{N})"

// Contractions, letters, digits, other symbols, then white space; a run of
// blanks before a word leaves its last blank to the word.
#define R50K_PATTERN(LETTER, NUMBER, LETTER_CHARS, NUMBER_CHARS) \
    R"('s|'t|'re|'ve|'m|'ll|'d)" \
    "| ?" LETTER "+" \
    "| ?" NUMBER "+" \
    "| ?[^" WHITE_SPACE_CHARS LETTER_CHARS NUMBER_CHARS "]+" \
    "|" SPACE "+(?!" NOT_SPACE ")" \
    "|" SPACE "+"

// As above with case-insensitive contractions, at most three digits per
// piece, and line breaks kept apart from the symbols and words around them.
#define CL100K_PATTERN(LETTER, NUMBER, LETTER_CHARS, NUMBER_CHARS) \
    R"((?i:'s|'t|'re|'ve|'m|'ll|'d))" \
    R"(|[^\r\n)" LETTER_CHARS NUMBER_CHARS "]?" LETTER "+" \
    "|" NUMBER "{1,3}" \
    "| ?[^" WHITE_SPACE_CHARS LETTER_CHARS NUMBER_CHARS R"(]+[\r\n]*)" \
    "|" SPACE R"(*[\r\n]+)" \
    "|" SPACE "+(?!" NOT_SPACE ")" \
    "|" SPACE "+"

// Each pattern comes twice. The first names the newer letters and numbers
// beside \p{L} and \p{N} and is right for any text; with newer tables they
// are in \p{L} and \p{N} already, and naming them again changes nothing. But
// every character then walks the long classes, which cost a third to a half
// of the speed of splitting mostly-ASCII text; so text away from them, nearly
// all text, splits with the second, which cuts it the same.
constexpr std::string_view kR50kPattern =
    R50K_PATTERN(ALL_LETTERS, ALL_NUMBERS, ALL_LETTER_CHARS, ALL_NUMBER_CHARS);
constexpr std::string_view kR50kPlainPattern =
    R50K_PATTERN(PLAIN_LETTERS, PLAIN_NUMBERS, PLAIN_LETTERS, PLAIN_NUMBERS);
constexpr std::string_view kCl100kPattern =
    CL100K_PATTERN(ALL_LETTERS, ALL_NUMBERS, ALL_LETTER_CHARS, ALL_NUMBER_CHARS);
constexpr std::string_view kCl100kPlainPattern =
    CL100K_PATTERN(PLAIN_LETTERS, PLAIN_NUMBERS, PLAIN_LETTERS, PLAIN_NUMBERS);

// clang-format on

#undef CL100K_PATTERN
#undef R50K_PATTERN
#undef PLAIN_NUMBERS
#undef PLAIN_LETTERS
#undef ALL_NUMBERS
#undef ALL_LETTERS
#undef ALL_NUMBER_CHARS
#undef ALL_LETTER_CHARS
#undef CLASS_RANGE
#undef NOT_SPACE
#undef SPACE
#undef WHITE_SPACE_CHARS

constexpr std::string_view kR50kSha =
    "306cd27f03c1a714eca7108e03d66b7dc042abe8c258b44c199a7ed9838dd930";
constexpr std::string_view kP50kSha =
    "94b5ca7dff4d00767bc256fdd1b27e5b17361d7b8a5f968547f9f23eb70d2069";
constexpr std::string_view kCl100kSha =
    "223921b76ee99bde995b7ff738513eef100fb51d18c93597a113bcffe865b2a7";

constexpr std::string_view kEndOfText = "<|endoftext|>";

std::vector<EncodingSpec> makeCatalog() {
    std::vector<EncodingSpec> specs;
    specs.push_back({"r50k_base",
                     "r50k_base.tiktoken",
                     kR50kSha,
                     kR50kPattern,
                     kR50kPlainPattern,
                     {{std::string(kEndOfText), 50256}}});
    specs.push_back({"p50k_base",
                     "p50k_base.tiktoken",
                     kP50kSha,
                     kR50kPattern,
                     kR50kPlainPattern,
                     {{std::string(kEndOfText), 50256}}});
    specs.push_back({"p50k_edit",
                     "p50k_base.tiktoken",
                     kP50kSha,
                     kR50kPattern,
                     kR50kPlainPattern,
                     {{std::string(kEndOfText), 50256},
                      {"<|fim_prefix|>", 50281},
                      {"<|fim_middle|>", 50282},
                      {"<|fim_suffix|>", 50283}}});
    specs.push_back({"cl100k_base",
                     "cl100k_base.tiktoken",
                     kCl100kSha,
                     kCl100kPattern,
                     kCl100kPlainPattern,
                     {{std::string(kEndOfText), 100257},
                      {"<|fim_prefix|>", 100258},
                      {"<|fim_middle|>", 100259},
                      {"<|fim_suffix|>", 100260},
                      {"<|endofprompt|>", 100276}}});
    return specs;
}

using ModelEntry = std::pair<std::string_view, std::string_view>;

constexpr std::array kModels = {
    // chat
    ModelEntry{"gpt-4", "cl100k_base"},
    ModelEntry{"gpt-3.5-turbo", "cl100k_base"},
    ModelEntry{"gpt-3.5", "cl100k_base"},
    ModelEntry{"gpt-35-turbo", "cl100k_base"},
    // base
    ModelEntry{"davinci-002", "cl100k_base"},
    ModelEntry{"babbage-002", "cl100k_base"},
    // embeddings
    ModelEntry{"text-embedding-ada-002", "cl100k_base"},
    ModelEntry{"text-embedding-3-small", "cl100k_base"},
    ModelEntry{"text-embedding-3-large", "cl100k_base"},
    // older text and code models
    ModelEntry{"text-davinci-003", "p50k_base"},
    ModelEntry{"text-davinci-002", "p50k_base"},
    ModelEntry{"text-davinci-001", "r50k_base"},
    ModelEntry{"text-curie-001", "r50k_base"},
    ModelEntry{"text-babbage-001", "r50k_base"},
    ModelEntry{"text-ada-001", "r50k_base"},
    ModelEntry{"davinci", "r50k_base"},
    ModelEntry{"curie", "r50k_base"},
    ModelEntry{"babbage", "r50k_base"},
    ModelEntry{"ada", "r50k_base"},
    ModelEntry{"code-davinci-002", "p50k_base"},
    ModelEntry{"code-davinci-001", "p50k_base"},
    ModelEntry{"code-cushman-002", "p50k_base"},
    ModelEntry{"code-cushman-001", "p50k_base"},
    ModelEntry{"davinci-codex", "p50k_base"},
    ModelEntry{"cushman-codex", "p50k_base"},
    // edits
    ModelEntry{"text-davinci-edit-001", "p50k_edit"},
    ModelEntry{"code-davinci-edit-001", "p50k_edit"},
    // old embeddings
    ModelEntry{"text-similarity-davinci-001", "r50k_base"},
    ModelEntry{"text-similarity-curie-001", "r50k_base"},
    ModelEntry{"text-similarity-babbage-001", "r50k_base"},
    ModelEntry{"text-similarity-ada-001", "r50k_base"},
    ModelEntry{"text-search-davinci-doc-001", "r50k_base"},
    ModelEntry{"text-search-curie-doc-001", "r50k_base"},
    ModelEntry{"text-search-babbage-doc-001", "r50k_base"},
    ModelEntry{"text-search-ada-doc-001", "r50k_base"},
    ModelEntry{"code-search-babbage-code-001", "r50k_base"},
    ModelEntry{"code-search-ada-code-001", "r50k_base"},
};

// Dated snapshots, Azure deployment spellings and fine-tuned models.
constexpr std::array kModelPrefixes = {
    ModelEntry{"gpt-4-", "cl100k_base"},           ModelEntry{"gpt-3.5-turbo-", "cl100k_base"},
    ModelEntry{"gpt-35-turbo-", "cl100k_base"},    ModelEntry{"ft:gpt-4", "cl100k_base"},
    ModelEntry{"ft:gpt-3.5-turbo", "cl100k_base"}, ModelEntry{"ft:davinci-002", "cl100k_base"},
    ModelEntry{"ft:babbage-002", "cl100k_base"},
};

}  // namespace

const std::vector<EncodingSpec>& publishedEncodings() {
    // Never destroyed: the calculator's loading thread may still look an
    // encoding up while the process exits.
    static const auto* const catalog = new std::vector<EncodingSpec>(makeCatalog());
    return *catalog;
}

const EncodingSpec* findEncodingSpec(std::string_view name) {
    for (const EncodingSpec& spec : publishedEncodings()) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

std::optional<std::string_view> encodingNameForModel(std::string_view model) {
    for (auto [name, encoding] : kModels) {
        if (name == model) return encoding;
    }
    for (auto [prefix, encoding] : kModelPrefixes) {
        if (model.starts_with(prefix)) return encoding;
    }
    return std::nullopt;
}

}  // namespace morlane
