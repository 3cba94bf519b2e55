// Bundles the reply page's script with the pinned packages, copies the page
// and its style beside it, and extracts the CommonMark examples the page's
// tests render.
//
// usage: node build-page.mjs <page source folder> <output folder>
// (run from the folder whose node_modules holds the pinned packages)
import { createRequire } from 'node:module';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

const require = createRequire(join(process.cwd(), 'package.json'));
const esbuild = require('esbuild');
const [source, out] = process.argv.slice(2).map((p) => resolve(p));

mkdirSync(out, { recursive: true });
await esbuild.build({
  entryPoints: [join(source, 'main.js')],
  outfile: join(out, 'page.js'),
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'chrome102',  // the engine of the Qt web view
  nodePaths: [join(process.cwd(), 'node_modules')],
  legalComments: 'eof',
  logLevel: 'warning',
});
for (const file of ['index.html', 'page.css']) copyFileSync(join(source, file), join(out, file));

// The examples write a tab as "→".
const { tests } = require('commonmark-spec');
const examples = tests.map(({ markdown, html, section, number }) => ({
  number, section, markdown: markdown.replace(/→/g, '\t'), html: html.replace(/→/g, '\t'),
}));
writeFileSync(join(out, 'commonmark-examples.json'), JSON.stringify(examples, null, 0) + '\n');
