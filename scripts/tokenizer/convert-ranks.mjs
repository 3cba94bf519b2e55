// Writes the published rank files ("<base64 token> <rank>" per line, in rank
// order) for the byte-pair encodings that the npm package `tiktoken` carries.
// The package is used only through its public interface (every ordinary
// token's bytes, then each one's rank), so the output does not depend on how
// the package stores its tables.
//
// usage: node convert-ranks.mjs <output folder>
import { get_encoding } from "tiktoken";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// p50k_edit shares the ranks of p50k_base and only adds special tokens.
const encodings = ["r50k_base", "p50k_base", "cl100k_base"];

function rankFile(name) {
  const encoding = get_encoding(name);
  const entries = encoding
    .token_byte_values()
    .map((bytes) => [encoding.encode_single_token(bytes), Buffer.from(bytes)]);
  encoding.free();
  entries.sort((a, b) => a[0] - b[0]);
  return entries.map(([rank, bytes]) => `${bytes.toString("base64")} ${rank}\n`).join("");
}

const out = process.argv[2];
if (!out) {
  console.error("usage: node convert-ranks.mjs <output folder>");
  process.exit(2);
}
mkdirSync(out, { recursive: true });
for (const name of encodings) {
  writeFileSync(join(out, `${name}.tiktoken`), rankFile(name));
}
