// Every page script is a classic script sharing one global scope: a later top-level
// `function` or `var` of the same name silently replaces an earlier one. No two scripts
// of the page may declare the same top-level name.
const fs = require('fs');
const path = require('path');
const { test, expect } = require('../support/fixtures');

const FRONTEND = path.join(__dirname, '..', '..', '..', 'frontend');

// Top-level declarations: the project's scripts start them at the line's first column.
const DECLARACAO = /^(?:async\s+)?(?:function\*?\s*|var\s+|let\s+|const\s+|class\s+)([A-Za-z_$][\w$]*)/gm;

function scriptsDaPagina() {
  const html = fs.readFileSync(path.join(FRONTEND, 'index.html'), 'utf8');
  return [...html.matchAll(/<script src="(js\/[^"]+)"/g)].map((m) => m[1]);
}

function declaracoes(fonte) {
  return [...fonte.matchAll(DECLARACAO)].map((m) => m[1]);
}

test('the scanner finds top-level declarations and skips nested ones', () => {
  const fonte = 'var a = 1;\nfunction b() {\n    var c;\n    function d() {}\n}\nasync function e() {}\nconst f = 2;\nlet g;\n';
  expect(declaracoes(fonte)).toEqual(['a', 'b', 'e', 'f', 'g']);
});

test('no top-level name is declared by two page scripts', () => {
  const scripts = scriptsDaPagina();
  expect(scripts).toContain('js/testes-comum.js');
  expect(scripts.length).toBeGreaterThanOrEqual(20);
  const donos = new Map();
  for (const s of scripts) {
    for (const nome of new Set(declaracoes(fs.readFileSync(path.join(FRONTEND, s), 'utf8')))) {
      donos.set(nome, [...(donos.get(nome) || []), s]);
    }
  }
  const repetidos = [...donos].filter(([, quem]) => quem.length > 1).map(([nome, quem]) => `${nome}: ${quem.join(', ')}`);
  expect(repetidos).toEqual([]);
});
