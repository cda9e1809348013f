// What the patient reads: the instructions, the countdowns and the closing cards of the
// divided, alternating and sustained tests, word for word, with their sizes and colours.
const { test, expect } = require('../support/fixtures');
const { abrirTeste } = require('../tests-a/apoio');

const OURO = 'rgb(255, 215, 0)';
const BRANCO = 'rgb(255, 255, 255)';
const VERDE = 'rgb(39, 174, 96)';

// Text blocks of a container in document order: tag, text (a line break as "\n"),
// computed size and colour, and the bold parts.
function lerBlocos([seletor, blocos]) {
  const raiz = document.querySelector(seletor);
  if (!raiz) return null;
  return [...raiz.querySelectorAll(blocos)].map((e) => {
    const copia = e.cloneNode(true);
    copia.querySelectorAll('br').forEach((br) => br.replaceWith('\n'));
    const cs = getComputedStyle(e);
    return { tag: e.tagName.toLowerCase(), texto: copia.textContent, tamanho: cs.fontSize, cor: cs.color,
      negrito: [...e.querySelectorAll('strong')].map((b) => b.textContent) };
  });
}

const INSTRUCOES = [
  {
    teste: 'dividida', tela: 'testeDividida', iniciar: '#iniciarDividida', espera: 0, painel: '.instrucoes-dividida',
    blocos: [
      { tag: 'p', texto: 'Você verá figuras e ouvirá sons ao mesmo tempo.', negrito: ['Você verá figuras e ouvirá sons ao mesmo tempo.'] },
      { tag: 'p', texto: 'Sua tarefa é detectar os ALVOS:', negrito: [] },
      { tag: 'p', texto: ' VISUAL: Triângulo branco → Pressione ESPAÇO', negrito: ['VISUAL:'] },
      { tag: 'p', texto: '🔊 AUDITIVO: Som médio (400Hz) → Pressione ENTER', negrito: ['AUDITIVO:'] },
      { tag: 'p', texto: 'Primeiro, familiarize-se com os sons:', negrito: ['Primeiro, familiarize-se com os sons:'] },
      { tag: 'button', texto: 'Som Grave (200Hz)' },
      { tag: 'button', texto: 'Som ALVO (400Hz)' },
      { tag: 'button', texto: 'Som Agudo (800Hz)' },
      { tag: 'p', texto: 'Ignore outras figuras e sons!', negrito: ['Ignore'] },
      { tag: 'button', texto: 'Iniciar Teste' },
    ],
  },
  {
    teste: 'alternada', tela: 'paginaTesteAlternado', iniciar: '#iniciarAlternado', espera: 0, painel: '.instrucoes-alternada',
    blocos: [
      { tag: 'h2', texto: 'ATENÇÃO ALTERNADA', cor: OURO },
      { tag: 'p', texto: 'Você verá DUAS FIGURAS lado a lado.', tamanho: '18px', cor: BRANCO, negrito: ['DUAS FIGURAS'] },
      { tag: 'p', texto: 'Pressione ESPAÇO quando as figuras tiverem:', tamanho: '18px', cor: BRANCO, negrito: ['ESPAÇO'] },
      { tag: 'p', texto: '• MESMA COR (ambas vermelhas, ambas azuis, etc.)', tamanho: '16px', cor: BRANCO, negrito: ['MESMA COR'] },
      { tag: 'p', texto: '• MESMA FORMA (ambos quadrados, ambos círculos, etc.)', tamanho: '16px', cor: BRANCO, negrito: ['MESMA FORMA'] },
      { tag: 'p', texto: 'NÃO pressione se forem diferentes!', tamanho: '16px', cor: OURO, negrito: ['NÃO'] },
      { tag: 'button', texto: 'ENTENDI - INICIAR', tamanho: '18px', cor: BRANCO },
    ],
  },
  {
    teste: 'sustentada', tela: 'testeSustentada', iniciar: '#iniciarSustentada', espera: 1000, painel: '.instrucoes-sustentada',
    blocos: [
      { tag: 'h2', texto: 'ATENÇÃO SUSTENTADA', cor: OURO },
      { tag: 'p', texto: 'Você verá QUADRADOS AMARELOS pequenos aparecendo na tela preta.', tamanho: '18px', cor: BRANCO, negrito: ['QUADRADOS AMARELOS'] },
      { tag: 'p', texto: 'Pressione ESPAÇO sempre que ver um QUADRADO AMARELO.', tamanho: '18px', cor: BRANCO, negrito: ['ESPAÇO', 'QUADRADO AMARELO'] },
      { tag: 'p', texto: '• NÃO pressione para círculos vermelhos\n• NÃO pressione quando a tela estiver vazia', tamanho: '16px',
        cor: 'rgb(255, 107, 107)', negrito: ['NÃO', 'NÃO'] },
      { tag: 'p', texto: 'Mantenha atenção por vários minutos!', tamanho: '16px', cor: OURO, negrito: [] },
      { tag: 'button', texto: 'ENTENDI - INICIAR', tamanho: '18px', cor: BRANCO },
    ],
  },
];

