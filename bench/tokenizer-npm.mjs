// The npm side of bench/tokenizer-side-by-side.sh.
//   node tokenizer-npm.mjs text <output file> <megabytes> [kind]
//     writes the benchmark text of one kind (mixed unless given: chat-like
//     paragraphs; or prose, code, chinese, japanese, korean, random) in a
//     fixed random order
//   node tokenizer-npm.mjs encode <file> <encoding>
//     encodes the file with `tiktoken` (WASM) and `js-tiktoken` (JavaScript,
//     on about the first 200 kB) and prints each one's rate, best of three
//     runs after a warm-up
import { get_encoding } from "tiktoken";
import { getEncoding } from "js-tiktoken";
import { readFileSync, writeFileSync } from "node:fs";

// Paragraphs of each kind of text the benchmark measures on its own.
const prose = [
  "Sure! Here's how you can read a file line by line and count the words. Open the file, " +
    "read each line, split it on white space and add up the words. It's quick, and you'll " +
    "find it handles files of several megabytes without trouble.\n\n",
  "The meeting is on 2024-03-15 at 14:30 (UTC+01:00); please bring the Q1 figures: " +
    "revenue up 12.5%, costs down 3.2%, 1,204 new customers.\n\n",
  "I wouldn't worry about the warning: it only means the cache was cold. Once the first " +
    "request has filled it, later ones come back in a few milliseconds.\n\n",
  "Thanks for the detailed report. We've reproduced the crash on two machines and think " +
    "it's a race between the save and the window closing; a fix is on its way.\n\n",
];
const code = [
  "```python\ndef count_words(path):\n    total = 0\n    with open(path) as f:\n" +
    "        for line in f:\n            total += len(line.split())\n    return total\n```\n\n",
  "| Model | Context | Price |\n|---|---|---|\n| small | 4,096 | $0.50 |\n| large | 128,000 | $10.00 |\n\n",
  "- First, install the dependencies.\n- Then run `make -j8`.\n- Finally, check the logs in " +
    "/var/log/app/*.log for errors like \"connection refused\".\n\n",
  "```cpp\nstd::size_t countWords(const std::string& path) {\n    std::ifstream in(path);\n" +
    "    std::size_t words = 0;\n    for (std::string w; in >> w;) ++words;\n    return words;\n}\n```\n\n",
  "```js\nconst total = lines.map((l) => l.trim().split(/\\s+/).length).reduce((a, b) => a + b, 0);\n```\n\n",
];
const chinese = [
  "我们明天上午十点开会，请准备好第一季度的数据。会议结束后我会把纪要发给大家。\n\n",
  "这个函数逐行读取文件，把每一行按空白拆开，再把单词数加起来。对于几兆字节的文件，它也能很快完成。\n\n",
  "如果缓存还没有预热，第一次请求会比较慢；之后的请求通常在几毫秒内就能返回结果。\n\n",
  "感谢您的详细报告！我们已经在两台机器上复现了这个崩溃，修复程序很快就会发布。\n\n",
];
const japanese = [
  "明日の午前十時に会議を行いますので、第一四半期の資料を準備してください。会議の後で議事録をお送りします。\n\n",
  "この関数はファイルを一行ずつ読み込み、空白で区切って単語の数を数えます。数メガバイトのファイルでもすぐに終わります。\n\n",
  "キャッシュが温まっていない最初のリクエストだけは少し遅くなりますが、その後は数ミリ秒で結果が返ってきます。\n\n",
  "詳しいご報告ありがとうございます！二台のマシンで不具合を再現できましたので、近いうちに修正版を公開します。\n\n",
];
const korean = [
  "내일 오전 열 시에 회의가 있으니 1분기 자료를 준비해 주세요. 회의가 끝나면 회의록을 보내 드리겠습니다.\n\n",
  "이 함수는 파일을 한 줄씩 읽고 공백으로 나눈 다음 단어 수를 더합니다. 몇 메가바이트짜리 파일도 금방 처리합니다.\n\n",
  "캐시가 비어 있는 첫 요청만 조금 느리고, 그다음 요청은 보통 몇 밀리초 안에 결과가 돌아옵니다.\n\n",
  "자세한 보고 감사합니다! 두 대의 컴퓨터에서 문제를 재현했으며 곧 수정판을 배포하겠습니다.\n\n",
];
const european = [
  "Danke für die schnelle Antwort! Könnten Sie mir bitte noch die Übersicht schicken? 🙂👍\n\n",
];

