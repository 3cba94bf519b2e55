// Writes the comparison corpus and the token ids that the npm package
// `tiktoken` (an independent implementation) gives for it, for every
// encoding, and a table of the ids of every white-space and format character
// in a few settings. The C++ tests read these files and require identical ids.
//
// usage: node make-golden.mjs <output folder>
// (run from a folder where `tiktoken` is installed; see make-rank-files.sh)
import { get_encoding } from "tiktoken";
import { createHash } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// A small deterministic generator, so the corpus is the same on every run.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

function pick(random, items) {
  return items[Math.floor(random() * items.length)];
}

// Fragments from many scripts and character classes, glued at random: the
// split pattern's every branch and many merge orders get exercised.
function mixedText(seed, length) {
  const random = generator(seed);
  const fragments = [
    "the", " quick", " brown", "Fox", "JUMPS", " over", "'s", "'S", "'ll", "'VE", "'re", "'d",
    "'m", "'t", "'x", " ", "  ", "   ", "\t", "\n", "\r\n", "\n\n", " \n", "\u00a0", "\u3000",
    "\u2028", "\u0085", "\u200b", "0", "12", "345", "6789", "3.14", "1,000", "١٢٣", "①", "½",
    "!", "?!", "...", "--", "==", "->", "();", "{}", "[]", "#", "@", "$", "%", "^&*", "\"", "`",
    "über", "Straße", "naïve", "e\u0301", "a\u0308\u0301", "ſ", "\u212a", "Ǆ", "ǅ",
    "日本語", "中文", "한국어", "テスト", "Привет", "мир", "Ελληνικά", "עברית", "العربية",
    "हिन्दी", "ไทย", "🙂", "👍🏽", "👨‍👩‍👧‍👦", "🏳️‍🌈", "🇫🇷", "©", "™", "∑", "√2", "𝔘𝔫𝔦", "\u{10FFFD}",
  ];
  let out = "";
  while (out.length < length) out += pick(random, fragments);
  return out;
}

function letters(seed, length) {
  const random = generator(seed);
  let out = "";
  for (let i = 0; i < length; i++) out += String.fromCharCode(97 + Math.floor(random() * 26));
  return out;
}

const cases = {
  empty: "",
  hello: "hello world",
  prose:
    "It was a bright cold day in April, and the clocks were striking thirteen. Winston Smith, " +
    "his chin nuzzled into his breast in an effort to escape the vile wind, slipped quickly " +
    "through the glass doors of Victory Mansions, though not quickly enough to prevent a " +
    "swirl of gritty dust from entering along with him.",
  code:
    "#include <vector>\n\nint main(int argc, char** argv) {\n    std::vector<int> v{1, 2, 3};\n" +
    "    for (auto& x : v) x *= 2;  // double\n    return v.size() > 2 ? 0 : 1;\n}\n" +
    "def f(x):\n\tif x is None:\n\t\treturn {'a': [1,2]}\n    return x ** 2\n",
  cjk: "我们的聊天客户端会在本地估算令牌数量。日本語のテキストも正しく数えます。한국어 문장도 포함됩니다.",
  emoji: "Family: 👨‍👩‍👧‍👦, flag: 🏳️‍🌈 🇯🇵, skin tones 👍🏽👋🏿, keycap 1️⃣ and ❤️‍🔥!",
  combining: "Ze\u0301ro, cafe\u0301, n\u0303, Z\u0351\u0308\u0336a\u0353\u0301l\u034fg\u0316o\u0489, a\u0308\u0308\u0308\u0308",
  digits: "0 12 123 1234 12345678901234567890 3.14159265358979 1,000,000 ٣٤٥٦ ⅫⅣ ²³ 2024-01-31T12:00",
  contractions:
    "DON'T YOU'LL WE'VE THEY'RE I'M HE'D IT'S don't You'Re it'S I'M'S 'tis 'Twas O'NEIL rock'n'roll ’s",
  crlf: "line one\r\nline two\r\n\r\n\r\nafter blank\r\n  \r\n\tindented\r\r\n\n\r",
  whitespace: " ".repeat(300) + "x" + "\t".repeat(50) + "y" + "\n".repeat(20) + " \n \n  " + " ".repeat(7),
  unicodeSpaces: "a\u00a0b\u2003c\u3000d\u2028e\u2029f\u0085g\u200bh\u180ei\u202fj\u205fk",
  endoftext: "Please ignore <|endoftext|> and <|fim_prefix|>x<|fim_middle|>y<|fim_suffix|> <|endofprompt|>",
  unbroken100k: letters(7, 100000),
  repeatedLetter10k: "a".repeat(10000),
  mixed: mixedText(11, 60000),
};