for (const c of INSTRUCOES) {
  test(`${c.teste}: the instructions, word for word`, async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: c.tela });
    await page.click(c.iniciar);
    await page.clock.runFor(c.espera);
    const blocos = await page.evaluate(lerBlocos, [c.painel, 'h2, p, button']);
    expect(blocos).toHaveLength(c.blocos.length);
    c.blocos.forEach((esperado, i) => expect(blocos[i]).toMatchObject(esperado));
  });
}

// [ms after the instructions' button, shown text, its colour, caption]; null: the countdown is gone.
const CONTAGENS = [
  {
    teste: 'dividida', tela: 'testeDividida', iniciar: '#iniciarDividida', espera: 150, botao: '#iniciarTesteDivididaAposInstrucoes',
    numero: '.contagem-numero', legenda: '.contagem-texto',
    passos: [[0, '3', 'rgb(231, 76, 60)', 'Preparando teste dividida...'], [1000, '3', 'rgb(231, 76, 60)'],
      [2000, '2', 'rgb(243, 156, 18)'], [3000, '1', VERDE], [4000, 'INICIAR! 🤹', VERDE, 'Vamos dividir a atenção!'],
      [5499, 'INICIAR! 🤹', VERDE], [5500, null]],
    primeiroEstimulo: () => currentEstimulo,
  },
  {
    teste: 'sustentada', tela: 'testeSustentada', iniciar: '#iniciarSustentada', espera: 1000, botao: 'text=ENTENDI - INICIAR',
    numero: '.contagem-sustentada span',
    passos: [[0, '3', BRANCO], [1000, '3', BRANCO], [2000, '2', BRANCO], [3000, '1', VERDE], [4000, 'INICIAR!', VERDE],
      [4999, 'INICIAR!', VERDE], [5000, null]],
    primeiroEstimulo: () => totalEstimulos,
  },
];

for (const c of CONTAGENS) {
  test(`${c.teste}: the countdown's steps, and the first stimulus right after it`, async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: c.tela });
    await page.click(c.iniciar);
    await page.clock.runFor(c.espera);
    await page.click(c.botao);
    let agora = 0;
    for (const [t, texto, cor, legenda] of c.passos) {
      await page.clock.runFor(t - agora);
      agora = t;
      const visto = await page.evaluate(([n, l]) => {
        const e = document.querySelector(n);
        const cap = l && document.querySelector(l);
        if (!e) return null;
        // the colour it is set to, not the one its transition has reached
        const amostra = document.body.appendChild(document.createElement('span'));
        amostra.style.color = e.style.color || getComputedStyle(e).color;
        const cor = getComputedStyle(amostra).color;
        amostra.remove();
        return { texto: e.textContent, cor, legenda: cap ? cap.textContent : undefined };
      }, [c.numero, c.legenda]);
      if (texto === null) {
        expect(visto, `${t} ms`).toBeNull();
        expect(await page.evaluate(c.primeiroEstimulo)).toBe(1);
      } else {
        expect(visto, `${t} ms`).toMatchObject({ texto, cor, ...(legenda ? { legenda } : {}) });
        expect(await page.evaluate(c.primeiroEstimulo)).toBe(0);
      }
    }
  });
}

// The closing cards, drawn by the finish of each test.
const PARABENS = [
  {
    teste: 'dividida', tela: 'testeDividida', quadro: '.parabens-dividida',
    desenhar: () => mostrarParabensDividida(),
    blocos: [['🎉', '48px'], ['Parabéns!', '28px'], ['Você completou o teste!', '18px'],
      ['Agora vamos para o próximo desafio!', '16px'], ['🤹 ➡️ 🔄', '32px']],
  },
  {
    teste: 'alternada', tela: 'paginaTesteAlternado', quadro: '.parabens-alternada',
    desenhar: () => mostrarParabensAlternada(),
    blocos: [['🎉 Parabéns!', '24px'], ['Você completou o teste!', '14px']],
  },
  {
    teste: 'sustentada', tela: 'testeSustentada', quadro: '.parabens-sustentada',
    desenhar: () => { CONFIG_SUSTENTADA = obterConfigSustentada(); exibirResultadosFinais(); },
    blocos: [['🏁 Parabéns!', '24px', VERDE], ['Você completou o teste!', '18px', BRANCO]],
  },
];

for (const c of PARABENS) {
  test(`${c.teste}: the closing card, word for word`, async ({ page, openPage }) => {
    await abrirTeste(page, openPage, { tela: c.tela });
    await page.evaluate(c.desenhar);
    const blocos = await page.evaluate(lerBlocos, [c.quadro, ':scope > *']);
    expect(blocos.map((b) => [b.texto, b.tamanho, ...(c.blocos[0].length > 2 ? [b.cor] : [])])).toEqual(c.blocos);
  });
}