function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

// Code points drawn from the whole of Unicode (no surrogates), a fair share
// of them white space: mostly unassigned or rare characters, so the pieces
// are long runs of bytes that few merges join.
function randomUtf8(random, characters) {
  const ranges = [[0x21, 0x7e], [0xa0, 0x7ff], [0x800, 0xd7ff], [0xe000, 0xfffd], [0x10000, 0x10ffff]];
  let out = "";
  for (let i = 0; i < characters; i++) {
    if (random() < 0.1) {
      out += " ";
      continue;
    }
    const [low, high] = ranges[Math.floor(random() * ranges.length)];
    out += String.fromCodePoint(low + Math.floor(random() * (high - low + 1)));
  }
  return out + "\n\n";
}

const kinds = {
  prose: (random) => pick(random, prose),
  code: (random) => pick(random, code),
  chinese: (random) => pick(random, chinese),
  japanese: (random) => pick(random, japanese),
  korean: (random) => pick(random, korean),
  random: (random) => randomUtf8(random, 200),
  // Chat-like text: prose, code, CJK, other scripts and a little random UTF-8.
  mixed: (random) => {
    const r = random();
    if (r < 0.3) return pick(random, prose);
    if (r < 0.55) return pick(random, code);
    if (r < 0.65) return pick(random, chinese);
    if (r < 0.73) return pick(random, japanese);
    if (r < 0.81) return pick(random, korean);
    if (r < 0.9) return pick(random, european);
    return randomUtf8(random, 60);
  },
};

function pick(random, items) {
  return items[Math.floor(random() * items.length)];
}

function makeText(path, megabytes, kind) {
  const random = generator(42);
  const paragraph = kinds[kind];
  const parts = [];
  let size = 0;
  while (size < megabytes * 1e6) {
    parts.push(paragraph(random));
    size += Buffer.byteLength(parts[parts.length - 1]);
  }
  writeFileSync(path, parts.join(""));
}

function bestRate(name, bytes, encode) {
  let tokens = encode().length;  // warm-up
  let best = Infinity;
  for (let run = 0; run < 3; run++) {
    const started = process.hrtime.bigint();
    tokens = encode().length;
    best = Math.min(best, Number(process.hrtime.bigint() - started) / 1e9);
  }
  console.log(`${name}: ${tokens} tokens, ${(bytes / 1e6 / best).toFixed(2)} MB/s`);
}

const [command, path, argument, kind] = process.argv.slice(2);
if (command === "text" && kinds[kind ?? "mixed"]) {
  makeText(path, Number(argument ?? 10), kind ?? "mixed");
} else if (command === "encode") {
  const text = readFileSync(path, "utf8");
  const bytes = Buffer.byteLength(text);
  const wasm = get_encoding(argument);
  bestRate(`npm tiktoken ${argument}`, bytes, () => wasm.encode_ordinary(text));
  wasm.free();
  // The JavaScript one takes minutes per run on 10 MB of CJK text: it gets
  // the first 200 kB (cut at a paragraph), its rate per byte much the same.
  const js = getEncoding(argument);
  const cut = text.indexOf("\n\n", 2e5);
  const head = cut < 0 ? text : text.slice(0, cut + 2);
  bestRate(`npm js-tiktoken ${argument}`, Buffer.byteLength(head), () => js.encode(head, [], []));
} else {
  console.error(
    "usage: node tokenizer-npm.mjs text <file> <MB> [" + Object.keys(kinds).join("|") + "]" +
      " | encode <file> <encoding>",
  );
  process.exit(2);
}