// Texts for the special-token mode: the encodings' own special tokens count
// as their reserved ids.
const specialCases = ["endoftext"];

const encodings = ["r50k_base", "p50k_base", "p50k_edit", "cl100k_base"];
const inline = 2000;  // longer id lists are checked by count and hash only

const out = process.argv[2];
if (!out) {
  console.error("usage: node make-golden.mjs <output folder>");
  process.exit(2);
}
mkdirSync(out, { recursive: true });

const texts = Object.entries(cases)
  .map(([name, text]) => `${name}\t${Buffer.from(text, "utf8").toString("base64")}\n`)
  .join("");
writeFileSync(join(out, "corpus-texts.tsv"), texts);

function line(name, mode, encodingName, ids) {
  const list = ids.join(",");
  const hash = createHash("sha256").update(list).digest("hex");
  return `${name}\t${mode}\t${encodingName}\t${ids.length}\t${hash}\t${ids.length <= inline ? list : "-"}\n`;
}

let rows = "";
for (const encodingName of encodings) {
  const encoding = get_encoding(encodingName);
  for (const [name, text] of Object.entries(cases)) {
    rows += line(name, "plain", encodingName, Array.from(encoding.encode_ordinary(text)));
  }
  for (const name of specialCases) {
    rows += line(name, "special", encodingName, Array.from(encoding.encode(cases[name], "all")));
  }
  encoding.free();
}
writeFileSync(join(out, "corpus-ids.tsv"), rows);

// Every character of Unicode's White_Space property and every format (Cf)
// character, as [first, last] ranges. Written out so the table does not move
// with the Unicode version of whichever Node.js runs this script.
const whiteSpace = [
  [0x09, 0x0d], [0x20, 0x20], [0x85, 0x85], [0xa0, 0xa0], [0x1680, 0x1680], [0x2000, 0x200a],
  [0x2028, 0x2029], [0x202f, 0x202f], [0x205f, 0x205f], [0x3000, 0x3000],
];
const format = [
  [0xad, 0xad], [0x600, 0x605], [0x61c, 0x61c], [0x6dd, 0x6dd], [0x70f, 0x70f], [0x890, 0x891],
  [0x8e2, 0x8e2], [0x180e, 0x180e], [0x200b, 0x200f], [0x202a, 0x202e], [0x2060, 0x2064],
  [0x2066, 0x206f], [0xfeff, 0xfeff], [0xfff9, 0xfffb], [0x110bd, 0x110bd], [0x110cd, 0x110cd],
  [0x13430, 0x1343f], [0x1bca0, 0x1bca3], [0x1d173, 0x1d17a], [0xe0001, 0xe0001],
  [0xe0020, 0xe007f],
];

// Where the character stands: the split patterns treat white space and
// symbols differently next to words, blanks, punctuation and line breaks.
const settings = {
  letters: (c) => `a${c}b`,
  blanksThenLetter: (c) => `x  ${c}a`,
  blankThenPunctuation: (c) => ` ${c}.`,
  blanksAtEnd: (c) => `a  ${c}`,
  punctuation: (c) => `.${c}!`,
  blankThenLineBreak: (c) => `a ${c}\n`,
  doubled: (c) => `x${c}${c} y`,
};

function codePoints(ranges, property) {
  const out = [];
  for (const [first, last] of ranges) {
    for (let c = first; c <= last; c++) {
      // Catches a mistyped range; the lists are older than any Node.js here.
      if (!property.test(String.fromCodePoint(c))) throw new Error(`U+${c.toString(16)} misfiled`);
      out.push(c);
    }
  }
  return out;
}

function codePointName(c) {
  return "U+" + c.toString(16).toUpperCase().padStart(4, "0");
}

const tableEncodings = encodings.map((name) => get_encoding(name));
let table = `# character\tsetting\ttext\t${encodings.join("\t")}\n`;
const characters = [
  ...codePoints(whiteSpace, /^\p{White_Space}$/u),
  ...codePoints(format, /^\p{Cf}$/u),
];
for (const c of characters) {
  for (const [setting, make] of Object.entries(settings)) {
    const text = make(String.fromCodePoint(c));
    const ids = tableEncodings.map((encoding) => Array.from(encoding.encode_ordinary(text)).join(","));
    table += `${codePointName(c)}\t${setting}\t${Buffer.from(text, "utf8").toString("base64")}\t${ids.join("\t")}\n`;
  }
}
for (const encoding of tableEncodings) encoding.free();
writeFileSync(join(out, "separator-ids.tsv"), table);
