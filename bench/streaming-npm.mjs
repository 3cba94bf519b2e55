// The npm side of the streaming side-by-side: the official `openai` package
// iterates the same 20,000-chunk reply from the loopback server.
//
// usage: node streaming-npm.mjs <baseURL> [runs]
// (the server's certificate comes in through NODE_EXTRA_CA_CERTS)
import { readFileSync } from "node:fs";
import OpenAI from "openai";

const [baseURL, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 3);
const client = new OpenAI({ apiKey: "sk-bench", baseURL, maxRetries: 0 });

let best = 0;
let chunks = 0;
for (let run = 0; run < runs; run++) {
  const started = process.hrtime.bigint();
  const stream = await client.chat.completions.create({
    model: "gpt-4",
    messages: [{ role: "user", content: "Count." }],
    stream: true,
  });
  chunks = 0;
  for await (const chunk of stream) {
    if (chunk.choices[0].delta.content !== undefined) chunks++;
  }
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  best = Math.max(best, chunks / seconds);
}
const { version } = JSON.parse(
  readFileSync(new URL("./node_modules/openai/package.json", import.meta.url), "utf8"),
);
const peakMB = process.resourceUsage().maxRSS / 1024;
console.log(
  `npm openai ${version}: ${chunks} chunks, ${best.toFixed(0)} chunks/s, peak RSS ${peakMB.toFixed(1)} MB`,
);
