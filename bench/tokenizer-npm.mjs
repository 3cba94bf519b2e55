// The npm side of bench/tokenizer-side-by-side.sh.
//   node tokenizer-npm.mjs text <output file> <megabytes>
//     writes the benchmark text: chat-like paragraphs in a fixed random order
//   node tokenizer-npm.mjs encode <file> <encoding>
//     encodes the file with `tiktoken` (WASM) and `js-tiktoken` (JavaScript)
//     and prints each one's rate, best of three runs after a warm-up
import { get_encoding } from "tiktoken";
import { getEncoding } from "js-tiktoken";
import { readFileSync, writeFileSync } from "node:fs";

const paragraphs = [
  "Sure! Here's how you can read a file line by line and count the words. Open the file, " +
    "read each line, split it on white space and add up the words. It's quick, and you'll " +
    "find it handles files of several megabytes without trouble.\n\n",
  "```python\ndef count_words(path):\n    total = 0\n    with open(path) as f:\n" +
    "        for line in f:\n            total += len(line.split())\n    return total\n```\n\n",
  "| Model | Context | Price |\n|---|---|---|\n| small | 4,096 | $0.50 |\n| large | 128,000 | $10.00 |\n\n",
  "The meeting is on 2024-03-15 at 14:30 (UTC+01:00); please bring the Q1 figures: " +
    "revenue up 12.5%, costs down 3.2%, 1,204 new customers.\n\n",
  "我们明天上午十点开会，请准备好第一季度的数据。会议结束后我会把纪要发给大家。\n\n",
  "Danke für die schnelle Antwort! Könnten Sie mir bitte noch die Übersicht schicken? 🙂👍\n\n",
  "- First, install the dependencies.\n- Then run `make -j8`.\n- Finally, check the logs in " +
    "/var/log/app/*.log for errors like \"connection refused\".\n\n",
];

function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

function makeText(path, megabytes) {
  const random = generator(42);
  const parts = [];
  let size = 0;
  while (size < megabytes * 1e6) {
    const paragraph = paragraphs[Math.floor(random() * paragraphs.length)];
    parts.push(paragraph);
    size += Buffer.byteLength(paragraph);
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

const [command, path, argument] = process.argv.slice(2);
if (command === "text") {
  makeText(path, Number(argument ?? 10));
} else if (command === "encode") {
  const text = readFileSync(path, "utf8");
  const bytes = Buffer.byteLength(text);
  const wasm = get_encoding(argument);
  bestRate(`npm tiktoken ${argument}`, bytes, () => wasm.encode_ordinary(text));
  wasm.free();
  const js = getEncoding(argument);
  bestRate(`npm js-tiktoken ${argument}`, bytes, () => js.encode(text, [], []));
} else {
  console.error("usage: node tokenizer-npm.mjs text <file> <MB> | encode <file> <encoding>");
  process.exit(2);
}
