#pragma once

// Letters and numbers as Unicode 16.0 has them, which is what the npm package
// `tiktoken` splits by, that older Unicode tables leave unassigned: the
// system's PCRE2 may carry such tables and would cut these off as symbols.
// Listed once, as X(first, last) in hexadecimal, for both the split patterns
// (which name them beside \p{L} and \p{N}) and the scan that tells whether a
// text holds any of them (a text without them splits with the plain classes).

// clang-format off

#define MORLANE_NEWER_LETTERS(X) \
    X(1C89, 1C8A) X(A7CB, A7CD) X(A7DA, A7DC) X(105C0, 105F3) \
    X(10D4A, 10D65) X(10D6F, 10D85) X(10EC2, 10EC4) X(1123F, 11240) \
    X(11380, 11389) X(1138B, 1138B) X(1138E, 1138E) X(11390, 113B5) X(113B7, 113B7) \
    X(113D1, 113D1) X(113D3, 113D3) X(11BC0, 11BE0) X(11F02, 11F02) X(11F04, 11F10) \
    X(11F12, 11F33) X(1342F, 1342F) X(13441, 13446) X(13460, 143FA) X(16100, 1611D) \
    X(16D40, 16D6C) X(18CFF, 18CFF) X(1B132, 1B132) X(1B155, 1B155) X(1DF25, 1DF2A) \
    X(1E030, 1E06D) X(1E4D0, 1E4EB) X(1E5D0, 1E5ED) X(1E5F0, 1E5F0) X(2B739, 2B739) \
    X(2EBF0, 2EE5D) X(31350, 323AF)

#define MORLANE_NEWER_NUMBERS(X) \
    X(10D40, 10D49) X(116D0, 116E3) X(11BF0, 11BF9) X(11F50, 11F59) X(16130, 16139) \
    X(16D70, 16D79) X(1CCF0, 1CCF9) X(1D2C0, 1D2D3) X(1E4F0, 1E4F9) X(1E5F1, 1E5FA)

// clang-format on
